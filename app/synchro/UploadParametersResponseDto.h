/*
 * Declares the parameters response: a command that carries a handheld's id and its parameters as
 * line-file text in quarn. It is rebuilt from a received command and written out by toJson().
 */
#pragma once

#include "SimpleCommand.h"

// A remote handheld's parameters, as the text of a line file ("UPLOADPARAMETERSRESPONSE").
class UploadParametersResponseDto : public SimpleCommand {
public:
    UploadParametersResponseDto(const QString& type, const QString& deviceId, const QString& quarn);
    explicit UploadParametersResponseDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }
    QString quarn() const { return m_quarn; }
    void setQuarn(const QString& quarn) { m_quarn = quarn; }

    // Not const, because it writes deviceId and quarn into the inherited content before
    // serializing.
    QByteArray toJson();

private:
    QString m_deviceId;
    QString m_quarn;
};
