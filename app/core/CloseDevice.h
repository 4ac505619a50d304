/*
 * A Command whose `device` holds the handheld key to close, or ALL_DEVICES.
 */
#pragma once

#include "Command.h"

#include <QString>

class CloseDevice : public Command {
public:
    QString device;
};
