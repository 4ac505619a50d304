#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class DownloadRound : public Command {
public:
    DownloadRound() = default;
    // Reads the tokens of one script line; `encoding` is left to the builder.
    explicit DownloadRound(const QStringList& tokens);

    QString device;
    QString file;
    QString round;
    QStringList rounds;
    int encoding = 0;
};
