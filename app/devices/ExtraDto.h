#pragma once

#include <QString>

// A further file that comes with a driver (a configuration or firmware file).
class ExtraDto {
public:
    QString name;
    QString filepath; // below the file root URL
};
