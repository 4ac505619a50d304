#pragma once

#include <QMainWindow>

class AboutController;
class AboutWidget;

// The configuration ("about") window: the table of handhelds reached by IP
// address, the machine identifier and the start of the self-update.
class AboutWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
    ~AboutWindow() override;

    AboutController* controller() const { return m_controller; }
    AboutWidget* widget() const { return m_widget; }

signals:
    // The window is done (the self-update has been handed over); it does not close a widget.
    void close();

private:
    AboutController* m_controller;
    AboutWidget* m_widget;
};
