#pragma once

#include "SimpleCommand.h"

// The hub's report that a command failed on a remote handheld ("ERROR"). The
// error word is kept exactly as received.
class ErrorDto : public SimpleCommand {
public:
    ErrorDto(const QString& type, const QString& deviceId, const QString& errorType);
    explicit ErrorDto(const SimpleCommand& command);

    QString deviceId() const { return m_deviceId; }
    QString errorType() const { return m_errorType; }

private:
    QString m_deviceId;
    QString m_errorType;
};
