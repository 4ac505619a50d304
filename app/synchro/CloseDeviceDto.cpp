/*
 * Builds or reads a CLOSEDEVICE command. toJson() writes the device id into the inherited content
 * just before the base class serialises it.
 */
#include "CloseDeviceDto.h"

#include "JsonFields.h"

CloseDeviceDto::CloseDeviceDto(const QString& type, const QString& deviceId)
    : SimpleCommand(type), m_deviceId(deviceId) {}

CloseDeviceDto::CloseDeviceDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_deviceId(JsonFields::text(m_content, "deviceId")) {}

QByteArray CloseDeviceDto::toJson() {
    m_content.insert("deviceId", m_deviceId);
    return SimpleCommand::toJson();
}
