#pragma once

#include <QMainWindow>

class DiagnosticController;
class DiagWidget;

// The window of the diagnostic mode; the program ends when it is closed.
class DiagWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DiagWindow(QWidget* parent = nullptr);
    ~DiagWindow() override;

    DiagnosticController* controller() const { return m_controller; }
    DiagWidget* widget() const { return m_widget; }

private:
    DiagnosticController* m_controller;
    DiagWidget* m_widget;
};
