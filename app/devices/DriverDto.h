#pragma once

#include "ExtraDto.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// One driver library that comes with a version of the handheld application.
class DriverDto {
public:
    DriverDto() = default;
    explicit DriverDto(const QJsonObject& object);

    QString name;
    QString filepath; // below the file root URL
    QList<ExtraDto> extras;
};
