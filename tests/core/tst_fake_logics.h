/*
 * Declares the fake Logics and the factory that makes them. FakeLogicBase holds what every fake
 * shares: its kind tag, an owned copy of the command, its records and a behaviour. It turns run()
 * into a call of that behaviour, which in turn calls the virtual emit hooks. Each concrete fake
 * inherits a Qt object type first and FakeLogicBase second, and maps those hooks onto signals
 * shaped like the real Logic's: some report errors with text and some without, and the batch fakes
 * finish without a command pointer. The factory keeps its logs and the behaviour lookup behind one
 * mutex.
 */
#pragma once

// Scriptable stand-ins for the discovery and the Logics, each with the signals of
// the Logic it replaces, made by a factory that records what the processor asked for.

#include "CommandLogic.h"
#include "DeviceDiscoveryLogic.h"
#include "LogicErrorTexts.h"
#include "LogicFactory.h"
#include "Record.h"
#include "Command.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <functional>
#include <map>
#include <memory>

// A behaviour receives the fake itself so it can call the emit hooks, either at once or from a
// timer or thread it starts.
class FakeLogicBase;
using FakeBehaviour = std::function<void(FakeLogicBase*)>;

// Not a QObject itself: each subclass supplies logicObject(), which behaviours use as the context
// of their timers.
class FakeLogicBase : public CommandLogic {
public:
    FakeLogicBase(const QString& kind, Command* copy, const QList<Record>& list)
        : kind(kind), command(copy), records(list) {}

    // With no behaviour set, run() emits nothing and the fake never finishes; made() in the
    // factory always assigns one.
    void run() override {
        if (behaviour)
            behaviour(this);
    }

    // Every fake must say how finishing and failing are announced. The hooks below default to
    // doing nothing, so a behaviour that calls a hook a fake lacks emits only what that fake
    // supports: listRounds on a close fake emits just finished.
    virtual void emitFinished() = 0;
    virtual void emitError(int code, const QString& text) = 0;
    virtual void emitListComplete(const QStringList&, const QStringList&) {}
    virtual void emitRunNext(Command*) {}
    virtual void emitFinishCommand(Command*) {}
    virtual void emitNextCommand(int, const QString&) {}
    virtual void emitRoundSignal(int, const QString&) {}
    virtual void emitProblemConnection() {}

    // The tag the factory looks behaviours up by and writes into CreatedLogic, such as "batch" or
    // "listRound".
    QString kind;
    // The fake's own copy of the request, freed with the fake; the finished(Command*) signals pass
    // this pointer.
    std::unique_ptr<Command> command;
    QList<Record> records;
    // Called by run(); empty until the factory assigns one.
    FakeBehaviour behaviour;
};

