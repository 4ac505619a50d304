#pragma once

#include "Record.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class CloseDevice;
class CommandLogic;
class DeviceDiscoveryLogic;
class ListDevice;
class ListRound;
class LogicEvents;
class ProcessCommandsWithDevice;
class UpdateDevice;

// Creates the discovery and every Logic the processor hands commands to. The
// processor owns one; tests give it one that makes scriptable fakes.
// Every object is created without parent in the calling thread, from a copy of
// the command and of the records. A create call may return null when no Logic of
// that kind can be made; the processor then treats that side as not started.
// Each Logic reports through the `events` given with it: the factory connects the
// Logic's signals to them (or, for a fake, the Logic emits them itself), with the
// connection types the processor's threads rely on: the Logic's signals reach
// `events` directly, in the Logic's thread.
class LogicFactory {
public:
    virtual ~LogicFactory() = default;

    // Every reachable handheld, remote ones listed with `token`. A discovery reports
    // through `events` (devicesFound, then discoveryFinished) like any Logic.
    virtual DeviceDiscoveryLogic* createDiscovery(const QString& token, LogicEvents& events) = 0;
    // With `selective`, remote handhelds are only listed with their state.
    virtual DeviceDiscoveryLogic* createDiscovery(bool selective, const QString& token, LogicEvents& events) = 0;
    // The remote listing asks only for the handhelds in `selected`.
    virtual DeviceDiscoveryLogic* createDiscovery(const QString& token, const QStringList& selected,
                                                  LogicEvents& events) = 0;
    // As above, stopping early once every key of `wanted` has been found.
    virtual DeviceDiscoveryLogic* createDiscovery(const QVector<QString>& wanted, const QString& token,
                                                  const QStringList& selected, LogicEvents& events) = 0;

    virtual CommandLogic* createCloseDeviceLogic(const CloseDevice& command, const QList<Record>& records,
                                                 LogicEvents& events) = 0;
    virtual CommandLogic* createCloseSynchroDeviceLogic(const CloseDevice& command, const QList<Record>& records,
                                                        LogicEvents& events) = 0;
    virtual CommandLogic* createListDeviceLogic(const ListDevice& command, const QList<Record>& records,
                                                LogicEvents& events) = 0;
    virtual CommandLogic* createListRoundLogic(const ListRound& command, const QList<Record>& records,
                                               LogicEvents& events) = 0;
    virtual CommandLogic* createListRoundSynchroLogic(const ListRound& command, const QList<Record>& records,
                                                      LogicEvents& events) = 0;
    virtual CommandLogic* createProcessCommandsWithDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                               const QList<Record>& records, LogicEvents& events) = 0;
    // This Logic is a QThread whose thread body the processor runs in its own thread.
    virtual CommandLogic* createProcessCommandsWithSynchroDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                                      const QList<Record>& records,
                                                                      LogicEvents& events) = 0;
    virtual CommandLogic* createUpdateDeviceLogic(const UpdateDevice& command, const Record& record, bool flag,
                                                  LogicEvents& events) = 0;

    // Why the remote road cannot serve this run, as it found out (a key store that
    // cannot be opened, a login the broker refused, settings of the program folder
    // that hold its secrets and that this account cannot take); empty when it may
    // serve, or when the site has no remote road.
    virtual QString remoteRoadProblem() const { return QString(); }

    // Stops the debug bridge's server before a listing or a hand-over to the updater.
    virtual void stopDebugBridge() = 0;

    // The processor's run (or window action) is over: called in the thread the run's
    // Logics were created in, so that what the factory kept for the run goes there.
    virtual void runEnded() {}

    // The factory every new processor starts with. The program's composition root
    // installs its own before any processor exists; until then there is none.
    using Maker = std::function<std::unique_ptr<LogicFactory>()>;
    static void installDefault(Maker maker);
    static std::unique_ptr<LogicFactory> makeDefault();
};
