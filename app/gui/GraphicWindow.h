#pragma once

#include "Record.h"

#include <QList>
#include <QMainWindow>
#include <QString>

class GraphicController;
class GraphicWidget;
class QCloseEvent;
class QVBoxLayout;
class SynchroSelectiveWidget;

// The window of the default (script) mode: the progress page, and the page on
// which remote handhelds are chosen when the run asks for it. That page is built
// the first time it is needed: most runs never show it, and building it is a
// good part of the window's start. close() reports that the run has ended, which
// ends the program.
class GraphicWindow : public QMainWindow {
    Q_OBJECT
public:
    GraphicWindow(const QString& script, const QString& statusFile, bool verbose);

    GraphicController* controller() const { return m_controller; }
    GraphicWidget* graphicWidget() const { return m_graphicWidget; }
    // Null until the run has asked for the choice of remote handhelds.
    SynchroSelectiveWidget* selectiveWidget() const { return m_selectiveWidget; }

    // Closes the window for `cause` (the program was told to end): the run ends as
    // when the person closes it, its status lines saying `cause`.
    void closeFor(const QString& cause);

public slots:
    void switchToSelectiveWindow();
    void switchToGraphicWindow();

signals:
    // The run has ended; it does not close a widget.
    void close();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_m_controller_selectiveDiscoveryFinished(QList<Record> local, QList<Record> synchro);
    void on_m_controller_afterSelectiveDiscoveryFinished(QList<Record> local, QList<Record> synchro);

private:
    SynchroSelectiveWidget* selectivePage();

    GraphicController* m_controller;
    QVBoxLayout* m_layout;
    QWidget* m_central;
    SynchroSelectiveWidget* m_selectiveWidget;
    GraphicWidget* m_graphicWidget;
    // Why the window closes when it is not the person's doing.
    QString m_closeCause;
};
