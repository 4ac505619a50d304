/*
 * Stands in for the program's discovery and command Logics in the processor tests, with a factory
 * that records every request. Each create call copies the command into a new fake, records kind,
 * name, record serials, inner lines, flag and encoding under the mutex, and attaches the behaviour
 * and stop behaviour set for that kind. When the processor runs a fake, its behaviour calls the
 * emit helpers. These signal the processor's LogicEvents directly, each one filtered by kind so a
 * fake reports only what its real Logic could.
 */
#include "FakeLogicFactory.h"

#include "CloseDevice.h"
#include "ListDevice.h"
#include "ListRound.h"
#include "ProcessCommandsWithDevice.h"
#include "UpdateDevice.h"

#include <QPointer>
#include <QTimer>

void FakeLogicBase::emitFinished() {
    // A batch ends with batchFinished and carries no command; every other kind ends with finished
    // and passes its own command copy, which the fake still owns.
    if (isBatch())
        emit events->batchFinished();
    else
        emit events->finished(command.get());
}

void FakeLogicBase::emitError(int code, const QString& text) {
    // The cabled close, device list and round list report a code only.
    const bool codeOnly = kind == "close" || kind == "listDevice" || kind == "listRound";
    // The synchro close, synchro round listing, batches and update keep their text; so does any
    // other kind.
    emit events->failed(code, codeOnly ? QString() : text);
}

void FakeLogicBase::emitListComplete(const QStringList& keys, const QStringList& values) {
    // Any other kind drops the listing silently, so listRounds given to a device listing only
    // finishes.
    if (kind == "listRound" || kind == "listRoundSynchro")
        emit events->listComplete(keys, values);
}

void FakeLogicBase::emitRunNext(Command* cmd) {
    // Per-command progress, and the connection problem further down, come only from the two batch
    // kinds; for single-command kinds these calls do nothing.
    if (isBatch())
        emit events->started(cmd);
}

void FakeLogicBase::emitFinishCommand(Command* cmd) {
    if (isBatch())
        emit events->commandFinished(cmd);
}

void FakeLogicBase::emitNextCommand(int index, const QString& text) {
    if (isBatch())
        emit events->nextCommand(index, text);
}

void FakeLogicBase::emitRoundSignal(int which, const QString& code) {
    if (!isBatch())
        return;
    // 0 gives Loading, 1 gives Removal, and any other value (2, 5 or -1) gives Unloading.
    const LogicEvents::RoundAction action = which == 0   ? LogicEvents::RoundAction::Loading
                                            : which == 1 ? LogicEvents::RoundAction::Removal
                                                         : LogicEvents::RoundAction::Unloading;
    emit events->roundAction(action, code);
}

void FakeLogicBase::emitNotDone(const QString& cause) {
    // Only the application update tells it.
    if (kind == "update")
        emit events->notDone(cause);
}

void FakeLogicBase::emitProblemConnection() {
    if (isBatch())
        emit events->connectionProblem();
}

