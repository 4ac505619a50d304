/*
 * Reads a client object: its number from a decimal string (0 when absent or malformed) and each
 * site in document order.
 */
#include "ClientConfigDto.h"

#include "JsonFields.h"

ClientConfigDto::ClientConfigDto(const QJsonObject& object) : m_idClient(JsonFields::decimalText(object, "idClient")) {
    const QJsonArray sites = JsonFields::array(object, "sites");
    for (const QJsonValue& site : sites)
        m_sites.append(SiteDto(site.toObject()));
}
