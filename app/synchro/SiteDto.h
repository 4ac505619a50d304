#pragma once

#include <QJsonObject>

// One site of the configured client; its number comes as a decimal string.
class SiteDto {
public:
    SiteDto() = default;
    explicit SiteDto(const QJsonObject& object);

    int idSite() const { return m_idSite; }
    void setIdSite(int idSite) { m_idSite = idSite; }

private:
    int m_idSite = 0;
};
