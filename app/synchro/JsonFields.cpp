/*
 * Implements the lenient member readers shared by the synchro messages, each giving an empty text,
 * empty list or 0 instead of failing, plus toArray() for writing text lists back as JSON.
 */
#include "JsonFields.h"

#include <cmath>
#include <limits>

namespace JsonFields {

QString text(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

int integer(const QJsonValue& value) {
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // 2.5 gives 0, as do NaN and infinities.
    if (!std::isfinite(number) || std::floor(number) != number)
        return 0;
    // 3e9 gives 0 rather than a wrapped value; the comparison is made in double, where both int
    // limits are exact.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        return 0;
    return static_cast<int>(number);
}

int integer(const QJsonObject& object, const QString& key) {
    return integer(object.value(key));
}

int decimalText(const QJsonObject& object, const QString& key) {
    bool ok = false;
    // The value must be a JSON string: "42" gives 42, while the number 42, "4.2" and "99999999999"
    // each give 0.
    const int number = text(object, key).toInt(&ok, 10);
    return ok ? number : 0;
}

QList<QString> texts(const QJsonObject& object, const QString& key) {
    QList<QString> result;
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return result;
    const QJsonArray elements = value.toArray();
    for (const QJsonValue& element : elements)
        result.append(element.isString() ? element.toString() : QString());
    return result;
}

QJsonArray array(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isArray() ? value.toArray() : QJsonArray();
}

QJsonObject object(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isObject() ? value.toObject() : QJsonObject();
}

QJsonArray toArray(const QList<QString>& texts) {
    QJsonArray result;
    for (const QString& text : texts)
        result.append(text);
    return result;
}

} // namespace JsonFields
