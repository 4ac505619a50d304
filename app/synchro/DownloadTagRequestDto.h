#pragma once

#include "SimpleCommand.h"

// Loads a line file of marks, messages, radio keys or parameters onto a remote
// handheld; the word says which ("DOWNLOADMARK", "DOWNLOADMESSAGE",
// "DOWNLOADAMRKEY", "DOWNLOADPARAMETERS").
class DownloadTagRequestDto : public SimpleCommand {
public:
    DownloadTagRequestDto(const QString& type, const QString& deviceId, const QString& quarn, int encoding);
    explicit DownloadTagRequestDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }
    QString quarn() const { return m_quarn; }
    void setQuarn(const QString& quarn) { m_quarn = quarn; }
    int encoding() const { return m_encoding; }
    void setEncoding(int encoding) { m_encoding = encoding; }

    QByteArray toJson();

private:
    QString m_deviceId;
    QString m_quarn;
    int m_encoding = 0;
};
