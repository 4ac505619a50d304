#pragma once

#include "LogicFactory.h"

#include <functional>
#include <memory>

class SynchroService;

// The factory of the program: the discovery and every Logic, for cabled, listed
// and remote handhelds alike.
class ProductionLogicFactory : public LogicFactory {
public:
    // Makes this factory the one every new processor starts with, and hands the
    // windows what they take from the deployment settings.
    static void install();

    // The synchro service of a run comes from here; tests hand in a service of their own.
    using SynchroServiceMaker = std::function<SynchroService*()>;
    static void setSynchroServiceMaker(SynchroServiceMaker maker);
    static SynchroService* makeSynchroService();

    // The one synchro service the discovery and the remote Logics of a run share, so
    // that a run reads the key store and connects to the broker once. It is made in
    // the run's thread when first asked for; one that lost its broker for good (each
    // Logic that used it failed) is followed by a new one for the next Logic. The
    // factory lets it go at the run's end; the last Logic holding it releases it.
    std::shared_ptr<SynchroService> runSynchroService();
    void runEnded() override;
    QString remoteRoadProblem() const override;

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

    void stopDebugBridge() override;

private:
    template <class Discovery> Discovery* withSynchro(Discovery* discovery);

    std::shared_ptr<SynchroService> m_runService;
};
