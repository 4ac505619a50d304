#pragma once

// Scriptable stand-ins for the discovery and the Logics, made by a factory that
// records what the processor asked for.

#include "CommandLogic.h"
#include "DeviceDiscoveryLogic.h"
#include "LogicEvents.h"
#include "LogicFactory.h"
#include "Record.h"
#include "Command.h"

#include <QAtomicInt>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <functional>
#include <map>
#include <memory>

class FakeLogicBase;
using FakeBehaviour = std::function<void(FakeLogicBase*)>;
// What a fake does when its run is stopped: true when it still reports its end.
using FakeStop = std::function<bool(FakeLogicBase*)>;

// Reports straight through the events object the processor handed over, as the
// program's Logics do through the composition root's connections; each kind
// reports only what its Logic can.
class FakeLogicBase : public CommandLogic {
public:
    FakeLogicBase(const QString& kind, Command* copy, const QList<Record>& list, LogicEvents& events)
        : kind(kind), command(copy), records(list), events(&events) {}

    void run() override {
        if (behaviour)
            behaviour(this);
    }
    // Gives up unless told otherwise, as a Logic without work in a handheld's hands.
    bool stopWhereSafe() override { return onStop ? onStop(this) : false; }

    bool isBatch() const { return kind == QLatin1String("batch") || kind == QLatin1String("synchroBatch"); }
    void emitFinished();
    void emitError(int code, const QString& text);
    void emitListComplete(const QStringList& keys, const QStringList& values);
    void emitRunNext(Command* cmd);
    void emitFinishCommand(Command* cmd);
    void emitNextCommand(int index, const QString& text);
    // 0 loading, 1 removal, 2 unloading.
    void emitRoundSignal(int which, const QString& code);
    void emitProblemConnection();
    // The Logic ends without doing its work (the application update only).
    void emitNotDone(const QString& cause);

    QString kind;
    std::unique_ptr<Command> command;
    QList<Record> records;
    LogicEvents* events;
    FakeBehaviour behaviour;
    FakeStop onStop;
};

// Behaviours.
namespace fake {
FakeBehaviour finishNow();
FakeBehaviour finishAfter(int ms);
FakeBehaviour failNow(int code, const QString& text = QString());
// Tells that its work was not done, then finishes.
FakeBehaviour notDoneNow(const QString& cause);
FakeBehaviour failAfter(int ms, int code, const QString& text = QString());
// The failure reported twice, the second time without text.
FakeBehaviour failTwice(int code, const QString& text);
// Runs `then` from a thread of its own, as a Logic whose signals come from elsewhere.
FakeBehaviour fromOtherThread(FakeBehaviour then);
// Announces and completes every inner command but the demonstration removal.
FakeBehaviour batchSucceeds(int delayMs = 0);
// Announces the first inner command after the demonstration removal, then fails.
FakeBehaviour batchFails(int code, const QString& text, bool twice);
// Carries out `done` commands, announces the next one when `failingStarted`, then fails.
FakeBehaviour batchFailsAfter(int done, bool failingStarted, int code, const QString& text);
FakeBehaviour listRounds(const QStringList& codes, const QStringList& names);
} // namespace fake

class FakeLogic : public QObject, public FakeLogicBase {
    Q_OBJECT

public:
    FakeLogic(const QString& kind, Command* copy, const QList<Record>& list, LogicEvents& events)
        : FakeLogicBase(kind, copy, list, events) {}
    QObject* logicObject() override { return this; }
    void run() override { FakeLogicBase::run(); }
};

class FakeDiscoveryLogic : public QObject, public DeviceDiscoveryLogic {
    Q_OBJECT

public:
    FakeDiscoveryLogic(const QString& form, const QList<Record>& found, LogicEvents& events)
        : form(form), m_found(found), m_events(&events) {}
    QObject* logicObject() override { return this; }
    void run() override;
    QList<Record> devices() const override { return m_reported; }

    QString form;
    QString token;
    QStringList selected;
    QVector<QString> wanted;
    bool synchronous = false;
    // How long the search takes before it reports; negative: it never does.
    int delayMs = 0;

private:
    QList<Record> m_found;
    QList<Record> m_reported;
    // The fake reports straight to the processor's events object.
    QPointer<LogicEvents> m_events;
};

