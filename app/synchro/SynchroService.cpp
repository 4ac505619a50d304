#include "SynchroService.h"

#include "log.h"

#include <QMetaType>
#include <QTimer>

namespace {
using Log = io::log::writer<SynchroService>;
}

SynchroService::SynchroService() : QObject(nullptr) {
    qRegisterMetaType<DeviceWithStatusDto>("DeviceWithStatusDto");
    qRegisterMetaType<QList<DeviceWithStatusDto>>("QList<DeviceWithStatusDto>");
    // Nothing can have connected yet: the outcome is announced from the event
    // loop, and the replied flag lets a caller that asks first go on at once.
    m_replied = true;
    Log::write(io::log::Normal, "Synchro Service: no valid configuration");
    QTimer::singleShot(0, this, [this] { emit noValidConfiguration(); });
}

void SynchroService::disconnect() {}

void SynchroService::generateListDevice(const QString& token, const QStringList& localSerials,
                                        const QStringList& chosenSerials) {
    Q_UNUSED(token)
    Q_UNUSED(localSerials)
    Q_UNUSED(chosenSerials)
    Log::write(io::log::Warn, "No valid configuration: list device request dropped");
}

void SynchroService::generateListDevice(const QString& token, const QStringList& localSerials) {
    generateListDevice(token, localSerials, QStringList());
}

void SynchroService::generateCallDevice(const QString& token, const QStringList& localSerials) {
    generateListDevice(token, localSerials, QStringList());
}
