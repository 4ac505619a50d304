#pragma once

#include "Record.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class TessalineProcessor;

// Drives the script run of the default mode: owns its processor, turns the
// processor's signals into what the graphic window shows (actions listed once,
// a percentage, the number of handhelds found), relays the choice of remote
// handhelds both ways, and says when the window must close.
class GraphicController : public QObject {
    Q_OBJECT
public:
    GraphicController(QString script, QString statusFile, bool verbose, QObject* parent = nullptr);

    TessalineProcessor* processor() const { return m_processor; }
    int nbCmd() const { return m_nbCmd; }
    int doneCount() const { return m_doneCount; }
    int loading() const { return m_loading; }
    QStringList listActions() const { return m_listActions; }

    // Called with the processor after its set-up and before its thread starts
    // (tests give it fake Logics or a program folder of their own).
    using ProcessorHook = std::function<void(TessalineProcessor*)>;
    static void setProcessorHook(ProcessorHook hook);

    // Ends the run before its end, as closing the window does; `cause` is what its
    // status lines say stopped it (empty: the window was closed).
    void stopRun(const QString& cause = QString());

public slots:
    void setNbCmd(int nb);
    void setLoading(int load);
    void setLoadingRatio();
    void setListActions(QString action);

signals:
    void loadingChanged(int percent);
    void listActionsChanged(QString action, QString detail);
    void errorVisibleChanged();
    void close();
    void switchToSelectiveWindow();
    void selectiveDiscoveryFinished(QList<Record> local, QList<Record> synchro);
    void afterSelectiveDiscoveryFinished(QList<Record> local, QList<Record> synchro);
    void sendCheckedDevices(QStringList keys);
    void continueCom();
    void aboutToClose();

private:
    void onDevicesConnected(int count, bool stopped);
    void onProblemConnectionDevice();

    TessalineProcessor* m_processor = nullptr;
    int m_nbCmd = 0;
    int m_doneCount = 0;
    int m_loading = 0;
    QStringList m_listActions;
};
