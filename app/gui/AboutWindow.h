#pragma once

#include <QMainWindow>

// The configuration ("about") window.
class AboutWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);

signals:
    // The window is done (the self-update has been handed over); it does not close a widget.
    void close();
};
