#pragma once

#include <QString>

// Hands the program over to the self-updater: a fresh folder of this account
// alone in its temporary folder (HandOverFolder) receives a record of the
// program folder and a copy of the updater and of the program's libraries it
// loads; the copy made there is checked and started from its descriptor,
// detached, without arguments, never by its path. The debug bridge is the
// caller's to stop first.
//
// One updater at a time per program folder: while one runs (it holds the
// folder's updater lock), the hand-over starts nothing. The folder an updater
// runs from is held by it for as long as it runs, so no clean-up removes it.
// Once started, the new updater is given a bounded time to take the lock, so
// that a hand-over right after this one sees it running.
class UpdaterHandOver {
public:
    static constexpr int kTakeOverWaitMs = 10000;

    // Whether the updater was started; every failure, and a refusal because an
    // updater runs already, is logged.
    static bool start(const QString& programFolder, int takeOverWaitMs = kTakeOverWaitMs);
};
