#include "ToolsWindow.h"

ToolsWindow::ToolsWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("Tessaline - Outils"));
    setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
}