// Behaviours.
namespace fake {
FakeBehaviour finishNow();
FakeBehaviour finishAfter(int ms);
FakeBehaviour failNow(int code, const QString& text = QString());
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

// The Qt type comes first among the bases, as moc requires, here and in every fake below. This
// fake's error signal has only a code, so any text given to emitError is dropped.
class FakeCloseDeviceLogic : public QObject, public FakeLogicBase {
    Q_OBJECT

public:
    FakeCloseDeviceLogic(Command* copy, const QList<Record>& list) : FakeLogicBase("close", copy, list) {}
    QObject* logicObject() override { return this; }
    void run() override { FakeLogicBase::run(); }
    void emitFinished() override { emit finished(command.get()); }
    void emitError(int code, const QString& text) override {
        Q_UNUSED(text);
        emit error(code);
    }

signals:
    void finished(Command* cmd);
    void error(int code);
};

// Unlike the plain close fake, errors carry their text unchanged, empty text included.
class FakeCloseSynchroDeviceLogic : public QObject, public FakeLogicBase {
    Q_OBJECT

public:
    FakeCloseSynchroDeviceLogic(Command* copy, const QList<Record>& list) : FakeLogicBase("closeSynchro", copy, list) {}
    QObject* logicObject() override { return this; }
    void run() override { FakeLogicBase::run(); }
    void emitFinished() override { emit finished(command.get()); }
    void emitError(int code, const QString& text) override { emit error(code, text); }

signals:
    void finished(Command* cmd);
    void error(int code, QString text);
};

class FakeListDeviceLogic : public QObject, public FakeLogicBase {
    Q_OBJECT

public:
    FakeListDeviceLogic(Command* copy, const QList<Record>& list) : FakeLogicBase("listDevice", copy, list) {}
    QObject* logicObject() override { return this; }
    void run() override { FakeLogicBase::run(); }
    void emitFinished() override { emit finished(command.get()); }
    void emitError(int code, const QString& text) override {
        Q_UNUSED(text);
        emit error(code);
    }

signals:
    void finished(Command* cmd);
    void error(int code);
};

// An empty error text is replaced by LogicErrorTexts::listRound(code), so failTwice's second error
// still carries a message. listComplete always reports DRound false. relayProblemConnectionDevice
// is declared but never emitted, since emitProblemConnection is not overridden here.
class FakeListRoundLogic : public QObject, public FakeLogicBase {
    Q_OBJECT

public:
    FakeListRoundLogic(Command* copy, const QList<Record>& list) : FakeLogicBase("listRound", copy, list) {}
    QObject* logicObject() override { return this; }
    void run() override { FakeLogicBase::run(); }
    void emitFinished() override { emit finished(command.get()); }
    void emitError(int code, const QString& text) override {
        emit error(code, text.isEmpty() ? LogicErrorTexts::listRound(code) : text);
    }
    void emitListComplete(const QStringList& keys, const QStringList& values) override {
        emit listComplete(keys, values, false);
    }

signals:
    void finished(Command* cmd);
    void error(int code, QString text);
    void listComplete(QStringList keyList, QStringList valueList, bool DRound);
    void relayProblemConnectionDevice();
};

// The same signals as the plain round listing without the connection relay, and empty error texts
// are passed on as they are.
class FakeListRoundSynchroLogic : public QObject, public FakeLogicBase {
    Q_OBJECT

public:
    FakeListRoundSynchroLogic(Command* copy, const QList<Record>& list)
        : FakeLogicBase("listRoundSynchro", copy, list) {}
    QObject* logicObject() override { return this; }
    void run() override { FakeLogicBase::run(); }
    void emitFinished() override { emit finished(command.get()); }
    void emitError(int code, const QString& text) override { emit error(code, text); }
    void emitListComplete(const QStringList& keys, const QStringList& values) override {
        emit listComplete(keys, values, false);
    }

signals:
    void finished(Command* cmd);
    void error(int code, QString text);
    void listComplete(QStringList keyList, QStringList valueList, bool DRound);
};

// Two error signals share one name, and emitError fires only the one with text; sendCommandWillRun
// is never emitted by this fake. Connecting to error by member pointer needs the overload spelled
// out, for example with qOverload.
class FakeUpdateDeviceLogic : public QObject, public FakeLogicBase {
    Q_OBJECT

public:
    FakeUpdateDeviceLogic(Command* copy, const QList<Record>& list) : FakeLogicBase("update", copy, list) {}
    QObject* logicObject() override { return this; }
    void run() override { FakeLogicBase::run(); }
    void emitFinished() override { emit finished(command.get()); }
    void emitError(int code, const QString& text) override { emit error(code, text); }

signals:
    void finished(Command* cmd);
    void error(int code, QString text);
    void error(int code);
    void sendCommandWillRun(QString action, QString detail);
};

// Finishes without a command pointer. emitRoundSignal chooses by number: 0 download, 1 removal,
// anything else upload, each with the given code. relayError and sendCommandWillRun are declared
// but never emitted by the fake.
class FakeProcessCommandsWithDeviceLogic : public QObject, public FakeLogicBase {
    Q_OBJECT

public:
    FakeProcessCommandsWithDeviceLogic(Command* copy, const QList<Record>& list) : FakeLogicBase("batch", copy, list) {}
    QObject* logicObject() override { return this; }
    void run() override { FakeLogicBase::run(); }
    void emitFinished() override { emit finished(); }
    void emitError(int code, const QString& text) override { emit error(code, text); }
    void emitRunNext(Command* cmd) override { emit runNextCommand(cmd); }
    void emitFinishCommand(Command* cmd) override { emit finishCommand(cmd); }
    void emitNextCommand(int index, const QString& text) override { emit nextCommand(index, text); }
    void emitRoundSignal(int which, const QString& code) override {
        if (which == 0)
            emit sendCommandDownloadRound(code);
        else if (which == 1)
            emit sendCommandRemoveRound(code);
        else
            emit sendCommandUploadRound(code);
    }
    void emitProblemConnection() override { emit relayProblemConnectionDevice(); }

signals:
    void nextCommand(int index, QString text);
    void runNextCommand(Command* cmd);
    void finishCommand(Command* cmd);
    void error(int code, QString text);
    void relayError(QString text);
    void relayProblemConnectionDevice();
    void sendCommandWillRun(QString action, QString detail);
    void sendCommandDownloadRound(QString code);
    void sendCommandRemoveRound(QString code);
    void sendCommandUploadRound(QString code);
    void finished();
};

// Derives from QThread, so its run() overrides QThread::run as well as the CommandLogic one.
// start() would run the behaviour on a new thread, while a direct run() runs it in the caller's
// thread. The QThread object itself belongs to the thread that created it, so timers bound to
// logicObject() fire there.
class FakeProcessCommandsWithSynchroDeviceLogic : public QThread, public FakeLogicBase {
    Q_OBJECT

public:
    FakeProcessCommandsWithSynchroDeviceLogic(Command* copy, const QList<Record>& list)
        : FakeLogicBase("synchroBatch", copy, list) {}
    QObject* logicObject() override { return this; }
    void run() override { FakeLogicBase::run(); }
    void emitFinished() override { emit finished(); }
    void emitError(int code, const QString& text) override { emit error(code, text); }
    void emitRunNext(Command* cmd) override { emit runNextCommand(cmd); }
    void emitFinishCommand(Command* cmd) override { emit finishCommand(cmd); }
    void emitNextCommand(int index, const QString& text) override { emit nextCommand(index, text); }
    void emitRoundSignal(int which, const QString& code) override {
        if (which == 0)
            emit sendCommandDownloadRound(code);
        else if (which == 1)
            emit sendCommandRemoveRound(code);
        else
            emit sendCommandUploadRound(code);
    }
    void emitProblemConnection() override { emit relayProblemConnectionDevice(); }

signals:
    void nextCommand(int index, QString text);
    void runNextCommand(Command* cmd);
    void finishCommand(Command* cmd);
    void error(int code, QString text);
    void relayError(QString text);
    void relayProblemConnectionDevice();
    void sendCommandWillRun(QString action, QString detail);
    void sendCommandDownloadRound(QString code);
    void sendCommandRemoveRound(QString code);
    void sendCommandUploadRound(QString code);
    // This finished() hides QThread::finished for member-pointer connections made through this
    // class. emitFinished emits this one, while QThread emits its own only when a started thread
    // ends.
    void finished();
};

// Reports the found records it was built with through sendDevices and devices().
class FakeDiscoveryLogic : public QObject, public DeviceDiscoveryLogic {
    Q_OBJECT

public:
    FakeDiscoveryLogic(const QString& form, const QList<Record>& found) : form(form), m_found(found) {}
    QObject* logicObject() override { return this; }
    void run() override;
    // Empty until run() has reported, even though m_found is known from construction.
    QList<Record> devices() const override { return m_reported; }

