#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class DownloadUsers : public Command {
public:
    DownloadUsers() = default;
    // Reads the tokens of one script line; `encoding` is left to the builder.
    explicit DownloadUsers(const QStringList& tokens);

    QString device;
    QString file;
    int encoding = 0;
};
