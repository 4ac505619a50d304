#pragma once

#include <QString>

// Hands the program over to the self-updater: a fresh "tmp" folder beneath the
// program folder receives a copy of the updater, which is started detached from
// there, without arguments. The debug bridge is the caller's to stop first.
class UpdaterHandOver {
public:
    // Whether the updater was started; every failure is logged.
    static bool start(const QString& programFolder);
};
