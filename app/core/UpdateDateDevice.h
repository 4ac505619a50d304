/*
 * A Command whose only data of its own is a device string.
 */
#pragma once

#include "Command.h"

#include <QString>

class UpdateDateDevice : public Command {
public:
    QString device;
};
