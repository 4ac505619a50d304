/*
 * Carries the handheld id and the round codes to remove, and moves them into the envelope body
 * only when serialized.
 */
#pragma once

#include "SimpleCommand.h"

#include <QList>

// Removes rounds from a remote handheld ("REMOVEROUND").
class RemoveRoundDto : public SimpleCommand {
public:
    RemoveRoundDto(const QString& type, const QString& deviceId, const QList<QString>& roundCodes);
    explicit RemoveRoundDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    void setDeviceId(const QString& deviceId) { m_deviceId = deviceId; }
    QList<QString> roundCodeList() const { return m_roundCodeList; }
    void setRoundCodeList(const QList<QString>& roundCodes) { m_roundCodeList = roundCodes; }

    // Hides the base's const toJson() and fills m_content first, so it is not const.
    QByteArray toJson();

private:
    QString m_deviceId;
    QList<QString> m_roundCodeList;
};
