#pragma once

#include "SiteDto.h"

#include <QJsonObject>
#include <QList>

// The "client" part of the synchro configuration: the client's number (a decimal
// string in the document) and its sites, in document order.
class ClientConfigDto {
public:
    ClientConfigDto() = default;
    explicit ClientConfigDto(const QJsonObject& object);

    int idClient() const { return m_idClient; }
    void setClientId(int idClient) { m_idClient = idClient; }
    QList<SiteDto> listSites() const { return m_sites; }
    void setListSites(const QList<SiteDto>& sites) { m_sites = sites; }

private:
    int m_idClient = 0;
    QList<SiteDto> m_sites;
};
