// Prints Qt's own install paths as a qt.conf: built and run once when the
// project is configured (cmake/TsQtConf.cmake), with the Qt the project links.
#include <QLibraryInfo>

#include <cstdio>

int main() {
    const struct {
        const char* key;
        QLibraryInfo::LibraryLocation location;
    } paths[] = {
        {"Prefix", QLibraryInfo::PrefixPath},
        {"Documentation", QLibraryInfo::DocumentationPath},
        {"Headers", QLibraryInfo::HeadersPath},
        {"Libraries", QLibraryInfo::LibrariesPath},
        {"LibraryExecutables", QLibraryInfo::LibraryExecutablesPath},
        {"Binaries", QLibraryInfo::BinariesPath},
        {"Plugins", QLibraryInfo::PluginsPath},
        {"Imports", QLibraryInfo::ImportsPath},
        {"Qml2Imports", QLibraryInfo::Qml2ImportsPath},
        {"ArchData", QLibraryInfo::ArchDataPath},
        {"Data", QLibraryInfo::DataPath},
        {"Translations", QLibraryInfo::TranslationsPath},
        {"Examples", QLibraryInfo::ExamplesPath},
        {"Tests", QLibraryInfo::TestsPath},
        {"Settings", QLibraryInfo::SettingsPath},
    };
    std::printf("[Paths]\n");
    for (const auto& path : paths) {
        const QByteArray location = QLibraryInfo::location(path.location).toUtf8();
        // Every path absolute: a relative one would hang off the program's own folder.
        if (!location.startsWith('/')) {
            std::fprintf(stderr, "Qt's %s path is not absolute: \"%s\"\n", path.key, location.constData());
            return 1;
        }
        std::printf("%s=%s\n", path.key, location.constData());
    }
    return 0;
}
