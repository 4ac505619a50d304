#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class UploadRound : public Command {
public:
    UploadRound() = default;
    // Reads the tokens of one script line; `encoding` is left to the builder.
    explicit UploadRound(const QStringList& tokens);

    QString device;
    QString file;
    QString round;
    QStringList rounds;
    int encoding = 0;
};
