/*
 * Declares the round upload response: the id of the handheld that unloaded the rounds, their
 * content as line-file text in quarn, and which rounds they were by code. It is rebuilt from a
 * received command and written out by toJson().
 */
#pragma once

#include "SimpleCommand.h"

#include <QList>

// The rounds a remote handheld unloaded, as the text of a line file ("UPLOADROUNDRESPONSE").
class UploadRoundResponseDto : public SimpleCommand {
public:
    UploadRoundResponseDto(const QString& type, const QString& deviceId, const QString& quarn,
                           const QList<QString>& roundCodes);
    explicit UploadRoundResponseDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }
    QString quarn() const { return m_quarn; }
    void setQuarn(const QString& quarn) { m_quarn = quarn; }
    QList<QString> roundCodeList() const { return m_roundCodeList; }
    void setRoundCodeList(const QList<QString>& roundCodes) { m_roundCodeList = roundCodes; }

    // Not const, because it writes the three fields into the inherited content before the base
    // serializes it.
    QByteArray toJson();

private:
    QString m_deviceId;
    QString m_quarn;
    QList<QString> m_roundCodeList;
};
