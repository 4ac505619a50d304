/*
 * Builds a parameters response from its own fields or from a received command, and serializes it
 * through the inherited command content.
 */
#include "UploadParametersResponseDto.h"

#include "JsonFields.h"

UploadParametersResponseDto::UploadParametersResponseDto(const QString& type, const QString& deviceId,
                                                         const QString& quarn)
    : SimpleCommand(type), m_deviceId(deviceId), m_quarn(quarn) {}

// The base is constructed first, so the quarn text is read from content that is already copied in.
UploadParametersResponseDto::UploadParametersResponseDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_quarn(JsonFields::text(m_content, "quarn")) {}

QByteArray UploadParametersResponseDto::toJson() {
    m_content.insert("deviceId", m_deviceId);
    m_content.insert("quarn", m_quarn);
    return SimpleCommand::toJson();
}
