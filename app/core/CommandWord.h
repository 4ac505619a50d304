#pragma once

#include <QStringList>

class QString;

// Who answers a command of a script word.
enum class WordRunner {
    HandheldBatch,     // the batch of the handheld it names, on either road (each road's BatchStep);
                       // named by no handheld, the processor answers it "not connected"
    Batch,             // the processor hands one handheld's batch to both roads' batch Logics
    Close,             // the close Logics of both roads
    DeviceList,        // the device-list Logic
    RoundList,         // the round-list Logics of both roads
    ApplicationUpdate, // the cabled handheld application's update
    DateChange,        // the processor: READY, the date left unchanged
    DeviceVersion,     // the processor: the version file written
    NotSupported,      // the processor: ERROR, not supported
};

// The status lines a command of a word writes.
enum class StatusLines {
    Numbered,        // its start line ";NNNN|" and its outcome under that number
    OfInnerCommands, // none of its own: each inner command writes its own (a handheld's batch)
    None,            // none; a failure goes under the last number written (the application update)
};

// One row of the script's table of words (CommandWords), for the command class `C`.
template <class C> struct CommandWord {
    using Class = C;

    // The word as the script spells it; a script may write it in any case.
    const char* name;
    // Its grammar shape: the command of a script line's tokens (a form of ScriptForms),
    // or null with the reason in `refusal`. A null form: no script may use the word.
    C* (*fromScript)(const QStringList& tokens, QString* refusal);
    // The command a window asks for by its parts (a window form of ScriptForms); null
    // when no window asks for it.
    C* (*fromWindow)(const QString& device, const QString& file, const QStringList& rounds);
    WordRunner runner;
    StatusLines lines;
};
