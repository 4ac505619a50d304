#pragma once

#include <QMainWindow>
#include <QString>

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

    GraphicWidget* graphicWidget() const { return m_graphicWidget; }
    SynchroSelectiveWidget* selectiveWidget() const { return m_selectiveWidget; }

public slots:
    void switchToSelectiveWindow();
    void switchToGraphicWindow();

signals:
    // The run has ended; it does not close a widget.
    void close();
    void aboutToClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void runFinished();

private:
    QVBoxLayout* m_layout;
    QWidget* m_central;
    SynchroSelectiveWidget* m_selectiveWidget;
    GraphicWidget* m_graphicWidget;
};
