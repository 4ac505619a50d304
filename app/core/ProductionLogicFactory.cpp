/*
 * Builds the discovery and command Logics on the heap and returns them to the caller as raw
 * pointers. Each discovery overload passes its arguments straight to the matching DiscoveryLogic
 * constructor. The Synchro variants and the device update are not built in this build: those
 * methods log an error naming the kind and return nullptr, so a caller must check every command
 * result before using it. The error-text methods hand the code to the static errorToString of the
 * close or list Logic.
 */
#include "ProductionLogicFactory.h"

#include "CloseDevice.h"
#include "ListDevice.h"
#include "devices/CloseDeviceLogic.h"
#include "devices/DiscoveryLogic.h"
#include "devices/ListDeviceLogic.h"
#include "devices/ListRoundLogic.h"
#include "devices/ProcessCommandsWithDeviceLogic.h"
#include "log.h"

namespace {
// Writes an error-level line, through the factory's log writer, saying that `kind` is not
// available in this build, then returns nullptr. Each create method that cannot build its Logic
// returns this result, so the null pointer is the caller's only signal.
CommandLogic* unavailable(const char* kind) {
    io::log::writer<ProductionLogicFactory>::write(io::log::Err, "%1 is not available in this build", kind);
    return nullptr;
}
} // namespace

// The four overloads differ only in which DiscoveryLogic constructor they reach: token alone, with
// the selective flag, with the selected serials, or also with the wanted list.
DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(const QString& token) {
    return new DiscoveryLogic(token);
}

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(bool selective, const QString& token) {
    return new DiscoveryLogic(selective, token);
}

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(const QString& token, const QStringList& selected) {
    return new DiscoveryLogic(token, selected);
}

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(const QVector<QString>& wanted, const QString& token,
                                                              const QStringList& selected) {
    return new DiscoveryLogic(wanted, token, selected);
}

CommandLogic* ProductionLogicFactory::createCloseDeviceLogic(const CloseDevice& command, const QList<Record>& records) {
    return new CloseDeviceLogic(command, records);
}

// The command and records are ignored: this build always logs and answers nullptr.
CommandLogic* ProductionLogicFactory::createCloseSynchroDeviceLogic(const CloseDevice&, const QList<Record>&) {
    return unavailable("CloseSynchroDeviceLogic");
}

CommandLogic* ProductionLogicFactory::createListDeviceLogic(const ListDevice& command, const QList<Record>& records) {
    return new ListDeviceLogic(command, records);
}

CommandLogic* ProductionLogicFactory::createListRoundLogic(const ListRound& command, const QList<Record>& records) {
    return new ListRoundLogic(command, records);
}

CommandLogic* ProductionLogicFactory::createListRoundSynchroLogic(const ListRound&, const QList<Record>&) {
    return unavailable("ListRoundSynchroLogic");
}

CommandLogic* ProductionLogicFactory::createProcessCommandsWithDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                                           const QList<Record>& records) {
    return new ProcessCommandsWithDeviceLogic(batch, records);
}

CommandLogic* ProductionLogicFactory::createProcessCommandsWithSynchroDeviceLogic(const ProcessCommandsWithDevice&,
                                                                                  const QList<Record>&) {
    return unavailable("ProcessCommandsWithSynchroDeviceLogic");
}

// The update request, its record and the flag are all ignored; the result is always nullptr after
// the log line.
CommandLogic* ProductionLogicFactory::createUpdateDeviceLogic(const UpdateDevice&, const Record&, bool) {
    return unavailable("UpdateDeviceLogic");
}

// Codes are turned into text by the Logic that produced them, so this text matches what
// CloseDeviceLogic itself reports.
QString ProductionLogicFactory::closeDeviceErrorToString(int code) const {
    return CloseDeviceLogic::errorToString(code);
}

QString ProductionLogicFactory::listDeviceErrorToString(int code) const {
    return ListDeviceLogic::errorToString(code);
}
