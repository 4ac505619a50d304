/*
 * Converts hand-written catalogue JSON values to text or to integers, giving empty text or zero
 * wherever a value's type carries nothing usable.
 */
#include "CatalogValue.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace CatalogValue {

QString toText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        // The shortest form uses the fewest digits that read back as the same double, so 2.0 gives
        // "2" and 0.1 gives "0.1".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

int toNumber(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String: {
        bool ok = false;
        // A decimal such as "12.5" fails the integer parse and gives 0, not 12.
        const int number = value.toString().toInt(&ok, 10);
        return ok ? number : 0;
    }
    case QJsonValue::Double: {
        // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3; the negated range test below
        // also gives 0 for NaN, which fails both comparisons.
        const double rounded = std::round(value.toDouble());
        // Out of range is no revision anyone writes; it must not be undefined behaviour either.
        if (!(rounded >= std::numeric_limits<int>::min() && rounded <= std::numeric_limits<int>::max()))
            return 0;
        return static_cast<int>(rounded);
    }
    case QJsonValue::Bool:
        return value.toBool() ? 1 : 0;
    default:
        return 0;
    }
}

} // namespace CatalogValue
