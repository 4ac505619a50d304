#pragma once

#include "SimpleCommand.h"

// One round of a remote handheld's round list. It never travels alone: it rides
// in the "rounds" array of the list reply, so its envelope stays empty.
class RoundDataDto : public SimpleCommand {
public:
    // The update is kept as a signed 32-bit number of seconds since 1970.
    RoundDataDto(QString roundCode, QString roundName, long update);

    QString roundCode() const { return m_roundCode; }
    QString roundName() const { return m_roundName; }
    int update() const { return m_update; }

private:
    QString m_roundCode;
    QString m_roundName;
    int m_update = 0;
};
