/*
 * Builds the broker's URL, login and password from the configuration object, the password as local
 * 8-bit bytes.
 */
#include "MqttConfigDto.h"

#include "JsonFields.h"

MqttConfigDto::MqttConfigDto(const QJsonObject& object)
    : m_url(JsonFields::text(object, "url")), m_login(JsonFields::text(object, "login")),
      m_password(JsonFields::text(object, "password").toLocal8Bit()) {}
