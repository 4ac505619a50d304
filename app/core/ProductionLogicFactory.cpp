#include "ProductionLogicFactory.h"

#include "OfflineDiscoveryLogic.h"
#include "log.h"

namespace {
CommandLogic* unavailable(const char* kind) {
    io::log::writer<ProductionLogicFactory>::write(io::log::Err, "%1 is not available in this build", kind);
    return nullptr;
}
} // namespace

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(const QString&) {
    return new OfflineDiscoveryLogic;
}

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(bool, const QString&) {
    return new OfflineDiscoveryLogic;
}

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(const QString&, const QStringList&) {
    return new OfflineDiscoveryLogic;
}

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(const QVector<QString>&, const QString&,
                                                              const QStringList&) {
    return new OfflineDiscoveryLogic;
}

CommandLogic* ProductionLogicFactory::createCloseDeviceLogic(const CloseDevice&, const QList<Record>&) {
    return unavailable("CloseDeviceLogic");
}

CommandLogic* ProductionLogicFactory::createCloseSynchroDeviceLogic(const CloseDevice&, const QList<Record>&) {
    return unavailable("CloseSynchroDeviceLogic");
}

CommandLogic* ProductionLogicFactory::createListDeviceLogic(const ListDevice&, const QList<Record>&) {
    return unavailable("ListDeviceLogic");
}

CommandLogic* ProductionLogicFactory::createListRoundLogic(const ListRound&, const QList<Record>&) {
    return unavailable("ListRoundLogic");
}

CommandLogic* ProductionLogicFactory::createListRoundSynchroLogic(const ListRound&, const QList<Record>&) {
    return unavailable("ListRoundSynchroLogic");
}

CommandLogic* ProductionLogicFactory::createProcessCommandsWithDeviceLogic(const ProcessCommandsWithDevice&,
                                                                           const QList<Record>&) {
    return unavailable("ProcessCommandsWithDeviceLogic");
}

CommandLogic* ProductionLogicFactory::createProcessCommandsWithSynchroDeviceLogic(const ProcessCommandsWithDevice&,
                                                                                  const QList<Record>&) {
    return unavailable("ProcessCommandsWithSynchroDeviceLogic");
}

CommandLogic* ProductionLogicFactory::createUpdateDeviceLogic(const UpdateDevice&, const Record&, bool) {
    return unavailable("UpdateDeviceLogic");
}
