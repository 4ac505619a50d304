/*
 * Builds the response of a round upload, made of a device, the line-file text and the round codes,
 * from its fields or from a received command, and serializes it through the command content.
 */
#include "UploadRoundResponseDto.h"

#include "JsonFields.h"

UploadRoundResponseDto::UploadRoundResponseDto(const QString& type, const QString& deviceId, const QString& quarn,
                                               const QList<QString>& roundCodes)
    : SimpleCommand(type), m_deviceId(deviceId), m_quarn(quarn), m_roundCodeList(roundCodes) {}

// The base is constructed first, so quarn and the codes are read from content that is already
// copied in.
UploadRoundResponseDto::UploadRoundResponseDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_quarn(JsonFields::text(m_content, "quarn")),
      m_roundCodeList(JsonFields::texts(m_content, "roundCode")) {}

// The codes are written as one JSON array, next to the device and the text.
QByteArray UploadRoundResponseDto::toJson() {
    m_content.insert("deviceId", m_deviceId);
    m_content.insert("quarn", m_quarn);
    m_content.insert("rounds", JsonFields::toArray(m_roundCodeList));
    return SimpleCommand::toJson();
}
