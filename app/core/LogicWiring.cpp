/*
 * Connects each Logic's signals to the processor by their text signatures, so a wrong name
 * surfaces only at run time, through connectChecked. wire() always joins the relay's finished() to
 * the processor's end slot, then adds the links of the given kind. The Logic's end and error
 * signals go directly into the relay, which re-emits them and reaches the processor's slots with
 * an automatic connection. Other signals go straight to the processor's own signals or slots. The
 * strict flag is the only shared state: setStrict must come before wiring to take effect.
 */
#include "LogicWiring.h"

#include "LogicEndRelay.h"
#include "log.h"

#include <QAtomicInt>
#include <QObject>

// These lines were always the processor's, and keep its tag in the process log.
class TessalineProcessor;
using Log = io::log::writer<TessalineProcessor>;

namespace {
// Read by any thread that wires a Logic; the release store and acquire load let a setStrict in one
// thread be seen by wiring in another. Zero means faults are only logged.
QAtomicInt strictWiring{0};
}

void LogicWiring::setStrict(bool strict) {
    strictWiring.storeRelease(strict ? 1 : 0);
}

bool LogicWiring::connectChecked(const QObject* sender, const char* signal, const QObject* receiver,
                                 const char* method, int type) {
    // A string-based connect fails, returning false, when a signature or its argument list matches
    // nothing on either object.
    const bool ok = QObject::connect(sender, signal, receiver, method, Qt::ConnectionType(type));
    if (!ok) {
        // `signal + 1` and `method + 1` skip the marker character the SIGNAL and SLOT macros put
        // first, so the log shows the plain signature.
        Log::write(io::log::Err, "Cannot connect %1 of %2 to %3", signal + 1, sender->metaObject()->className(),
                   method + 1);
        if (strictWiring.loadAcquire())
            qFatal("Logic wiring: cannot connect %s of %s to %s", signal + 1, sender->metaObject()->className(),
                   method + 1);
    }
    return ok;
}

