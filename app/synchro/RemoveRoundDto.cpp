/*
 * Builds the "REMOVEROUND" message from a device id and round codes, or reads codes back from a
 * received envelope.
 */
#include "RemoveRoundDto.h"

#include "JsonFields.h"

RemoveRoundDto::RemoveRoundDto(const QString& type, const QString& deviceId, const QList<QString>& roundCodes)
    : SimpleCommand(type), m_deviceId(deviceId), m_roundCodeList(roundCodes) {}

RemoveRoundDto::RemoveRoundDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_roundCodeList(JsonFields::texts(m_content, "roundCode")) {}

// The id and list are written into the body on each call, with the codes under "roundsCode".
QByteArray RemoveRoundDto::toJson() {
    m_content.insert("deviceId", m_deviceId);
    m_content.insert("roundsCode", JsonFields::toArray(m_roundCodeList));
    return SimpleCommand::toJson();
}
