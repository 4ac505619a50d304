#pragma once

#include "RemoteDiscoveryStep.h"

#include <memory>

class SynchroService;

// The discovery's remote step over the synchro service: the hub's list of remote
// handhelds. A service of its own is closed with the step; a service shared with
// the run's remote Logics stays connected for them and is let go once the
// discovery ends.
class SynchroDiscoveryStep : public RemoteDiscoveryStep {
    Q_OBJECT
public:
    // Owns `service`.
    explicit SynchroDiscoveryStep(SynchroService* service, QObject* parent = nullptr);
    explicit SynchroDiscoveryStep(std::shared_ptr<SynchroService> service, QObject* parent = nullptr);
    ~SynchroDiscoveryStep() override;

    bool isReady() const override;
    bool isUnavailable() const override;
    QString cannotConnectCause() const override;
    void listHandhelds(const QString& token, const QStringList& localSerials, const QStringList& checked,
                       bool selective) override;
    void close() override;

    // Null once a shared service was let go.
    SynchroService* service() const { return m_service.get(); }

private:
    std::shared_ptr<SynchroService> m_service;
};
