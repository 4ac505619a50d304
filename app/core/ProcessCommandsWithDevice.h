#pragma once

#include "Command.h"

#include <QList>
#include <QString>

// The batch of one handheld, in order of execution, headed by the removal of its
// demonstration rounds. The list does not own the commands: copies share them,
// and destroying the batch leaves them alive.
class ProcessCommandsWithDevice : public Command {
public:
    QString device;
    QList<Command*> commands;
};
