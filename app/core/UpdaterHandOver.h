#pragma once

#include <QString>

// Hands the program over to the self-updater: a fresh folder of this account
// alone under "tmp" of the program folder (HandOverFolder) receives a copy of
// the updater and of the program's libraries it loads; the copy made there is
// checked and started from its descriptor, detached, without arguments, never
// by its path. The debug bridge is the caller's to stop first.
//
// One updater at a time per program folder: while one runs (it holds the
// folder's updater lock), the hand-over starts nothing and leaves "tmp", which
// that updater runs from, alone. Once started, the new updater is given a
// bounded time to take the lock, so that a hand-over right after this one sees
// it running.
class UpdaterHandOver {
public:
    static constexpr int kTakeOverWaitMs = 10000;

    // Whether the updater was started; every failure, and a refusal because an
    // updater runs already, is logged.
    static bool start(const QString& programFolder, int takeOverWaitMs = kTakeOverWaitMs);
};
