#pragma once

#include "SimpleCommand.h"

// Asks a remote handheld for the rounds it holds ("LISTROUND").
class ListRoundRequestDto : public SimpleCommand {
public:
    ListRoundRequestDto(const QString& type, const QString& deviceId);
    explicit ListRoundRequestDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }

    QByteArray toJson();

private:
    QString m_deviceId;
};
