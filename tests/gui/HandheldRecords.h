#pragma once

// A handheld as the selection page lists it: its serial, how it is reached and
// the status it last gave.

#include "Record.h"

#include <QString>

namespace {

inline Record handheldRecord(const QString& serial, int mode, const QString& status) {
    Record r;
    r.serial = serial;
    r.mode = mode;
    r.status = status;
    return r;
}

} // namespace
