#pragma once

#include <QJsonObject>
#include <QString>

// The "webService" part of the synchro configuration: held, used by nothing.
class WebServiceDTO {
public:
    WebServiceDTO() = default;
    explicit WebServiceDTO(const QJsonObject& object);

    QString url() const { return m_url; }
    void setUrl(const QString& url) { m_url = url; }

private:
    QString m_url;
};
