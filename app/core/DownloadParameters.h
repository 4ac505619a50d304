#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class DownloadParameters : public Command {
public:
    DownloadParameters() = default;
    // Reads the tokens of one script line; `encoding` is left to the builder.
    explicit DownloadParameters(const QStringList& tokens);

    QString device;
    QString file;
    int encoding = 0;
};
