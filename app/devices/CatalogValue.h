#pragma once

#include <QJsonValue>
#include <QString>

// The update catalogue is written by hand on the maker's side: a revision may come
// as a number or as a string, a version as a number. Every value is read the way a
// variant conversion reads it, so such answers are understood instead of refused.
namespace CatalogValue {
// A missing key, null, an array or an object give an empty text; a number gives
// its shortest decimal text; true and false give "true" and "false".
QString toText(const QJsonValue& value);
// A string holding a decimal integer gives it, any other string 0; a number is
// rounded to the nearest integer; true gives 1; anything else 0.
int toNumber(const QJsonValue& value);
} // namespace CatalogValue