struct CreatedLogic {
    QString kind;
    QString name;
    QStringList serials; // of the records the Logic was given
    QStringList inner;   // the lines of a batch's inner commands
    bool flag = false;
    int encoding = -1; // of a device or round listing
};

class FakeLogicFactory : public LogicFactory {
public:
    DeviceDiscoveryLogic* createDiscovery(const QString& token, LogicEvents& events) override;
    DeviceDiscoveryLogic* createDiscovery(bool selective, const QString& token, LogicEvents& events) override;
    DeviceDiscoveryLogic* createDiscovery(const QString& token, const QStringList& selected,
                                          LogicEvents& events) override;
    DeviceDiscoveryLogic* createDiscovery(const QVector<QString>& wanted, const QString& token,
                                          const QStringList& selected, LogicEvents& events) override;

    CommandLogic* createCloseDeviceLogic(const CloseDevice& command, const QList<Record>& records,
                                         LogicEvents& events) override;
    CommandLogic* createCloseSynchroDeviceLogic(const CloseDevice& command, const QList<Record>& records,
                                                LogicEvents& events) override;
    CommandLogic* createListDeviceLogic(const ListDevice& command, const QList<Record>& records,
                                        LogicEvents& events) override;
    CommandLogic* createListRoundLogic(const ListRound& command, const QList<Record>& records,
                                       LogicEvents& events) override;
    CommandLogic* createListRoundSynchroLogic(const ListRound& command, const QList<Record>& records,
                                              LogicEvents& events) override;
    CommandLogic* createProcessCommandsWithDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                       const QList<Record>& records, LogicEvents& events) override;
    CommandLogic* createProcessCommandsWithSynchroDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                              const QList<Record>& records,
                                                              LogicEvents& events) override;
    CommandLogic* createUpdateDeviceLogic(const UpdateDevice& command, const Record& record, bool flag,
                                          LogicEvents& events) override;
    // Counted only: stopping the real bridge is the production factory's (tests/devices, tests/app).
    void stopDebugBridge() override;
    int debugBridgeStops() const { return m_debugBridgeStops.loadAcquire(); }

    // What each kind does when run; finishNow (or the batch success) when not set.
    void setBehaviour(const QString& kind, FakeBehaviour behaviour) { m_behaviours[kind] = std::move(behaviour); }
    // What each kind does when its run is stopped; it gives up when not set.
    void setStopBehaviour(const QString& kind, FakeStop stop) { m_stops[kind] = std::move(stop); }
    // The records every discovery finds.
    void setFound(const QList<Record>& found) { m_found = found; }
    // Discoveries report after `ms`, or never when negative (a peer that does not answer).
    void setDiscoveryDelay(int ms) { m_discoveryDelayMs = ms; }
    // Discoveries that report inside run(), before it returns.
    void setDiscoverySynchronous(bool synchronous) { m_synchronous = synchronous; }
    // Why the remote road cannot serve the run, as the production factory learns it.
    void setRemoteRoadProblem(const QString& problem) { m_remoteRoadProblem = problem; }
    QString remoteRoadProblem() const override { return m_remoteRoadProblem; }

    QVector<CreatedLogic> created() const;
    QStringList createdKinds() const;
    // What each discovery was asked for, in order (the processor owns the discoveries).
    struct DiscoveryRequest {
        QString form;
        QString token;
        QStringList selected;
        QVector<QString> wanted;
    };
    QVector<DiscoveryRequest> discoveries() const;

private:
    CommandLogic* made(FakeLogicBase* logic, const Command& command, const QList<Record>& records,
                       const QStringList& inner = QStringList(), bool flag = false, int encoding = -1);
    FakeDiscoveryLogic* discovery(LogicEvents& events, const QString& form, const QString& token,
                                  const QStringList& selected = {}, const QVector<QString>& wanted = {});

    std::map<QString, FakeBehaviour> m_behaviours;
    std::map<QString, FakeStop> m_stops;
    QList<Record> m_found;
    bool m_synchronous = false;
    int m_discoveryDelayMs = 0;
    QString m_remoteRoadProblem;
    QAtomicInt m_debugBridgeStops;
    mutable QMutex m_mutex;
    QVector<CreatedLogic> m_created;
    QVector<DiscoveryRequest> m_discoveries;
};
