#include "QtPluginSearch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>

QString QtPluginSearch::qtPluginFolder() {
    return QLibraryInfo::location(QLibraryInfo::PluginsPath);
}

void QtPluginSearch::restrictToQt(const char* argv0) {
    // The application object adds the program's folder to the search when it is
    // made, whatever setLibraryPaths said before, and takes out again only the
    // folders the search held before and setLibraryPaths left out. So the search
    // is first worked out with the program's folder in it (through QT_PLUGIN_PATH,
    // which Qt reads then, as Qt names that folder: from /proc/self/exe, else
    // argv[0]), and only then set to Qt's own folder.
    QStringList programFolders;
    for (const QString& executable : {QStringLiteral("/proc/self/exe"), QFile::decodeName(argv0 ? argv0 : "")}) {
        if (!executable.contains('/'))
            continue;
        const QString folder = QDir(QFileInfo(executable).absolutePath()).canonicalPath();
        if (!folder.isEmpty() && !programFolders.contains(folder))
            programFolders << folder;
    }
    const bool given = qEnvironmentVariableIsSet("QT_PLUGIN_PATH");
    const QByteArray named = qgetenv("QT_PLUGIN_PATH");
    QByteArray listed = named;
    for (const QString& folder : programFolders)
        listed += QDir::listSeparator().toLatin1() + QFile::encodeName(folder);
    qputenv("QT_PLUGIN_PATH", listed);
    QCoreApplication::libraryPaths();
    if (given)
        qputenv("QT_PLUGIN_PATH", named);
    else
        qunsetenv("QT_PLUGIN_PATH");
    QCoreApplication::setLibraryPaths({qtPluginFolder()});
}
