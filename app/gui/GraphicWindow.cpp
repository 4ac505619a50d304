#include "GraphicWindow.h"

#include "GraphicWidget.h"
#include "SynchroSelectiveWidget.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QVBoxLayout>

GraphicWindow::GraphicWindow(const QString& script, const QString& statusFile, bool verbose)
    : QMainWindow(nullptr), m_layout(new QVBoxLayout()), m_central(new QWidget(nullptr)), m_selectiveWidget(nullptr),
      m_graphicWidget(nullptr) {
    Q_UNUSED(script)
    Q_UNUSED(statusFile)
    Q_UNUSED(verbose)
    setWindowTitle(QStringLiteral("Tessaline"));
    setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
    setMaximumWidth(300);

    m_graphicWidget = new GraphicWidget(nullptr);
    m_layout->addWidget(m_graphicWidget);

    m_selectiveWidget = new SynchroSelectiveWidget(nullptr);
    m_selectiveWidget->hide();
    m_layout->addWidget(m_selectiveWidget);

    m_central->setLayout(m_layout);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_central->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_central);

    // No script processor is wired in yet: the run is empty and ends as soon as the
    // event loop turns, after the entry point has connected close().
    QMetaObject::invokeMethod(this, "runFinished", Qt::QueuedConnection);
}

void GraphicWindow::switchToSelectiveWindow() {
    m_graphicWidget->hide();
    m_selectiveWidget->show();
    setFixedHeight(500);
}

void GraphicWindow::switchToGraphicWindow() {
    m_selectiveWidget->hide();
    m_graphicWidget->show();
}

void GraphicWindow::runFinished() {
    emit close();
}

void GraphicWindow::closeEvent(QCloseEvent* event) {
    emit aboutToClose();
    event->accept();
    setFixedWidth(350);
}
