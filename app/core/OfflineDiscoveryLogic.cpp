#include "OfflineDiscoveryLogic.h"

#include "log.h"

OfflineDiscoveryLogic::OfflineDiscoveryLogic(QObject* parent) : QObject(parent) {}

void OfflineDiscoveryLogic::run() {
    io::log::writer<OfflineDiscoveryLogic>::write(io::log::Warn,
                                                  "Cannot search for handhelds yet: no handheld will be found");
    // Report from the event loop, as a real discovery does, so run() returns first.
    QMetaObject::invokeMethod(this, "report", Qt::QueuedConnection);
}

void OfflineDiscoveryLogic::report() {
    emit sendDevices(m_devices);
    emit finished();
}
