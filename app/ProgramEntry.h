#pragma once

#include <QString>

class ArgvReader;
class ProgramFolderLock;

// What main does: read the command line, answer --help, then create the
// application and open the one window of the chosen mode.
class ProgramEntry {
public:
    // Option indices: the order in which the options are registered.
    enum Option {
        Help,
        ConfigEdit,
        Script,
        LogPath,
        Verbose,
        Graphic,
        Tools,
        Diagnostic,
        LegacyConfigEdit,
        LegacyScript,
        LegacyLogPath,
        LegacyGraphic,
        LegacyTools,
        LegacyDiagnostic,
    };

    enum class Mode { Help, Tools, Diagnostic, About, Graphic };

    struct Choice {
        Mode mode = Mode::Graphic;
        QString script;
        QString statusFile;
        bool verbose = false;
    };

    // Exit codes besides 0: the office software tells a failed run by them.
    enum ExitCode {
        ProcessLogUnusable = 1,
        StatusFileUnusable = 2,
        ProgramFolderInUse = 3,
        // The lock file cannot be made there: the folder is full or read-only.
        ProgramFolderUnusable = 4,
        // A window mode started where no display answers.
        DisplayMissing = 5,
    };

    static const char* const kProgramName;
    static const char* const kDescription;

    static void addOptions(ArgvReader& reader);
    static Choice choose(const ArgvReader& reader);

    // The value types carried by queued signal connections, registered under their names.
    static void registerMetaTypes();

    static int run(int argc, char* argv[]);

private:
    // Asks the display the session names before Qt does, since Qt ends the process
    // on one that does not answer: script mode then runs on the offscreen platform
    // and says so in its process log; a window mode cannot run and says so on
    // standard error. False when the program must end. A script run stopped before
    // the display was asked goes offscreen without asking it.
    static bool chooseDisplay(Mode mode);
    // The word the folder's holder file records for a mode.
    static const char* holderMode(Mode mode);
    // A run that did not get its program folder says so on standard error, in the
    // process log (appended to, never emptied) and, when that is neither the
    // holder's file nor the script, in its status file, which then holds only that line.
    static void reportFolderRefused(const QString& folder, const Choice& choice, const ProgramFolderLock& lock);
    // A script run that holds its folder empties its status file at once, before
    // its process log or its settings can end it: no line of an earlier run is
    // left to pass for this one's. A status file the run refuses (the script
    // itself, not a regular file) is left for the run to name.
    static void emptyStatusFile(const QString& folder, const Choice& choice);
};