namespace fake {

FakeBehaviour finishNow() {
    // Reports inside run(), before run() returns to the processor.
    return [](FakeLogicBase* logic) { logic->emitFinished(); };
}

FakeBehaviour finishAfter(int ms) {
    return [ms](FakeLogicBase* logic) {
        // The timer takes the fake's QObject as its context, so Qt drops the callback if the fake
        // is deleted before it fires.
        QTimer::singleShot(ms, logic->logicObject(), [logic] { logic->emitFinished(); });
    };
}

FakeBehaviour notDoneNow(const QString& cause) {
    return [cause](FakeLogicBase* logic) {
        // notDone comes first, so the processor learns the cause before it sees the end.
        logic->emitNotDone(cause);
        logic->emitFinished();
    };
}

FakeBehaviour failNow(int code, const QString& text) {
    return [code, text](FakeLogicBase* logic) { logic->emitError(code, text); };
}

FakeBehaviour failAfter(int ms, int code, const QString& text) {
    return [ms, code, text](FakeLogicBase* logic) {
        QTimer::singleShot(ms, logic->logicObject(), [logic, code, text] { logic->emitError(code, text); });
    };
}

FakeBehaviour failTwice(int code, const QString& text) {
    // Both failures are sent within the same run() call, one right after the other; the second has
    // empty text.
    return [code, text](FakeLogicBase* logic) {
        logic->emitError(code, text);
        logic->emitError(code, QString());
    };
}

FakeBehaviour fromOtherThread(FakeBehaviour then) {
    return [then](FakeLogicBase* logic) {
        // The thread has no event loop of its own, so timer-based behaviours passed as `then`
        // would not fire there. The fake must outlive the thread, which deletes itself through
        // deleteLater once it finishes.
        QThread* thread = QThread::create([then, logic] { then(logic); });
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    };
}

FakeBehaviour batchSucceeds(int delayMs) {
    return [delayMs](FakeLogicBase* logic) {
        auto body = [logic] {
            // The cast requires the kind "batch" or "synchroBatch"; this behaviour is the
            // factory's default only for those kinds.
            auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
            // Starts at 1, so inner command 0 is never announced. For three commands, commands 1
            // and 2 each send Loading with an empty code, started, commandFinished and
            // nextCommand(1 or 2, name), then batchFinished follows.
            for (int i = 1; i < batch->commands.size(); ++i) {
                Command* inner = batch->commands.at(i);
                logic->emitRoundSignal(0, QString());
                logic->emitRunNext(inner);
                logic->emitFinishCommand(inner);
                logic->emitNextCommand(i, inner->name);
            }
            logic->emitFinished();
        };
        // A positive delay defers the whole sequence to a timer; zero or a negative value runs it
        // inside run().
        if (delayMs > 0)
            QTimer::singleShot(delayMs, logic->logicObject(), body);
        else
            body();
    };
}

FakeBehaviour batchFails(int code, const QString& text, bool twice) {
    return [code, text, twice](FakeLogicBase* logic) {
        auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
        // A batch holding only command 0 announces nothing before failing.
        if (batch->commands.size() > 1)
            logic->emitRunNext(batch->commands.at(1));
        logic->emitError(code, text);
        if (twice)
            logic->emitError(code, QString());
    };
}

FakeBehaviour batchFailsAfter(int done, bool failingStarted, int code, const QString& text) {
    return [done, failingStarted, code, text](FakeLogicBase* logic) {
        auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
        int i = 1;
        // With done=2, failingStarted and five commands, commands 1 and 2 start and finish,
        // command 3 starts, then the failure follows. No round or nextCommand signals are sent,
        // unlike the success path.
        for (; i <= done && i < batch->commands.size(); ++i) {
            logic->emitRunNext(batch->commands.at(i));
            logic->emitFinishCommand(batch->commands.at(i));
        }
        // When `done` reaches the end of the batch, i equals the size and nothing more is
        // announced.
        if (failingStarted && i < batch->commands.size())
            logic->emitRunNext(batch->commands.at(i));
        logic->emitError(code, text);
    };
}

FakeBehaviour listRounds(const QStringList& codes, const QStringList& names) {
    return [codes, names](FakeLogicBase* logic) {
        logic->emitListComplete(codes, names);
        logic->emitFinished();
    };
}

} // namespace fake

void FakeDiscoveryLogic::run() {
    auto report = [this] {
        // The found records become visible through devices() before the events check, so a caller
        // sees them even when its events object has been destroyed.
        m_reported = m_found;
        if (!m_events)
            return;
        emit m_events->devicesFound(m_reported);
        emit m_events->discoveryFinished();
    };
    // A negative delay starts no timer, so the discovery never reports (a peer that does not
    // answer).
    if (delayMs < 0)
        return;
    // Synchronous reporting applies only with zero delay; with a positive delay the timer is used
    // anyway. A zero-delay timer reports on the next event-loop pass after run() returns.
    if (synchronous && delayMs == 0)
        report();
    else
        QTimer::singleShot(delayMs, this, report);
}

FakeDiscoveryLogic* FakeLogicFactory::discovery(LogicEvents& events, const QString& form, const QString& token,
                                                const QStringList& selected, const QVector<QString>& wanted) {
    auto* logic = new FakeDiscoveryLogic(form, m_found, events);
    // Options are copied when the fake is made, so later setter calls do not change discoveries
    // already created.
    logic->synchronous = m_synchronous;
    logic->delayMs = m_discoveryDelayMs;
    logic->token = token;
    logic->selected = selected;
    logic->wanted = wanted;
    QMutexLocker locker(&m_mutex);
    m_discoveries.append({form, token, selected, wanted});
    return logic;
}

QVector<FakeLogicFactory::DiscoveryRequest> FakeLogicFactory::discoveries() const {
    QMutexLocker locker(&m_mutex);
    return m_discoveries;
}

DeviceDiscoveryLogic* FakeLogicFactory::createDiscovery(const QString& token, LogicEvents& events) {
    return discovery(events, "token", token);
}

DeviceDiscoveryLogic* FakeLogicFactory::createDiscovery(bool selective, const QString& token, LogicEvents& events) {
    // A non-selective request is recorded as "token", the same form as the first overload.
    return discovery(events, selective ? "selective" : "token", token);
}

DeviceDiscoveryLogic* FakeLogicFactory::createDiscovery(const QString& token, const QStringList& selected,
                                                        LogicEvents& events) {
    return discovery(events, "selected", token, selected);
}

