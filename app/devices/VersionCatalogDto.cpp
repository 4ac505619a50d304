/*
 * Turns the catalogue's JSON body into the version to run and a map of the listed versions, each
 * stored under its VersionDto::key().
 */
#include "VersionCatalogDto.h"

#include "CatalogValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

VersionCatalogDto::VersionCatalogDto(const QByteArray& json) {
    const QJsonObject document = QJsonDocument::fromJson(json).object();
    lastversion = CatalogValue::toText(document.value("lastversion"));
    // A missing or non-array "versions" leaves the map empty, while lastversion is kept either
    // way.
    const QJsonValue list = document.value("versions");
    if (!list.isArray())
        return;
    for (const QJsonValue& element : list.toArray()) {
        const VersionDto version(element.toObject());
        versions.insert(version.key(), version);
    }
}
