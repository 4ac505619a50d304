#include "SynchroDiscoveryStep.h"

#include "DeviceWithStatusDto.h"
#include "SynchroService.h"

SynchroDiscoveryStep::SynchroDiscoveryStep(SynchroService* service, QObject* parent)
    : SynchroDiscoveryStep(std::shared_ptr<SynchroService>(service), parent) {}

SynchroDiscoveryStep::SynchroDiscoveryStep(std::shared_ptr<SynchroService> service, QObject* parent)
    : RemoteDiscoveryStep(parent), m_service(std::move(service)) {
    connect(m_service.get(), &SynchroService::configured, this, &RemoteDiscoveryStep::ready);
    connect(m_service.get(), &SynchroService::noValidConfiguration, this, &RemoteDiscoveryStep::unavailable);
    connect(m_service.get(), &SynchroService::listDeviceReceived, this, [this](const QList<DeviceWithStatusDto>& list) {
        QList<Record> handhelds;
        for (const DeviceWithStatusDto& dto : list) {
            Record record;
            record.serial = dto.getSerial();
            record.status = dto.getStatus();
            handhelds.append(record);
        }
        emit listed(handhelds);
    });
    connect(m_service.get(), &SynchroService::requestTimeout, this, &RemoteDiscoveryStep::lost);
    connect(m_service.get(), &SynchroService::connectionError, this, &RemoteDiscoveryStep::lost);
    connect(m_service.get(), &SynchroService::connectionLost, this, &RemoteDiscoveryStep::lost);
    // The cause is in the process log already: the step only has to end at once.
    connect(m_service.get(), &SynchroService::cannotConnect, this, &RemoteDiscoveryStep::lost);
    connect(m_service.get(), &SynchroService::errorReceived, this, &RemoteDiscoveryStep::failedWith);
}

// The step itself goes later, from the event loop: a service of its own can go at once.
SynchroDiscoveryStep::~SynchroDiscoveryStep() = default;

bool SynchroDiscoveryStep::isReady() const {
    return m_service && m_service->hasConfiguration();
}

bool SynchroDiscoveryStep::isUnavailable() const {
    return !m_service || (!m_service->hasConfiguration() && m_service->hasConfigServerReplied());
}

QString SynchroDiscoveryStep::cannotConnectCause() const {
    return m_service ? m_service->cannotConnectCause() : QString();
}

void SynchroDiscoveryStep::listHandhelds(const QString& token, const QStringList& localSerials,
                                         const QStringList& checked, bool selective) {
    if (!m_service)
        return;
    if (selective)
        m_service->generateCallDevice(token, localSerials);
    else
        m_service->generateListDevice(token, localSerials, checked);
}

void SynchroDiscoveryStep::close() {
    if (!m_service)
        return;
    if (m_service.use_count() == 1) {
        if (m_service->isConnected())
            m_service->disconnect();
        return;
    }
    // The run's Logics go on over this connection: the ended discovery hears no more of it, and lets it go
    // here, in the run's thread, so that its end is never the service's end in another thread.
    QObject::disconnect(m_service.get(), nullptr, this, nullptr);
    m_service.reset();
}
