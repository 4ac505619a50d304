/*
 * Builds or reads a tag-load request. toJson() writes the device id, quarn and encoding into the
 * content before serialising. Reading keeps only quarn, so the device id is empty and the encoding
 * is 0.
 */
#include "DownloadTagRequestDto.h"

#include "JsonFields.h"

DownloadTagRequestDto::DownloadTagRequestDto(const QString& type, const QString& deviceId, const QString& quarn,
                                             int encoding)
    : SimpleCommand(type), m_deviceId(deviceId), m_quarn(quarn), m_encoding(encoding) {}

DownloadTagRequestDto::DownloadTagRequestDto(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_quarn(JsonFields::text(m_content, "quarn")) {}

QByteArray DownloadTagRequestDto::toJson() {
    m_content.insert("deviceId", m_deviceId);
    m_content.insert("quarn", m_quarn);
    m_content.insert("encoding", m_encoding);
    return SimpleCommand::toJson();
}
