#pragma once

#include "SimpleCommand.h"

#include <QList>

// The hub's answer to a load ("DOWNLOADROUNDRESPONSE"); the service recognises it by its word alone.
class DownloadRoundResponseDto : public SimpleCommand {
public:
    DownloadRoundResponseDto(const QString& type, const QString& deviceId, const QList<QString>& roundCodes);
    explicit DownloadRoundResponseDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }
    QList<QString> roundCodeList() const { return m_roundCodeList; }
    void setRoundCodeList(const QList<QString>& roundCodes) { m_roundCodeList = roundCodes; }

    QByteArray toJson();

private:
    QString m_deviceId;
    QList<QString> m_roundCodeList;
};