    // Which factory overload made it: "token", "selective", "selected" or "wanted".
    QString form;
    QString token;
    QStringList selected;
    QVector<QString> wanted;
    // Copied from the factory; when set, run() reports before returning.
    bool synchronous = false;

signals:
    void sendDevices(QList<Record> devices);
    void finished();

private:
    QList<Record> m_found;
    QList<Record> m_reported;
};

// One entry per Logic the factory made, in creation order.
struct CreatedLogic {
    QString kind;
    QString name;
    QStringList serials; // of the records the Logic was given
    QStringList inner;   // the lines of a batch's inner commands
    // Only the update factory passes a flag; it stays false elsewhere.
    bool flag = false;
    int encoding = -1; // of a device or round listing
};

// Stands in for the processor's factory, so every Logic the processor asks for is a fake.
// Behaviours, found records and synchronous discovery are read at each creation, so set them
// before the processor creates the Logics they should affect.
class FakeLogicFactory : public LogicFactory {
public:
    DeviceDiscoveryLogic* createDiscovery(const QString& token) override;
    DeviceDiscoveryLogic* createDiscovery(bool selective, const QString& token) override;
    DeviceDiscoveryLogic* createDiscovery(const QString& token, const QStringList& selected) override;
    DeviceDiscoveryLogic* createDiscovery(const QVector<QString>& wanted, const QString& token,
                                          const QStringList& selected) override;

