/*
 * Builds or reads a round-load request. toJson() writes the device id, quarn, encoding and codes
 * into the content, replacing any members of the same names. The reading constructor takes only
 * quarn and codes, so a request read back has an empty device id and encoding 0.
 */
#include "DownloadRoundRequestDto.h"

#include "JsonFields.h"

DownloadRoundRequestDto::DownloadRoundRequestDto(const QString& type, const QString& deviceId, const QString& quarn,
                                                 int encoding, const QList<QString>& roundCodes)
    : SimpleCommand(type), m_deviceId(deviceId), m_quarn(quarn), m_encoding(encoding), m_roundCodeList(roundCodes) {}

DownloadRoundRequestDto::DownloadRoundRequestDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_quarn(JsonFields::text(m_content, "quarn")),
      m_roundCodeList(JsonFields::texts(m_content, "roundCode")) {}

QByteArray DownloadRoundRequestDto::toJson() {
    m_content.insert("deviceId", m_deviceId);
    m_content.insert("quarn", m_quarn);
    m_content.insert("encoding", m_encoding);
    // Codes go out as a JSON array of strings, in list order.
    m_content.insert("roundsCode", JsonFields::toArray(m_roundCodeList));
    return SimpleCommand::toJson();
}
