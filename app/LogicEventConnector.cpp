/*
 * Wires each Logic's signals to the matching signals of a LogicEvents. Four templates group Logics
 * by how they report: one command with an error code, one command with an error text, a completed
 * list, and a batch. Each public connect picks the templates for one Logic type. The list Logics
 * add the list wiring to the text wiring, and UpdateDeviceLogic adds two signals of its own. Every
 * connection is direct, so an event is emitted in the Logic's thread at the moment the Logic
 * emits.
 */
#include "LogicEventConnector.h"

#include "CloseDeviceLogic.h"
#include "CloseSynchroDeviceLogic.h"
#include "DiscoveryLogic.h"
#include "ListDeviceLogic.h"
#include "ListRoundLogic.h"
#include "ListRoundSynchroLogic.h"
#include "LogicEvents.h"
#include "ProcessCommandsWithDeviceLogic.h"
#include "ProcessCommandsWithSynchroDeviceLogic.h"
#include "UpdateDeviceLogic.h"

namespace {

constexpr Qt::ConnectionType kDirect = Qt::DirectConnection;

// A Logic of one command: its end, and a failure that carries a code only.
template <class Logic> void connectCodeOnly(Logic& logic, LogicEvents& events) {
    QObject::connect(&logic, &Logic::finished, &events, &LogicEvents::finished, kDirect);
    // error carries only a code here, so a lambda supplies an empty QString as the text. With
    // &events as context, the connection is removed when events is destroyed.
    QObject::connect(
        &logic, &Logic::error, &events, [&events](int code) { emit events.failed(code, QString()); }, kDirect);
}

// A Logic of one command whose failure carries its own text.
template <class Logic> void connectWithText(Logic& logic, LogicEvents& events) {
    QObject::connect(&logic, &Logic::finished, &events, &LogicEvents::finished, kDirect);
    // QOverload picks the (int, QString) form of error.
    QObject::connect(&logic, QOverload<int, QString>::of(&Logic::error), &events, &LogicEvents::failed, kDirect);
}

// Forwards listComplete's keys and values and drops its bool.
template <class Logic> void connectListComplete(Logic& logic, LogicEvents& events) {
    // Whether a demonstration round was among them is the window's own business.
    QObject::connect(
        &logic, &Logic::listComplete, &events,
        [&events](const QStringList& keys, const QStringList& values, bool) { emit events.listComplete(keys, values); },
        kDirect);
}

// Both batch Logics, cabled and remote, report alike.
template <class Logic> void connectBatch(Logic& logic, LogicEvents& events) {
    // A batch's end goes to batchFinished, kept apart from the finished of single commands;
    // runNextCommand announces a command as started.
    QObject::connect(&logic, &Logic::finished, &events, &LogicEvents::batchFinished, kDirect);
    QObject::connect(&logic, &Logic::error, &events, &LogicEvents::failed, kDirect);
    QObject::connect(&logic, &Logic::runNextCommand, &events, &LogicEvents::started, kDirect);
    QObject::connect(&logic, &Logic::finishCommand, &events, &LogicEvents::commandFinished, kDirect);
    QObject::connect(&logic, &Logic::nextCommand, &events, &LogicEvents::nextCommand, kDirect);
    QObject::connect(&logic, &Logic::relayError, &events, &LogicEvents::stateText, kDirect);
    QObject::connect(&logic, &Logic::relayProblemConnectionDevice, &events, &LogicEvents::connectionProblem, kDirect);
    QObject::connect(&logic, &Logic::sendCommandWillRun, &events, &LogicEvents::willRun, kDirect);
    // Makes one lambda per round action, each fixed to its RoundAction, so three signals that
    // carry only a code all reach the single roundAction signal.
    const auto action = [&events](LogicEvents::RoundAction which) {
        return [&events, which](const QString& code) { emit events.roundAction(which, code); };
    };
    QObject::connect(&logic, &Logic::sendCommandDownloadRound, &events, action(LogicEvents::RoundAction::Loading),
                     kDirect);
    QObject::connect(&logic, &Logic::sendCommandRemoveRound, &events, action(LogicEvents::RoundAction::Removal),
                     kDirect);
    QObject::connect(&logic, &Logic::sendCommandUploadRound, &events, action(LogicEvents::RoundAction::Unloading),
                     kDirect);
}

} // namespace

void LogicEventConnector::connect(CloseDeviceLogic& logic, LogicEvents& events) {
    connectCodeOnly(logic, events);
}

void LogicEventConnector::connect(CloseSynchroDeviceLogic& logic, LogicEvents& events) {
    connectWithText(logic, events);
}

void LogicEventConnector::connect(ListDeviceLogic& logic, LogicEvents& events) {
    connectCodeOnly(logic, events);
}

void LogicEventConnector::connect(ListRoundLogic& logic, LogicEvents& events) {
    connectWithText(logic, events);
    // The list Logics report errors with text and also deliver their list.
    connectListComplete(logic, events);
}

void LogicEventConnector::connect(ListRoundSynchroLogic& logic, LogicEvents& events) {
    connectWithText(logic, events);
    connectListComplete(logic, events);
}

void LogicEventConnector::connect(UpdateDeviceLogic& logic, LogicEvents& events) {
    connectWithText(logic, events);
    // willRun is the same event the batches relay; notUpdated becomes the general notDone.
    QObject::connect(&logic, &UpdateDeviceLogic::sendCommandWillRun, &events, &LogicEvents::willRun, kDirect);
    QObject::connect(&logic, &UpdateDeviceLogic::notUpdated, &events, &LogicEvents::notDone, kDirect);
}

void LogicEventConnector::connect(ProcessCommandsWithDeviceLogic& logic, LogicEvents& events) {
    connectBatch(logic, events);
}

void LogicEventConnector::connect(ProcessCommandsWithSynchroDeviceLogic& logic, LogicEvents& events) {
    connectBatch(logic, events);
}

void LogicEventConnector::connect(DiscoveryLogic& logic, LogicEvents& events) {
    // Discovery has no error wiring: only the devices found and its end reach the events.
    QObject::connect(&logic, &DiscoveryLogic::sendDevices, &events, &LogicEvents::devicesFound, kDirect);
    QObject::connect(&logic, &DiscoveryLogic::finished, &events, &LogicEvents::discoveryFinished, kDirect);
}