void LogicWiring::wire(QObject* object, Kind kind, QObject* processor, LogicEndRelay* relay) {
    const int direct = Qt::DirectConnection;
    const int automatic = Qt::AutoConnection;
    // The result is dropped: a failed link is reported only by the log line, or in strict mode by
    // the process ending.
    auto link = [](const QObject* sender, const char* signal, const QObject* receiver, const char* method, int type) {
        connectChecked(sender, signal, receiver, method, type);
    };

    // Every kind, batches included, reaches on_commandLogic_finished through the relay; the
    // automatic connection queues the call when the relay emits outside the processor's thread.
    link(relay, SIGNAL(finished()), processor, SLOT(on_commandLogic_finished()), automatic);
    switch (kind) {
    case Kind::Close:
    case Kind::CloseSynchro:
    case Kind::ListDevice:
    case Kind::ListRound:
    case Kind::ListRoundSynchro:
    case Kind::Update:
        // Direct, and connected before the relay link, so the READY line is written in the Logic's
        // thread before the relay reports the end.
        link(object, SIGNAL(finished(Command*)), processor, SLOT(on_writeCommand_finished(Command*)), direct);
        link(object, SIGNAL(finished(Command*)), relay, SIGNAL(finished()), direct);
        break;
    case Kind::Batch:
    case Kind::SynchroBatch:
        // Batches report their end through their parameterless finished(), linked at the end of
        // the second switch.
        break;
    }

    switch (kind) {
    case Kind::Close:
        // The error enters the relay first and is connected before commandError, so the relay is
        // signalled before the processor's commandError.
        link(object, SIGNAL(error(int)), relay, SIGNAL(error(int)), direct);
        link(relay, SIGNAL(error(int)), processor, SLOT(on_closeDeviceLogic_error(int)), automatic);
        link(object, SIGNAL(error(int)), processor, SIGNAL(commandError()), automatic);
        break;
    case Kind::CloseSynchro:
        link(object, SIGNAL(error(int, QString)), relay, SIGNAL(error(int, QString)), direct);
        link(relay, SIGNAL(error(int, QString)), processor, SLOT(on_closeSynchroDeviceLogic_error(int, QString)),
             automatic);
        link(object, SIGNAL(error(int, QString)), processor, SIGNAL(commandError()), automatic);
        break;
    case Kind::ListDevice:
        link(object, SIGNAL(error(int)), relay, SIGNAL(error(int)), direct);
        link(relay, SIGNAL(error(int)), processor, SLOT(on_listDeviceLogic_error(int)), automatic);
        break;
    case Kind::ListRound:
    case Kind::ListRoundSynchro:
        // Both report their failure with its text (a list file that could not be
        // written names its cause).
        link(object, SIGNAL(error(int, QString)), relay, SIGNAL(error(int, QString)), direct);
        link(relay, SIGNAL(error(int, QString)), processor, SLOT(on_listRoundSynchroLogic_error(int, QString)),
             automatic);
        link(object, SIGNAL(error(int, QString)), processor, SIGNAL(commandError()), automatic);
        // listComplete's bool is not passed on; Qt allows a receiver with fewer arguments.
        link(object, SIGNAL(listComplete(QStringList, QStringList, bool)), processor,
             SIGNAL(sendListRound(QStringList, QStringList)), automatic);
        link(object, SIGNAL(listComplete(QStringList, QStringList, bool)), processor, SIGNAL(commandDone()),
             automatic);
        break;
    case Kind::Update:
        link(object, SIGNAL(sendCommandWillRun(QString, QString)), processor,
             SIGNAL(sendCommandWillRun(QString, QString)), automatic);
        link(object, SIGNAL(error(int, QString)), relay, SIGNAL(error(int, QString)), direct);
        link(relay, SIGNAL(error(int, QString)), processor, SLOT(on_updateDeviceLogic_error(int, QString)), automatic);
        link(object, SIGNAL(error(int, QString)), processor, SIGNAL(commandError()), automatic);
        break;
    case Kind::Batch:
    case Kind::SynchroBatch:
        link(object, SIGNAL(nextCommand(int, QString)), processor, SIGNAL(currentCommandDone()), automatic);
        link(object, SIGNAL(nextCommand(int, QString)), processor, SIGNAL(currentCommandChanged(int, QString)),
             automatic);
        // Inner starts and ends pass through the relay and reach the processor queued whenever it
        // lives in another thread.
        link(object, SIGNAL(runNextCommand(Command*)), relay, SIGNAL(commandStarted(Command*)), direct);
        link(relay, SIGNAL(commandStarted(Command*)), processor, SLOT(on_writeCommand_start(Command*)), automatic);
        link(object, SIGNAL(finishCommand(Command*)), relay, SIGNAL(commandFinished(Command*)), direct);
        link(relay, SIGNAL(commandFinished(Command*)), processor, SLOT(on_writeCommand_finished(Command*)),
             automatic);
        // A plain batch reports a bare commandError; a synchro batch passes its code and text on.
        if (kind == Kind::Batch)
            link(object, SIGNAL(error(int, QString)), processor, SIGNAL(commandError()), automatic);
        else
            link(object, SIGNAL(error(int, QString)), processor, SIGNAL(commandErrorWithReason(int, QString)),
                 automatic);
        link(object, SIGNAL(error(int, QString)), relay, SIGNAL(error(int, QString)), direct);
        link(relay, SIGNAL(error(int, QString)), processor, SLOT(on_processCommandsWithDeviceLogic_error(int, QString)),
             automatic);
        link(object, SIGNAL(relayError(QString)), processor, SIGNAL(currentActionChanged(QString)), automatic);
        link(object, SIGNAL(relayProblemConnectionDevice()), processor, SIGNAL(problemConnectionDevice()), automatic);
        link(object, SIGNAL(sendCommandWillRun(QString, QString)), processor,
             SIGNAL(sendCommandWillRun(QString, QString)), automatic);
        // Direct: the processor's round slots run in the Logic's thread as each round action is
        // announced.
        link(object, SIGNAL(sendCommandDownloadRound(QString)), processor, SLOT(relayLoadingRound(QString)), direct);
        link(object, SIGNAL(sendCommandRemoveRound(QString)), processor, SLOT(relayRemovalRound(QString)), direct);
        link(object, SIGNAL(sendCommandUploadRound(QString)), processor, SLOT(relayUnloadingRound(QString)), direct);
        link(object, SIGNAL(finished()), relay, SIGNAL(finished()), direct);
        break;
    }
}
