/*
 * Implements the scriptable fakes declared in the header. Each behaviour is a closure that, when a
 * fake Logic runs, drives the fake's emit hooks at once, after a single-shot timer bound to the
 * fake's QObject, or from a thread of its own. The factory answers every creation request by
 * copying the command into a fake that owns the copy. It then attaches the behaviour registered
 * for that fake's kind, or a default, and appends a record of the request under its mutex.
 * Discovery requests are logged the same way, so tests read created(), createdKinds() and
 * discoveries() to see what the processor asked for and in which order.
 */
#include "tst_fake_logics.h"

#include "AdbService.h"
#include "CloseDevice.h"
#include "ListDevice.h"
#include "ListRound.h"
#include "ProcessCommandsWithDevice.h"
#include "UpdateDevice.h"

#include <QPointer>
#include <QTimer>

namespace fake {

// finished is emitted inside run(), before it returns, so only listeners connected before run()
// see it.
FakeBehaviour finishNow() {
    return [](FakeLogicBase* logic) { logic->emitFinished(); };
}

// The fake's QObject is the timer's context: the emission happens in that object's thread and is
// dropped if the fake is destroyed before ms elapse.
FakeBehaviour finishAfter(int ms) {
    return [ms](FakeLogicBase* logic) {
        QTimer::singleShot(ms, logic->logicObject(), [logic] { logic->emitFinished(); });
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

// The second error has empty text. The round-listing fake replaces empty text with its standard
// message, and the other fakes pass it on empty. This lets a test check how a receiver handles a
// repeated error for a single run.
FakeBehaviour failTwice(int code, const QString& text) {
    return [code, text](FakeLogicBase* logic) {
        logic->emitError(code, text);
        logic->emitError(code, QString());
    };
}

// QThread::create wraps the closure in a new thread. deleteLater on finished frees the thread
// object through the event loop of the thread that created it, so that loop must run for it to go
// away. Signals emitted by `then` come from the new thread, so auto connections to receivers
// living elsewhere are queued.
FakeBehaviour fromOtherThread(FakeBehaviour then) {
    return [then](FakeLogicBase* logic) {
        QThread* thread = QThread::create([then, logic] { then(logic); });
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        thread->start();
    };
}

// Index 0 is skipped, and every later inner command gets the same sequence: a download-round
// signal with an empty code, runNextCommand, finishCommand, then nextCommand with its index and
// name. With commands [R, A, B] the signals fire for A (index 1) and B (index 2), then finished. A
// batch of zero or one command emits only finished.
FakeBehaviour batchSucceeds(int delayMs) {
    return [delayMs](FakeLogicBase* logic) {
        auto body = [logic] {
            // Precondition: attach this only to the batch kinds, whose command copy is a
            // ProcessCommandsWithDevice.
            auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
            for (int i = 1; i < batch->commands.size(); ++i) {
                Command* inner = batch->commands.at(i);
                logic->emitRoundSignal(0, QString());
                logic->emitRunNext(inner);
                logic->emitFinishCommand(inner);
                logic->emitNextCommand(i, inner->name);
            }
            logic->emitFinished();
        };
        // A positive delay runs the whole sequence later on the fake's event loop; zero or less
        // runs it inside run().
        if (delayMs > 0)
            QTimer::singleShot(delayMs, logic->logicObject(), body);
        else
            body();
    };
}

// Only index 1 is announced, and only when it exists, and no command is ever reported finished.
// With twice set, a second error follows with empty text.
FakeBehaviour batchFails(int code, const QString& text, bool twice) {
    return [code, text, twice](FakeLogicBase* logic) {
        auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
        if (batch->commands.size() > 1)
            logic->emitRunNext(batch->commands.at(1));
        logic->emitError(code, text);
        if (twice)
            logic->emitError(code, QString());
    };
}

// i starts at 1, so index 0 is never run. Example with five commands, done 2 and failingStarted
// true: indexes 1 and 2 are run and finished, the loop leaves i at 3, index 3 is announced, then
// the error. When done reaches past the last command, i equals the size and no extra command is
// announced.
FakeBehaviour batchFailsAfter(int done, bool failingStarted, int code, const QString& text) {
    return [done, failingStarted, code, text](FakeLogicBase* logic) {
        auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
        int i = 1;
        for (; i <= done && i < batch->commands.size(); ++i) {
            logic->emitRunNext(batch->commands.at(i));
            logic->emitFinishCommand(batch->commands.at(i));
        }
        if (failingStarted && i < batch->commands.size())
            logic->emitRunNext(batch->commands.at(i));
        logic->emitError(code, text);
    };
}

// codes and names go out as the key and value lists of listComplete before finished. Fakes without
// a listComplete signal emit only finished.
FakeBehaviour listRounds(const QStringList& codes, const QStringList& names) {
    return [codes, names](FakeLogicBase* logic) {
        logic->emitListComplete(codes, names);
        logic->emitFinished();
    };
}

} // namespace fake

// m_reported is filled only when reporting, so devices() stays empty until then. In asynchronous
// mode the zero-delay timer defers the report to the event loop, after run() has returned.
void FakeDiscoveryLogic::run() {
    auto report = [this] {
        m_reported = m_found;
        emit sendDevices(m_reported);
        emit finished();
    };
    if (synchronous)
        report();
    else
        QTimer::singleShot(0, this, report);
}

// The new fake takes its own copy of the factory's current found list, so a later setFound does
// not change discoveries already made. The mutex guards only the request log.
FakeDiscoveryLogic* FakeLogicFactory::discovery(const QString& form, const QString& token, const QStringList& selected,
                                                const QVector<QString>& wanted) {
    auto* logic = new FakeDiscoveryLogic(form, m_found);
    logic->synchronous = m_synchronous;
    logic->token = token;
    logic->selected = selected;
    logic->wanted = wanted;
    QMutexLocker locker(&m_mutex);
    m_discoveries.append({form, token, selected, wanted});
    return logic;
}

// Returns a copy taken under the lock, one entry per discovery in creation order.
QVector<FakeLogicFactory::DiscoveryRequest> FakeLogicFactory::discoveries() const {
    QMutexLocker locker(&m_mutex);
    return m_discoveries;
}

DeviceDiscoveryLogic* FakeLogicFactory::createDiscovery(const QString& token) {
    return discovery("token", token);
}

// Each overload records its own form so a test can tell which one the processor used.
// createDiscovery(false, token) is recorded as "token", the same as the single-argument overload.
DeviceDiscoveryLogic* FakeLogicFactory::createDiscovery(bool selective, const QString& token) {
    return discovery(selective ? "selective" : "token", token);
}

DeviceDiscoveryLogic* FakeLogicFactory::createDiscovery(const QString& token, const QStringList& selected) {
    return discovery("selected", token, selected);
}

DeviceDiscoveryLogic* FakeLogicFactory::createDiscovery(const QVector<QString>& wanted, const QString& token,
                                                        const QStringList& selected) {
    return discovery("wanted", token, selected, wanted);
}

// The behaviour registered with setBehaviour for this kind wins. Otherwise the two batch kinds get
// batchSucceeds with no delay, and every other kind gets finishNow. The entry is appended under
// the same lock, so the log order matches the order of creation across threads. Only the serials
// of the records are logged, not the records themselves.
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
    const auto it = m_behaviours.find(logic->kind);
    if (it != m_behaviours.end())
        logic->behaviour = it->second;
    else if (logic->kind == "batch" || logic->kind == "synchroBatch")
        logic->behaviour = fake::batchSucceeds();
    else
        logic->behaviour = fake::finishNow();
    m_created.append(entry);
    return logic;
}

CommandLogic* FakeLogicFactory::createCloseDeviceLogic(const CloseDevice& command, const QList<Record>& records) {
    // The command is copied into a new object owned by the fake's unique_ptr, so
    // finished(Command*) carries the fake's copy, not the caller's command.
    return made(new FakeCloseDeviceLogic(new CloseDevice(command), records), command, records);
}

CommandLogic* FakeLogicFactory::createCloseSynchroDeviceLogic(const CloseDevice& command,
                                                              const QList<Record>& records) {
    return made(new FakeCloseSynchroDeviceLogic(new CloseDevice(command), records), command, records);
}

CommandLogic* FakeLogicFactory::createListDeviceLogic(const ListDevice& command, const QList<Record>& records) {
    // Only this factory and createListRoundLogic record an encoding; every other entry keeps -1.
    return made(new FakeListDeviceLogic(new ListDevice(command), records), command, records, QStringList(), false,
                command.encoding);
}

CommandLogic* FakeLogicFactory::createListRoundLogic(const ListRound& command, const QList<Record>& records) {
    return made(new FakeListRoundLogic(new ListRound(command), records), command, records, QStringList(), false,
                command.encoding);
}

CommandLogic* FakeLogicFactory::createListRoundSynchroLogic(const ListRound& command, const QList<Record>& records) {
    // The synchronised round listing records no encoding, unlike the plain one.
    return made(new FakeListRoundSynchroLogic(new ListRound(command), records), command, records);
}

namespace {
// Lists every inner command, index 0 included, by its line. A command whose line is empty, such as
// one filled in by hand rather than parsed from tokens, is listed by its name instead.
QStringList innerLines(const ProcessCommandsWithDevice& batch) {
    QStringList lines;
    for (const Command* c : batch.commands)
        lines.append(c->line.isEmpty() ? c->name : c->line);
    return lines;
}
} // namespace

CommandLogic* FakeLogicFactory::createProcessCommandsWithDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                                     const QList<Record>& records) {
    // Copying the batch copies its pointer list, not the inner commands, so the Command pointers
    // the fake later emits are the same objects the processor holds.
    return made(new FakeProcessCommandsWithDeviceLogic(new ProcessCommandsWithDevice(batch), records), batch, records,
                innerLines(batch));
}

CommandLogic* FakeLogicFactory::createProcessCommandsWithSynchroDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                                            const QList<Record>& records) {
    return made(new FakeProcessCommandsWithSynchroDeviceLogic(new ProcessCommandsWithDevice(batch), records), batch,
                records, innerLines(batch));
}

CommandLogic* FakeLogicFactory::createUpdateDeviceLogic(const UpdateDevice& command, const Record& record, bool flag) {
    // The single record becomes a one-element list, both for the fake and for the log; only this
    // factory passes a flag.
    return made(new FakeUpdateDeviceLogic(new UpdateDevice(command), {record}), command, {record}, QStringList(), flag);
}

QVector<CreatedLogic> FakeLogicFactory::created() const {
    QMutexLocker locker(&m_mutex);
    return m_created;
}

// Reads through created(), so the lock is held only while copying, not while building the list.
QStringList FakeLogicFactory::createdKinds() const {
    QStringList kinds;
    for (const CreatedLogic& c : created())
        kinds.append(c.kind);
    return kinds;
}

void FakeLogicFactory::stopDebugBridge() {
    AdbService adb;
    adb.stopServer();
}
