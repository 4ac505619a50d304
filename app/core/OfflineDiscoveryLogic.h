#pragma once

#include "DeviceDiscoveryLogic.h"

#include <QObject>

// The discovery used while this build cannot reach handhelds yet: it finds none,
// says so in the process log and reports an empty list the usual way.
class OfflineDiscoveryLogic : public QObject, public DeviceDiscoveryLogic {
    Q_OBJECT

public:
    explicit OfflineDiscoveryLogic(QObject* parent = nullptr);

    QObject* logicObject() override { return this; }
    void run() override;
    QList<Record> devices() const override { return m_devices; }

signals:
    void sendDevices(QList<Record> devices);
    void finished();

private slots:
    void report();

private:
    QList<Record> m_devices;
};
