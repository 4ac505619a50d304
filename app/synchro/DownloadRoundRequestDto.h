#pragma once

#include "SimpleCommand.h"

#include <QList>

// Loads the rounds of a line file onto a remote handheld ("DOWNLOADROUND").
// The codes go out under "roundsCode", the key the hub reads; the reading
// constructor takes them from "roundCode", so a request read back has none.
class DownloadRoundRequestDto : public SimpleCommand {
public:
    DownloadRoundRequestDto(const QString& type, const QString& deviceId, const QString& quarn, int encoding,
                            const QList<QString>& roundCodes);
    explicit DownloadRoundRequestDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }
    QString quarn() const { return m_quarn; }
    void setQuarn(const QString& quarn) { m_quarn = quarn; }
    int encoding() const { return m_encoding; }
    void setEncoding(int encoding) { m_encoding = encoding; }
    QList<QString> roundCodeList() const { return m_roundCodeList; }
    void setRoundCodeList(const QList<QString>& roundCodes) { m_roundCodeList = roundCodes; }

    QByteArray toJson();

private:
    QString m_deviceId;
    QString m_quarn;
    int m_encoding = 0;
    QList<QString> m_roundCodeList;
};
