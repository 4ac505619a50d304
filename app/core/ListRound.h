#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class ListRound : public Command {
public:
    ListRound() = default;
    // Reads the tokens of one script line; `encoding` is left to the builder.
    explicit ListRound(const QStringList& tokens);

    QString device;
    QString file;
    bool interactive = false;
    int encoding = 0;
};
