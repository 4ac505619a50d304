#pragma once

#include <QString>

class Command;
class RemoveRound;

// The demonstration rounds the handheld application ships with (codes beginning
// "DEMO#") are the program's own business: every batch starts by removing them,
// that removal writes no status line, and the office's round lists never show
// them. The three readings differ on purpose, and each has its name here.
class DemoRound {
public:
    static const QString& prefix();

    // A demo round's code: begins with "DEMO#", case kept (what a removal removes).
    static bool isDemoCode(const QString& code);
    // A code left out of the office's round list: begins with "DEMO#" in any case.
    static bool hiddenFromList(const QString& code);
    // Whether a handheld that removed the round `removed` did what a removal of
    // `asked` asks: the round itself, or, when a demo code was asked, any demo
    // round, as the removal of a demo code removes them all.
    static bool removalCovers(const QString& asked, const QString& removed);

    // The removal of demo rounds: a REMOVEROUND (word in any case) whose round is
    // a demo code. It writes no status line, whether the batch or the script asked.
    static bool isDemoRemoval(const Command* command);
    // A REMOVEROUND (word as written) of anything but exactly "DEMO#": it may
    // leave the handheld without work, so its application is brought up to date.
    static bool removesRealRound(const Command* command);

    // The removal heading every batch of the handheld named `key`.
    static RemoveRound* newHeadRemoval(const QString& key);
};
