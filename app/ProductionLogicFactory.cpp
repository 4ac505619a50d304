/*
 * Builds each Logic the processor asks for and connects it to the given LogicEvents before
 * returning it. The remote variants and every discovery share the run's SynchroService, which
 * runSynchroService makes on first need and runEnded drops. The service maker is one static for
 * the whole process: setSynchroServiceMaker replaces it for every factory, and an empty maker
 * means a plain SynchroService. install registers this factory as the default and hands the tools
 * lock its secrets source.
 */
#include "ProductionLogicFactory.h"

#include "CloseDevice.h"
#include "ListDevice.h"
#include "AdbService.h"
#include "DeploymentToolsSecrets.h"
#include "SynchroDiscoveryStep.h"
#include "SynchroService.h"
#include "CloseDeviceLogic.h"
#include "CloseSynchroDeviceLogic.h"
#include "DiscoveryLogic.h"
#include "ListDeviceLogic.h"
#include "ListRoundLogic.h"
#include "ListRoundSynchroLogic.h"
#include "ProcessCommandsWithDeviceLogic.h"
#include "ProcessCommandsWithSynchroDeviceLogic.h"
#include "UpdateDeviceLogic.h"
#include "LogicEventConnector.h"

#include <QThread>

namespace {
ProductionLogicFactory::SynchroServiceMaker& synchroServiceMaker() {
    // Function-local static, created on first call and shared by every factory in the process; it
    // starts empty.
    static ProductionLogicFactory::SynchroServiceMaker maker;
    return maker;
}

// The processor hears each Logic through the events object it handed over.
template <class Logic> Logic* connected(Logic* logic, LogicEvents& events) {
    // Connected before the caller receives the pointer, so every signal the caller later triggers
    // reaches the events.
    LogicEventConnector::connect(*logic, events);
    return logic;
}

} // namespace

// The discovery's remote step is the synchro service's list of remote handhelds.
template <class Discovery> Discovery* ProductionLogicFactory::withSynchro(Discovery* discovery) {
    // Each discovery gets a new step, but all steps made in one run are given the same service.
    discovery->setRemoteStep(new SynchroDiscoveryStep(runSynchroService()));
    return discovery;
}

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(const QString& token, LogicEvents& events) {
    return connected(withSynchro(new DiscoveryLogic(token)), events);
}

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(bool selective, const QString& token,
                                                              LogicEvents& events) {
    return connected(withSynchro(new DiscoveryLogic(selective, token)), events);
}

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(const QString& token, const QStringList& selected,
                                                              LogicEvents& events) {
    return connected(withSynchro(new DiscoveryLogic(token, selected)), events);
}

DeviceDiscoveryLogic* ProductionLogicFactory::createDiscovery(const QVector<QString>& wanted, const QString& token,
                                                              const QStringList& selected, LogicEvents& events) {
    return connected(withSynchro(new DiscoveryLogic(wanted, token, selected)), events);
}

CommandLogic* ProductionLogicFactory::createCloseDeviceLogic(const CloseDevice& command, const QList<Record>& records,
                                                             LogicEvents& events) {
    return connected(new CloseDeviceLogic(command, records), events);
}

CommandLogic* ProductionLogicFactory::createCloseSynchroDeviceLogic(const CloseDevice& command,
                                                                    const QList<Record>& records, LogicEvents& events) {
    // The remote variants receive the shared service rather than a new one, while the cabled ones
    // take none.
    return connected(new CloseSynchroDeviceLogic(command, records, runSynchroService()), events);
}

CommandLogic* ProductionLogicFactory::createListDeviceLogic(const ListDevice& command, const QList<Record>& records,
                                                            LogicEvents& events) {
    return connected(new ListDeviceLogic(command, records), events);
}

CommandLogic* ProductionLogicFactory::createListRoundLogic(const ListRound& command, const QList<Record>& records,
                                                           LogicEvents& events) {
    return connected(new ListRoundLogic(command, records), events);
}

CommandLogic* ProductionLogicFactory::createListRoundSynchroLogic(const ListRound& command,
                                                                  const QList<Record>& records, LogicEvents& events) {
    return connected(new ListRoundSynchroLogic(command, records, runSynchroService()), events);
}

CommandLogic* ProductionLogicFactory::createProcessCommandsWithDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                                           const QList<Record>& records,
                                                                           LogicEvents& events) {
    return connected(new ProcessCommandsWithDeviceLogic(batch, records), events);
}

CommandLogic*
ProductionLogicFactory::createProcessCommandsWithSynchroDeviceLogic(const ProcessCommandsWithDevice& batch,
                                                                    const QList<Record>& records, LogicEvents& events) {
    return connected(new ProcessCommandsWithSynchroDeviceLogic(batch, records, runSynchroService()), events);
}

CommandLogic* ProductionLogicFactory::createUpdateDeviceLogic(const UpdateDevice& command, const Record& record,
                                                              bool flag, LogicEvents& events) {
    return connected(new UpdateDeviceLogic(command, record, flag), events);
}

void ProductionLogicFactory::install() {
    // The lambda makes a fresh factory on each call, each with its own m_runService.
    LogicFactory::installDefault([] { return std::make_unique<ProductionLogicFactory>(); });
    // The windows do not read the deployment settings: the tools lock gets its secrets from here.
    DeploymentToolsSecrets::install();
}

void ProductionLogicFactory::setSynchroServiceMaker(SynchroServiceMaker maker) {
    synchroServiceMaker() = std::move(maker);
}

SynchroService* ProductionLogicFactory::makeSynchroService() {
    // A maker that is set decides the service's kind. The raw pointer is handed to a shared_ptr by
    // runSynchroService, which then owns it.
    return synchroServiceMaker() ? synchroServiceMaker()() : new SynchroService();
}

// The service is replaced when none exists, when the current one reports itself detached, or when
// it belongs to another thread. Any other holder of the old shared_ptr keeps that service alive.
std::shared_ptr<SynchroService> ProductionLogicFactory::runSynchroService() {
    // A service lives in the thread that made it: a run in another thread gets its own.
    if (!m_runService || m_runService->isDetached() || m_runService->thread() != QThread::currentThread())
        m_runService = std::shared_ptr<SynchroService>(makeSynchroService());
    return m_runService;
}

// Empty before the first remote need and after runEnded.
QString ProductionLogicFactory::remoteRoadProblem() const {
    // A site without remote handhelds has no configuration, and is told nothing of them.
    return m_runService ? m_runService->roadProblem() : QString();
}

void ProductionLogicFactory::runEnded() {
    // Drops only this factory's share; the next remote Logic makes a fresh service.
    m_runService.reset();
}

void ProductionLogicFactory::stopDebugBridge() {
    // A local AdbService made just to stop the server; nothing is kept.
    AdbService adb;
    adb.stopServer();
}
