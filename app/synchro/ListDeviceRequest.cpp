/*
 * Builds the LISTDEVICE request body from typed fields and reads a received command back into some
 * of them. The fields reach the JSON content only when toJson runs, just before the base class
 * serialises it.
 */
#include "ListDeviceRequest.h"

#include "JsonFields.h"

#include <utility>

ListDeviceRequest::ListDeviceRequest(const QString& type, int idClient, int idSite, const QString& teslUcid,
                                     QString token, QStringList localDevices, bool launchCom,
                                     const QString& teslVersion, QStringList selectedDevices)
    : SimpleCommand(type), m_idClient(idClient), m_idSite(idSite), m_teslUcid(teslUcid), m_token(std::move(token)),
      m_localDevices(std::move(localDevices)), m_launchCom(launchCom), m_teslVersion(teslVersion),
      m_selectedDevices(std::move(selectedDevices)) {}

// Reads back only the client, site and UCID. The token, both device lists, the version and
// launchCom keep their defaults: empty, or false.
ListDeviceRequest::ListDeviceRequest(const SimpleCommand& command)
    : SimpleCommand(command.type(), command.content()), m_idClient(JsonFields::integer(m_content, "idClient")),
      m_idSite(JsonFields::integer(m_content, "idSite")), m_teslUcid(JsonFields::text(m_content, "teslUcid")) {}

// Copies every field into m_content and then lets the base serialise it. QJsonObject::insert
// replaces keys that are already present, so calling this twice gives the same body.
QByteArray ListDeviceRequest::toJson() {
    m_content.insert("idClient", m_idClient);
    m_content.insert("idSite", m_idSite);
    m_content.insert("teslUcid", m_teslUcid);
    m_content.insert("token", m_token);
    m_content.insert("localDevices", JsonFields::toArray(m_localDevices));
    m_content.insert("launchCom", m_launchCom);
    m_content.insert("teslVersion", m_teslVersion);
    m_content.insert("selectedDevices", JsonFields::toArray(m_selectedDevices));
    return SimpleCommand::toJson();
}
