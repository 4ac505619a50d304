#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class GetDeviceVersion : public Command {
public:
    GetDeviceVersion() = default;
    // Reads the tokens of one script line.
    explicit GetDeviceVersion(const QStringList& tokens);

    QString device;
    QString file;
};
