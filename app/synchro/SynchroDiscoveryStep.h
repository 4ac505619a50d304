#pragma once

#include "RemoteDiscoveryStep.h"

class SynchroService;

// The discovery's remote step over the synchro service: the hub's list of remote
// handhelds. Owns its service.
class SynchroDiscoveryStep : public RemoteDiscoveryStep {
    Q_OBJECT
public:
    explicit SynchroDiscoveryStep(SynchroService* service, QObject* parent = nullptr);
    ~SynchroDiscoveryStep() override;

    bool isReady() const override;
    bool isUnavailable() const override;
    QString cannotConnectCause() const override;
    void listHandhelds(const QString& token, const QStringList& localSerials, const QStringList& checked,
                       bool selective) override;
    void close() override;

    SynchroService* service() const { return m_service; }

private:
    SynchroService* m_service;
};
