#include "AboutWindow.h"

AboutWindow::AboutWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("A Propos"));
    setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
}
