#pragma once

#include "SimpleCommand.h"

// Asks a remote handheld for its parameters as a line file ("UPLOADPARAMETERS").
class UploadParametersRequestDto : public SimpleCommand {
public:
    UploadParametersRequestDto(const QString& type, const QString& deviceId, int encoding);
    explicit UploadParametersRequestDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }
    int encoding() const { return m_encoding; }
    void setEncoding(int encoding) { m_encoding = encoding; }

    QByteArray toJson();

private:
    QString m_deviceId;
    int m_encoding = 0;
};
