/*
 * Declares the round upload request: a command naming the handheld, the rounds wanted by code, and
 * an encoding for the line file. Each field has a getter and a setter, and toJson() writes them
 * into the content.
 */
#pragma once

#include "SimpleCommand.h"

#include <QList>

// Asks a remote handheld for rounds as a line file ("UPLOADROUND").
class UploadRoundRequestDto : public SimpleCommand {
public:
    UploadRoundRequestDto(const QString& type, const QString& deviceId, const QList<QString>& roundCodes, int encoding);
    explicit UploadRoundRequestDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }
    QList<QString> roundCodeList() const { return m_roundCodeList; }
    void setRoundCodeList(const QList<QString>& roundCodes) { m_roundCodeList = roundCodes; }
    int encoding() const { return m_encoding; }
    void setEncoding(int encoding) { m_encoding = encoding; }

    // Not const, because it writes the fields into the inherited content before the base
    // serializes it.
    QByteArray toJson();

private:
    QString m_deviceId;
    QList<QString> m_roundCodeList;
    int m_encoding = 0;
};
