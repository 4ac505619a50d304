#pragma once

#include "VersionDto.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// The maker's answer to the update catalogue request: the version the handheld
// should run (empty when it is up to date) and the versions the answer describes.
class VersionCatalogDto {
public:
    VersionCatalogDto() = default;
    // A body that is not a JSON object reads as a catalogue naming no version.
    explicit VersionCatalogDto(const QByteArray& json);

    QString lastversion;
    // By version key; a later entry with the same key replaces an earlier one.
    QMap<QString, VersionDto> versions;
};
