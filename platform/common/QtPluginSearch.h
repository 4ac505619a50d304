#pragma once

#include <QString>

// Where Qt looks for its plug-ins (platforms, image formats, styles, themes, …):
// in Qt's own plug-in folder alone. Left to itself Qt also searches the
// program's own folder and every folder QT_PLUGIN_PATH names; in a program folder
// other accounts may write, a plug-in one of them adds there (platforms/,
// imageformats/, …) would run in every account's run, from the application
// object's constructor on.
class QtPluginSearch {
public:
    // Called before the application object exists, with the program's argv[0].
    static void restrictToQt(const char* argv0);
    // Qt's own plug-in folder, from its install paths (the embedded qt.conf).
    static QString qtPluginFolder();
};
