/*
 * Declares a SimpleCommand that adds one device id, read from the content's "deviceId" string,
 * which is empty when it is missing or not a string.
 */
#pragma once

#include "SimpleCommand.h"

// Ends the communication of one remote handheld ("CLOSEDEVICE").
class CloseDeviceDto : public SimpleCommand {
public:
    CloseDeviceDto(const QString& type, const QString& deviceId);
    explicit CloseDeviceDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }

    QByteArray toJson();

private:
    QString m_deviceId;
};
