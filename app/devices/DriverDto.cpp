/*
 * Builds one driver from a JSON catalog object: its name and file path, then one extra for each
 * element of its "extras" array, read the same way.
 */
#include "DriverDto.h"

#include "CatalogValue.h"

#include <QJsonArray>

DriverDto::DriverDto(const QJsonObject& object)
    : name(CatalogValue::toText(object.value("name"))), filepath(CatalogValue::toText(object.value("filepath"))) {
    const QJsonValue list = object.value("extras");
    // A missing "extras" value, or one that is not an array, leaves the list empty. An element
    // that is not an object still adds an extra, built from an empty object.
    if (!list.isArray())
        return;
    for (const QJsonValue& element : list.toArray()) {
        const QJsonObject fields = element.toObject();
        ExtraDto extra;
        extra.name = CatalogValue::toText(fields.value("name"));
        extra.filepath = CatalogValue::toText(fields.value("filepath"));
        extras.append(extra);
    }
}
