#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class DownloadMessage : public Command {
public:
    DownloadMessage() = default;
    // Reads the tokens of one script line; `encoding` is left to the builder.
    explicit DownloadMessage(const QStringList& tokens);

    QString device;
    QString file;
    int encoding = 0;
};
