#pragma once

#include <QMainWindow>

class AccessPage;
class HomePage;
class QStackedWidget;
class Style;
class ToolsController;
class ToolsPage;
struct Record;

// The window of the tools mode: the choice of a handheld, the access code, then
// one command at a time on that handheld. The controller does the work; the
// window switches pages, sizes itself to the page shown and relays between the
// pages and the controller. The entry point relays the application's
// aboutToQuit to closeDevices so the handhelds opened here are released.
class ToolsWindow : public QMainWindow {
    Q_OBJECT
public:
    enum PageIndex { HomeIndex, AccessIndex, ToolsIndex };

    explicit ToolsWindow(QWidget* parent = nullptr);
    // With a controller made beforehand (tests give it fake Logics); the window
    // keeps it, like its own, for the rest of the program.
    ToolsWindow(ToolsController* controller, QWidget* parent);

    ToolsController* controller() const { return m_controller; }
    HomePage* homePage() const { return m_homePage; }
    AccessPage* accessPage() const { return m_accessPage; }
    ToolsPage* toolsPage() const { return m_toolsPage; }
    QStackedWidget* stack() const { return m_stack; }

signals:
    void closeDevices();

private:
    void showPage(int index);
    void openAccessPage(const Record& record);
    void tryCode(const QString& code);
    void runChosenCommand();

    ToolsController* m_controller;
    HomePage* m_homePage;
    AccessPage* m_accessPage;
    ToolsPage* m_toolsPage;
    QStackedWidget* m_stack;
    Style* m_style;
};
