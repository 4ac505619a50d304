/*
 * Turns a parameters request into the hub's JSON, or rebuilds one from a command that was
 * received.
 */
#include "UploadParametersRequestDto.h"

#include "JsonFields.h"

UploadParametersRequestDto::UploadParametersRequestDto(const QString& type, const QString& deviceId, int encoding)
    : SimpleCommand(type), m_deviceId(deviceId), m_encoding(encoding) {}

// SimpleCommand is constructed before the members, so m_content already holds the received content
// when deviceId is read from it.
UploadParametersRequestDto::UploadParametersRequestDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_deviceId(JsonFields::text(m_content, "deviceId")) {}

QByteArray UploadParametersRequestDto::toJson() {
    m_content.insert("deviceId", m_deviceId);
    m_content.insert("encoding", m_encoding);
    return SimpleCommand::toJson();
}
