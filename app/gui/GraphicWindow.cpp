#include "GraphicWindow.h"

#include <QCloseEvent>
#include <QMetaObject>

GraphicWindow::GraphicWindow(const QString& script, const QString& statusFile, bool verbose)
    : QMainWindow(nullptr), m_script(script), m_statusFile(statusFile), m_verbose(verbose) {
    setWindowTitle(QStringLiteral("Tessaline"));
    setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
    // No script processor is wired in yet: the run is empty and ends as soon as the
    // event loop turns, after the entry point has connected close().
    QMetaObject::invokeMethod(this, "runFinished", Qt::QueuedConnection);
}

void GraphicWindow::runFinished() {
    emit close();
}

void GraphicWindow::closeEvent(QCloseEvent* event) {
    emit aboutToClose();
    QMainWindow::closeEvent(event);
}
