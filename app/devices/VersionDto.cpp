/*
 * Reads one catalogue version from its JSON object, every scalar through CatalogValue, together
 * with its drivers, and builds the text key the catalogue maps it by.
 */
#include "VersionDto.h"

#include "CatalogValue.h"

#include <QJsonArray>

VersionDto::VersionDto(const QJsonObject& object)
    : version(CatalogValue::toText(object.value("version"))), name(CatalogValue::toText(object.value("name"))),
      major(CatalogValue::toNumber(object.value("major"))), minor(CatalogValue::toNumber(object.value("minor"))),
      revision(CatalogValue::toNumber(object.value("revision"))),
      filepath(CatalogValue::toText(object.value("filepath"))) {
    const QJsonValue list = object.value("drivers");
    // Without a "drivers" array the driver list stays empty.
    if (!list.isArray())
        return;
    for (const QJsonValue& element : list.toArray())
        drivers.append(DriverDto(element.toObject()));
}

QString VersionDto::key() const {
    // For version "2.1" and revision 3 the key is "2.1.3".
    return version + QLatin1Char('.') + QString::number(revision);
}
