#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class DownloadMark : public Command {
public:
    DownloadMark() = default;
    // Reads the tokens of one script line; `encoding` is left to the builder.
    explicit DownloadMark(const QStringList& tokens);

    QString device;
    QString file;
    int encoding = 0;
};
