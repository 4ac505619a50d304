#pragma once

#include "Command.h"

#include <QString>
#include <QStringList>

class UploadParameters : public Command {
public:
    UploadParameters() = default;
    // Reads the tokens of one script line; `encoding` is left to the builder.
    explicit UploadParameters(const QStringList& tokens);

    QString device;
    QString file;
    int encoding = 0;
};
