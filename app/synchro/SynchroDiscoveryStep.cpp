#include "SynchroDiscoveryStep.h"

#include "DeviceWithStatusDto.h"
#include "SynchroService.h"

SynchroDiscoveryStep::SynchroDiscoveryStep(SynchroService* service, QObject* parent)
    : RemoteDiscoveryStep(parent), m_service(service) {
    connect(m_service, &SynchroService::configured, this, &RemoteDiscoveryStep::ready);
    connect(m_service, &SynchroService::noValidConfiguration, this, &RemoteDiscoveryStep::unavailable);
    connect(m_service, &SynchroService::listDeviceReceived, this, [this](const QList<DeviceWithStatusDto>& list) {
        QList<Record> handhelds;
        for (const DeviceWithStatusDto& dto : list) {
            Record record;
            record.serial = dto.getSerial();
            record.status = dto.getStatus();
            handhelds.append(record);
        }
        emit listed(handhelds);
    });
    connect(m_service, &SynchroService::requestTimeout, this, &RemoteDiscoveryStep::lost);
    connect(m_service, &SynchroService::connectionError, this, &RemoteDiscoveryStep::lost);
    connect(m_service, &SynchroService::connectionLost, this, &RemoteDiscoveryStep::lost);
    // The cause is in the process log already: the step only has to end at once.
    connect(m_service, &SynchroService::cannotConnect, this, &RemoteDiscoveryStep::lost);
    connect(m_service, &SynchroService::errorReceived, this, &RemoteDiscoveryStep::failedWith);
}

SynchroDiscoveryStep::~SynchroDiscoveryStep() {
    // The step itself goes later, from the event loop: its service can go at once.
    delete m_service;
}

bool SynchroDiscoveryStep::isReady() const {
    return m_service->hasConfiguration();
}

bool SynchroDiscoveryStep::isUnavailable() const {
    return !m_service->hasConfiguration() && m_service->hasConfigServerReplied();
}

QString SynchroDiscoveryStep::cannotConnectCause() const {
    return m_service->cannotConnectCause();
}

void SynchroDiscoveryStep::listHandhelds(const QString& token, const QStringList& localSerials,
                                         const QStringList& checked, bool selective) {
    if (selective)
        m_service->generateCallDevice(token, localSerials);
    else
        m_service->generateListDevice(token, localSerials, checked);
}

void SynchroDiscoveryStep::close() {
    if (m_service->isConnected())
        m_service->disconnect();
}
