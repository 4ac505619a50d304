#include "DiagWindow.h"

DiagWindow::DiagWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("Tessaline - Diagnostic"));
    setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
}
