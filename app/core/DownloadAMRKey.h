#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class DownloadAMRKey : public Command {
public:
    DownloadAMRKey() = default;
    // Reads the tokens of one script line; `encoding` is left to the builder.
    explicit DownloadAMRKey(const QStringList& tokens);

    QString device;
    QString file;
    int encoding = 0;
};
