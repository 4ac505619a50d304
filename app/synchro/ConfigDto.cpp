#include "ConfigDto.h"

#include "JsonFields.h"

#include <QJsonDocument>

#include <cmath>

namespace {
// Milliseconds from a JSON number or from a string holding a whole number; 0 otherwise.
qint64 validityMs(const QJsonValue& value) {
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Beyond about 292 million years the count means nothing; keep it within what a date can take.
        if (!std::isfinite(number) || std::fabs(number) > 9.0e15)
            return 0;
        return static_cast<qint64>(number);
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 number = value.toString().toLongLong(&ok, 10);
        return ok && std::llabs(number) <= 9000000000000000LL ? number : 0;
    }
    return 0;
}
} // namespace

ConfigDto::ConfigDto(const QByteArray& json, const QDateTime& readAt)
    : ConfigDto(QJsonDocument::fromJson(json).object(), readAt) {}

ConfigDto::ConfigDto(const QJsonObject& object, const QDateTime& readAt)
    : m_webServiceConfig(JsonFields::object(object, "webService")), m_mqttConfig(JsonFields::object(object, "MQTT")),
      m_clientConfig(JsonFields::object(object, "client")),
      // The whole 64-bit count is added: a validity beyond 24.8 days must not wrap into the past.
      m_validity(readAt.addMSecs(validityMs(object.value("validity")))) {}
