/*
 * Builds or reads a one-device request under a caller-given word. toJson() writes the device id
 * into the content before the base class serialises it.
 */
#include "DeviceLightDto.h"

#include "JsonFields.h"

DeviceLightDto::DeviceLightDto(const QString& type, const QString& deviceId)
    : SimpleCommand(type), m_deviceId(deviceId) {}

DeviceLightDto::DeviceLightDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_deviceId(JsonFields::text(m_content, "deviceId")) {}

QByteArray DeviceLightDto::toJson() {
    m_content.insert("deviceId", m_deviceId);
    return SimpleCommand::toJson();
}
