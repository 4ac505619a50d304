#pragma once

#include <QMainWindow>

// The window of the tools mode. The entry point relays the application's
// aboutToQuit to closeDevices so the handhelds opened here are released.
class ToolsWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ToolsWindow(QWidget* parent = nullptr);

signals:
    void closeDevices();
};
