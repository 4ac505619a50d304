#pragma once

#include "ClientConfigDto.h"
#include "MqttConfigDto.h"
#include "WebServiceDTO.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>

// The synchro configuration, as the maker's server hands it out and as
// "synchro_settings.ini" caches it (JSON, despite the name). The document
// carries a validity duration; the expiry moment is fixed when it is read.
class ConfigDto {
public:
    // Nothing read yet: empty parts and a null validity.
    ConfigDto() = default;
    // Parse errors give every part empty and the validity at the moment of reading.
    explicit ConfigDto(const QByteArray& json, const QDateTime& readAt = QDateTime::currentDateTime());
    explicit ConfigDto(const QJsonObject& object, const QDateTime& readAt = QDateTime::currentDateTime());

    WebServiceDTO webServiceConfig() const { return m_webServiceConfig; }
    MqttConfigDto mqttConfig() const { return m_mqttConfig; }
    ClientConfigDto clientConfig() const { return m_clientConfig; }
    QDateTime validity() const { return m_validity; }

private:
    WebServiceDTO m_webServiceConfig;
    MqttConfigDto m_mqttConfig;
    ClientConfigDto m_clientConfig;
    QDateTime m_validity;
};