DeviceDiscoveryLogic* FakeLogicFactory::createDiscovery(const QVector<QString>& wanted, const QString& token,
                                                        const QStringList& selected, LogicEvents& events) {
    return discovery(events, "wanted", token, selected, wanted);
}

CommandLogic* FakeLogicFactory::made(FakeLogicBase* logic, const Command& command, const QList<Record>& records,
                                     const QStringList& inner, bool flag, int encoding) {
    CreatedLogic entry;
    entry.kind = logic->kind;
    entry.name = command.name;
    for (const Record& r : records)
        entry.serials.append(r.serial);
    entry.inner = inner;
    entry.flag = flag;
    entry.encoding = encoding;
    QMutexLocker locker(&m_mutex);
    // Lookup order: a behaviour set for the kind wins; otherwise batches succeed and every other
    // kind finishes at once.
    const auto it = m_behaviours.find(logic->kind);
    if (it != m_behaviours.end())
        logic->behaviour = it->second;
    else if (logic->kind == "batch" || logic->kind == "synchroBatch")
        logic->behaviour = fake::batchSucceeds();
    else
        logic->behaviour = fake::finishNow();
    const auto stop = m_stops.find(logic->kind);
    // With no stop behaviour set, onStop stays empty and stopWhereSafe gives up by returning
    // false.
    if (stop != m_stops.end())
        logic->onStop = stop->second;
    m_created.append(entry);
    return logic;
}

CommandLogic* FakeLogicFactory::createCloseDeviceLogic(const CloseDevice& command, const QList<Record>& records,
                                                       LogicEvents& events) {
    return made(new FakeLogic("close", new CloseDevice(command), records, events), command, records);
}

CommandLogic* FakeLogicFactory::createCloseSynchroDeviceLogic(const CloseDevice& command, const QList<Record>& records,
                                                              LogicEvents& events) {
    return made(new FakeLogic("closeSynchro", new CloseDevice(command), records, events), command, records);
}

CommandLogic* FakeLogicFactory::createListDeviceLogic(const ListDevice& command, const QList<Record>& records,
                                                      LogicEvents& events) {
    // Only the device listing and the cabled round listing record their encoding; every other kind
    // keeps -1.
    return made(new FakeLogic("listDevice", new ListDevice(command), records, events), command, records, QStringList(),
                false, command.encoding);
}

CommandLogic* FakeLogicFactory::createListRoundLogic(const ListRound& command, const QList<Record>& records,
                                                     LogicEvents& events) {
    return made(new FakeLogic("listRound", new ListRound(command), records, events), command, records, QStringList(),
                false, command.encoding);
}

CommandLogic* FakeLogicFactory::createListRoundSynchroLogic(const ListRound& command, const QList<Record>& records,
                                                            LogicEvents& events) {
    return made(new FakeLogic("listRoundSynchro", new ListRound(command), records, events), command, records);
}

namespace {
QStringList innerLines(const ProcessCommandsWithDevice& batch) {
    QStringList lines;
    for (const Command* c : batch.commands)
        lines.append(c->line.isEmpty() ? c->name : c->line);
    return lines;
}
} // namespace

CommandLogic* FakeLogicFactory::createProcessCommandsWithDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                                     const QList<Record>& records,
                                                                     LogicEvents& events) {
    return made(new FakeLogic("batch", new ProcessCommandsWithDevice(batch), records, events), batch, records,
                innerLines(batch));
}

CommandLogic* FakeLogicFactory::createProcessCommandsWithSynchroDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                                            const QList<Record>& records,
                                                                            LogicEvents& events) {
    return made(new FakeLogic("synchroBatch", new ProcessCommandsWithDevice(batch), records, events), batch, records,
                innerLines(batch));
}

CommandLogic* FakeLogicFactory::createUpdateDeviceLogic(const UpdateDevice& command, const Record& record, bool flag,
                                                        LogicEvents& events) {
    // The update is the only kind that receives a single record and records the flag.
    return made(new FakeLogic("update", new UpdateDevice(command), {record}, events), command, {record}, QStringList(),
                flag);
}

QVector<CreatedLogic> FakeLogicFactory::created() const {
    QMutexLocker locker(&m_mutex);
    // Returns a copy taken under the lock, so a test can inspect it while fakes are still being
    // made on other threads.
    return m_created;
}

QStringList FakeLogicFactory::createdKinds() const {
    QStringList kinds;
    for (const CreatedLogic& c : created())
        kinds.append(c.kind);
    return kinds;
}

void FakeLogicFactory::stopDebugBridge() {
    // Only counts the stops; the atomic lets the count be read from any thread through
    // debugBridgeStops().
    m_debugBridgeStops.fetchAndAddOrdered(1);
}
