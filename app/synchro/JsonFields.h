#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// How every synchro message and the configuration document read their members:
// reading never fails, a missing or mistyped member gives an empty text, an
// empty list or 0.
namespace JsonFields {

// A JSON string gives its text; anything else an empty text.
QString text(const QJsonObject& object, const QString& key);
// A whole JSON number within the signed 32-bit range; anything else 0.
int integer(const QJsonObject& object, const QString& key);
// A whole number within the signed 32-bit range, for a value already taken out.
int integer(const QJsonValue& value);
// A JSON string holding a base-10 integer within the signed 32-bit range; anything else 0.
int decimalText(const QJsonObject& object, const QString& key);
// A JSON array gives one text per element (non-strings give empty texts); anything else an empty list.
QList<QString> texts(const QJsonObject& object, const QString& key);
// A JSON array, or an empty one for any other type.
QJsonArray array(const QJsonObject& object, const QString& key);
// A JSON object, or an empty one for any other type.
QJsonObject object(const QJsonObject& object, const QString& key);

QJsonArray toArray(const QList<QString>& texts);

} // namespace JsonFields
