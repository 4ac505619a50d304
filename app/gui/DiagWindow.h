#pragma once

#include <QMainWindow>

// The window of the diagnostic mode; the program ends when it is closed.
class DiagWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DiagWindow(QWidget* parent = nullptr);
};
