/*
 * Builds a round upload request from a device, its round codes and an encoding, or rebuilds one
 * from a received command, and serializes it through the command content.
 */
#include "UploadRoundRequestDto.h"

#include "JsonFields.h"

UploadRoundRequestDto::UploadRoundRequestDto(const QString& type, const QString& deviceId,
                                             const QList<QString>& roundCodes, int encoding)
    : SimpleCommand(type), m_deviceId(deviceId), m_roundCodeList(roundCodes), m_encoding(encoding) {}

// The base is constructed before the members, so the round codes are read from content that is
// already in place.
UploadRoundRequestDto::UploadRoundRequestDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_roundCodeList(JsonFields::texts(m_content, "roundCode")) {}

// The codes go in as one JSON array, next to the device and the encoding.
QByteArray UploadRoundRequestDto::toJson() {
    m_content.insert("deviceId", m_deviceId);
    m_content.insert("roundsCode", JsonFields::toArray(m_roundCodeList));
    m_content.insert("encoding", m_encoding);
    return SimpleCommand::toJson();
}
