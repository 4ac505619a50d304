#pragma once

#include "DriverDto.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// One version of the handheld application in the update catalogue.
class VersionDto {
public:
    VersionDto() = default;
    explicit VersionDto(const QJsonObject& object);

    // `version`, "." and `revision`: the key by which the catalogue names it.
    QString key() const;

    QString version;
    QString name;
    int major = 0;
    int minor = 0;
    int revision = 0;
    QString filepath; // the package, below the file root URL
    QList<DriverDto> drivers;
};
