#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class RemoveRound : public Command {
public:
    RemoveRound() = default;
    // Reads the tokens of one script line.
    explicit RemoveRound(const QStringList& tokens);

    QString device;
    QString round;
    QStringList rounds;
};
