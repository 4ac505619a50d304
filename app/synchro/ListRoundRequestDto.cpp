/*
 * Carries the device id of a LISTROUND request. It writes the id into the content only when toJson
 * runs, and reads it back from a received command.
 */
#include "ListRoundRequestDto.h"

#include "JsonFields.h"

ListRoundRequestDto::ListRoundRequestDto(const QString& type, const QString& deviceId)
    : SimpleCommand(type), m_deviceId(deviceId) {}

ListRoundRequestDto::ListRoundRequestDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_deviceId(JsonFields::text(m_content, "deviceId")) {}

QByteArray ListRoundRequestDto::toJson() {
    m_content.insert("deviceId", m_deviceId);
    return SimpleCommand::toJson();
}