    CommandLogic* createCloseDeviceLogic(const CloseDevice& command, const QList<Record>& records) override;
    CommandLogic* createCloseSynchroDeviceLogic(const CloseDevice& command, const QList<Record>& records) override;
    CommandLogic* createListDeviceLogic(const ListDevice& command, const QList<Record>& records) override;
    CommandLogic* createListRoundLogic(const ListRound& command, const QList<Record>& records) override;
    CommandLogic* createListRoundSynchroLogic(const ListRound& command, const QList<Record>& records) override;
    CommandLogic* createProcessCommandsWithDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                       const QList<Record>& records) override;
    CommandLogic* createProcessCommandsWithSynchroDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                              const QList<Record>& records) override;
    CommandLogic* createUpdateDeviceLogic(const UpdateDevice& command, const Record& record, bool flag) override;
    // The real bridge of the program folder: tests put a recording fake there.
    void stopDebugBridge() override;

    // What each kind does when run; finishNow (or the batch success) when not set.
    void setBehaviour(const QString& kind, FakeBehaviour behaviour) { m_behaviours[kind] = std::move(behaviour); }
    // The records every discovery finds.
    void setFound(const QList<Record>& found) { m_found = found; }
    // Discoveries that report inside run(), before it returns.
    void setDiscoverySynchronous(bool synchronous) { m_synchronous = synchronous; }

    // A copy of the log, taken under the mutex.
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
    // The shared tail of every create method: it chooses the behaviour, logs the request and
    // returns the fake.
    CommandLogic* made(FakeLogicBase* logic, const Command& command, const QList<Record>& records,
                       const QStringList& inner = QStringList(), bool flag = false, int encoding = -1);
    // Builds the discovery fake and logs its request; the defaults serve the overloads that take
    // fewer arguments.
    FakeDiscoveryLogic* discovery(const QString& form, const QString& token, const QStringList& selected = {},
                                  const QVector<QString>& wanted = {});

    // Keyed by kind; std::map works here because QString defines operator<.
    std::map<QString, FakeBehaviour> m_behaviours;
    // Copied into each discovery fake as it is created.
    QList<Record> m_found;
    bool m_synchronous = false;
    // mutable so the const readers can lock it; it guards the two logs and the behaviour lookup in
    // made().
    mutable QMutex m_mutex;
    QVector<CreatedLogic> m_created;
    QVector<DiscoveryRequest> m_discoveries;
};
