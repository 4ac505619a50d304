#pragma once

#include <QVector>

class Command;

// Gathers the commands that name a handheld into one batch per handheld, where
// the group's last command stood, headed by the removal of the demo rounds. A
// group that removes a real round is followed by the handheld's application
// update. Commands without a handheld key keep their places.
class CommandBatcher {
public:
    static void groupPerHandheld(QVector<Command*>& commands);
};
