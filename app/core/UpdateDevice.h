/*
 * A Command carrying a device string and an interactive flag, false unless set.
 */
#pragma once

#include "Command.h"

#include <QString>

class UpdateDevice : public Command {
public:
    QString device;
    bool interactive = false;
};
