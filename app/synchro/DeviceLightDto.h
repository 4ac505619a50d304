#pragma once

#include "SimpleCommand.h"

// A bare request about one remote handheld, under a word that the caller gives.
class DeviceLightDto : public SimpleCommand {
public:
    DeviceLightDto(const QString& type, const QString& deviceId);
    explicit DeviceLightDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }

    QByteArray toJson();

private:
    QString m_deviceId;
};
