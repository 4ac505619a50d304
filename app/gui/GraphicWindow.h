#pragma once

#include <QMainWindow>
#include <QString>

class GraphicController;
class GraphicWidget;
class QCloseEvent;
class QVBoxLayout;
class SynchroSelectiveWidget;

// The window of the default (script) mode: the progress page, and the page on
// which remote handhelds are chosen when the run asks for it. close() reports
// that the run has ended, which ends the program.
class GraphicWindow : public QMainWindow {
    Q_OBJECT
public:
    GraphicWindow(const QString& script, const QString& statusFile, bool verbose);

    GraphicController* controller() const { return m_controller; }
    GraphicWidget* graphicWidget() const { return m_graphicWidget; }
    SynchroSelectiveWidget* selectiveWidget() const { return m_selectiveWidget; }

public slots:
    void switchToSelectiveWindow();
    void switchToGraphicWindow();

signals:
    // The run has ended; it does not close a widget.
    void close();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    GraphicController* m_controller;
    QVBoxLayout* m_layout;
    QWidget* m_central;
    SynchroSelectiveWidget* m_selectiveWidget;
    GraphicWidget* m_graphicWidget;
};
