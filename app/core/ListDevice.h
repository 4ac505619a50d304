/*
 * A Command that carries a list file name and an encoding number.
 */
#pragma once

#include "Command.h"

#include <QString>

class ListDevice : public Command {
public:
    QString file;
    int encoding = 0;
};
