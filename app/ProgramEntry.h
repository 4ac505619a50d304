#pragma once

#include <QString>

class ArgvReader;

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

    static const char* const kProgramName;
    static const char* const kDescription;

    static void addOptions(ArgvReader& reader);
    static Choice choose(const ArgvReader& reader);

    // The value types carried by queued signal connections, registered under their names.
    static void registerMetaTypes();

    static int run(int argc, char* argv[]);
};
