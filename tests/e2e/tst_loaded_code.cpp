// What the program, the updater and kestrel-init load, and from where: our
// libraries from the program folder's library folder, which only its installer
// writes, Qt from its own install, the rest from the system, never from a place
// another account may write nor from the working folder.
//
// SearchPathsTest reads the dynamic section of every ELF file of the build tree
// and of a folder made by installing this build: no search path names the
// working folder (an empty or relative element), and the program folder's
// binaries load ours from its library folder alone.
//
// LoadedCodeTest installs this build (`cmake --install`) and then opens the
// folder to all (1777), as an office would. Another account puts a marker (a
// library or Qt plug-in that writes a line when it is loaded) under every name
// the three executables load, beside them and in the loader's subfolders, a
// qt.conf pointing Qt at plug-ins of that account's, and plug-in folders beside
// them; or, for the build tree's executables, in the working folder they are
// started from. Two accounts and root then run the program, the updater and
// kestrel-init: every run works, and no marker is ever loaded.

#include "OtherAccount.h"
#include "InstalledBuild.h"
#include "TestRegistry.h"
#include "adb/FakeAdbControl.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Two accounts known to the system by number alone.
constexpr uid_t kFirst = 4101;
constexpr uid_t kSecond = 4102;
constexpr int kRunLimitMs = 60000;
constexpr int kInstallLimitMs = 120000;

const char* const kExecutables[] = {"tessaline", "TsUpdator", "kestrel-init"};

// ---------------------------------------------------------------------------
// The search paths of an ELF file's dynamic section.

struct SearchPaths {
    bool dynamic = false; // an ELF file with a dynamic section
    QString problem;      // why it could not be read
    bool hasRpath = false;
    bool hasRunpath = false;
    QString rpath;
    QString runpath;
};

bool isElf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f"
                                                                        "ELF",
                                                                        4);
}

SearchPaths searchPathsOf(const QString& path) {
    SearchPaths found;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        found.problem = file.errorString();
        return found;
    }
    const qint64 size = file.size();
    const uchar* data = size >= qint64(sizeof(Elf64_Ehdr)) ? file.map(0, size) : nullptr;
    if (!data) {
        found.problem = QStringLiteral("cannot be mapped");
        return found;
    }
    if (data[EI_CLASS] != ELFCLASS64 || data[EI_DATA] != ELFDATA2LSB) {
        found.problem = QStringLiteral("not a 64-bit little-endian ELF file");
        return found;
    }
    Elf64_Ehdr header;
    std::memcpy(&header, data, sizeof header);
    if (header.e_phoff == 0 || header.e_phnum == 0)
        return found; // an object file: no dynamic section
    if (header.e_phentsize != sizeof(Elf64_Phdr) ||
        header.e_phoff + quint64(header.e_phnum) * sizeof(Elf64_Phdr) > quint64(size)) {
        found.problem = QStringLiteral("program headers out of the file");
        return found;
    }
    std::vector<Elf64_Phdr> loads;
    Elf64_Phdr dynamicSegment{};
    bool hasDynamic = false;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, data + header.e_phoff + quint64(i) * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD)
            loads.push_back(segment);
        if (segment.p_type == PT_DYNAMIC) {
            dynamicSegment = segment;
            hasDynamic = true;
        }
    }
    if (!hasDynamic)
        return found;
    found.dynamic = true;
    if (dynamicSegment.p_offset + dynamicSegment.p_filesz > quint64(size)) {
        found.problem = QStringLiteral("dynamic section out of the file");
        return found;
    }
    quint64 strtab = 0;
    quint64 strsz = 0;
    std::vector<quint64> rpaths;
    std::vector<quint64> runpaths;
    for (quint64 at = 0; at + sizeof(Elf64_Dyn) <= dynamicSegment.p_filesz; at += sizeof(Elf64_Dyn)) {
        Elf64_Dyn entry;
        std::memcpy(&entry, data + dynamicSegment.p_offset + at, sizeof entry);
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag == DT_STRTAB)
            strtab = entry.d_un.d_ptr;
        else if (entry.d_tag == DT_STRSZ)
            strsz = entry.d_un.d_val;
        else if (entry.d_tag == DT_RPATH)
            rpaths.push_back(entry.d_un.d_val);
        else if (entry.d_tag == DT_RUNPATH)
            runpaths.push_back(entry.d_un.d_val);
    }
    if (rpaths.empty() && runpaths.empty())
        return found;
    // The string table is named by its address once loaded: its place in the file
    // is that of the loaded segment holding it.
    qint64 strtabOffset = -1;
    for (const Elf64_Phdr& load : loads)
        if (strtab >= load.p_vaddr && strtab < load.p_vaddr + load.p_filesz)
            strtabOffset = qint64(strtab - load.p_vaddr + load.p_offset);
    if (strtabOffset < 0 || quint64(strtabOffset) + strsz > quint64(size)) {
        found.problem = QStringLiteral("string table out of the file");
        return found;
    }
    auto text = [&](quint64 offset) {
        if (offset >= strsz)
            return QStringLiteral("<out of the string table>");
        const char* start = reinterpret_cast<const char*>(data + strtabOffset + offset);
        return QString::fromLocal8Bit(start, int(qstrnlen(start, uint(strsz - offset))));
    };
    found.hasRpath = !rpaths.empty();
    found.hasRunpath = !runpaths.empty();
    for (quint64 offset : rpaths)
        found.rpath += (found.rpath.isEmpty() ? "" : ":") + text(offset);
    for (quint64 offset : runpaths)
        found.runpath += (found.runpath.isEmpty() ? "" : ":") + text(offset);
    return found;
}

// The elements of a search path that name the working folder: empty, or relative.
QStringList workingFolderElements(const QString& searchPath) {
    QStringList found;
    for (const QString& element : searchPath.split(':')) {
        const bool origin = element == QLatin1String("$ORIGIN") || element.startsWith(QLatin1String("$ORIGIN/")) ||
                            element == QLatin1String("${ORIGIN}") || element.startsWith(QLatin1String("${ORIGIN}/"));
        if (!element.startsWith('/') && !origin)
            found << (element.isEmpty() ? QStringLiteral("an empty element") : "\"" + element + "\"");
    }
    return found;
}

// Every ELF file beneath `root` whose search paths name the working folder, one line each.
QStringList filesSearchingTheWorkingFolder(const QString& root, int* dynamicFiles) {
    QStringList lines;
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (!isElf(path))
            continue;
        const SearchPaths found = searchPathsOf(path);
        const QString shown = QDir(root).relativeFilePath(path);
        if (!found.problem.isEmpty()) {
            lines << shown + ": " + found.problem;
            continue;
        }
        if (found.dynamic)
            ++*dynamicFiles;
        const QStringList inRpath = workingFolderElements(found.rpath);
        const QStringList inRunpath = workingFolderElements(found.runpath);
        if (found.hasRpath && !inRpath.isEmpty())
            lines << QString("%1: RPATH \"%2\" holds %3").arg(shown, found.rpath, inRpath.join(", "));
        if (found.hasRunpath && !inRunpath.isEmpty())
            lines << QString("%1: RUNPATH \"%2\" holds %3").arg(shown, found.runpath, inRunpath.join(", "));
    }
    return lines;
}

// ---------------------------------------------------------------------------
// Runs and the program folder.

struct Outcome {
    bool ended = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QString said() const {
        return QString("exit code %1, standard output \"%2\", standard error \"%3\"")
            .arg(ended ? QString::number(exitCode) : QStringLiteral("none (did not end)"),
                 QString::fromLocal8Bit(out.left(600)), QString::fromLocal8Bit(err.left(1200)));
    }
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

QString accountName(uid_t uid) {
    return uid == 0 ? QStringLiteral("root") : QStringLiteral("user %1").arg(uid);
}

// The libraries `executable` loads, by the name it asks for, with the file the
// system's loader finds for each (ldd); the loader itself and the kernel's are left out.
QMap<QString, QString> librariesOf(const QString& executable, QString* problem) {
    QMap<QString, QString> found;
    QProcess ldd;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("LD_LIBRARY_PATH");
    ldd.setProcessEnvironment(env);
    ldd.setWorkingDirectory(QDir::rootPath());
    ldd.start("ldd", {executable});
    if (!ldd.waitForFinished(30000) || ldd.exitCode() != 0) {
        *problem = "ldd cannot list the libraries of " + executable + ": " + ldd.readAllStandardError();
        return found;
    }
    static const QRegularExpression line("^\\s*(\\S+) => (/\\S+) \\(0x[0-9a-f]+\\)$");
    for (const QString& text : QString::fromLocal8Bit(ldd.readAllStandardOutput()).split('\n')) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            found.insert(match.captured(1), match.captured(2));
    }
    if (!found.contains("libc.so.6"))
        *problem = "ldd names no C library for " + executable;
    return found;
}

// Where the system finds the library `name` for a program that opens it by name
// (the DNS-SD client library, which the program opens on its first use); empty
// when it is not installed.
QString systemLibrary(const char* name) {
    void* handle = ::dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (!handle)
        return QString();
    link_map* map = nullptr;
    QString path;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
        path = QFile::decodeName(map->l_name);
    ::dlclose(handle);
    return path;
}

// The loader's own subfolders of each folder it searches, by the system's loader;
// the ones this machine does not search are planted as well.
const char* const kHwcapsFolders[] = {"glibc-hwcaps/x86-64-v2", "glibc-hwcaps/x86-64-v3", "glibc-hwcaps/x86-64-v4"};
const char* const kLegacyFolders[] = {"tls",
                                      "x86_64",
                                      "tls/x86_64",
                                      "x86_64/x86_64",
                                      "tls/x86_64/x86_64",
                                      "haswell",
                                      "haswell/x86_64",
                                      "tls/haswell",
                                      "tls/haswell/x86_64",
                                      "avx512_1",
                                      "avx512_1/x86_64",
                                      "tls/avx512_1/x86_64"};

// Every file another account puts: its staged copy, and where it goes.
struct Planting {
    std::vector<std::pair<std::string, std::string>> files; // staged copy, target
    QStringList targets;
};

// The other account puts the planting in place, making the folders missing on the
// way (its own). A name already taken is left as it is (in a sticky folder it
// could not take it). Empty when done, else why not.
QString plantAs(uid_t planter, const Planting& planting) {
    support::OtherAccount::Child child;
    const std::vector<std::pair<std::string, std::string>> files = planting.files;
    const QString started = child.start(
        [files](int, int) {
            ::umask(022);
            for (const auto& file : files) {
                const std::string& target = file.second;
                for (size_t slash = target.find('/', 1); slash != std::string::npos;
                     slash = target.find('/', slash + 1))
                    ::mkdir(target.substr(0, slash).c_str(), 0755);
                const int in = ::open(file.first.c_str(), O_RDONLY | O_CLOEXEC);
                if (in < 0)
                    return 10;
                const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
                if (out < 0) {
                    const int error = errno;
                    ::close(in);
                    if (error == EEXIST || error == EACCES || error == EPERM)
                        continue;
                    return 11;
                }
                char block[65536];
                for (ssize_t got; (got = ::read(in, block, sizeof block)) > 0;)
                    if (::write(out, block, size_t(got)) != got)
                        return 12;
                ::close(in);
                ::close(out);
            }
            return 0;
        },
        planter, planter);
    if (!started.isEmpty())
        return started;
    const int code = child.finish(60000);
    return code == 0 ? QString() : QString("the planting account failed (code %1)").arg(code);
}

} // namespace

class SearchPathsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_base;
    QString m_installed;

private slots:
    void initTestCase() {
        QVERIFY(m_base.isValid());
        m_installed = m_base.filePath("Tessaline");
        const support::Installed installed = support::installBuildInto(m_installed, true, kInstallLimitMs);
        QVERIFY2(installed.ok, installed.said.constData());
    }

    // No ELF file the build makes searches the working folder for libraries: no
    // empty or relative element in its RPATH or RUNPATH (one that is absolute or
    // starts with $ORIGIN is fine). And the program folder's executables load our
    // libraries from its library folder alone, the libraries from their own folder,
    // that one: never from the program folder itself, where another account may
    // add a file.
    void searchPaths_data() {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("programFolder");
        QTest::newRow("build tree") << QStringLiteral(TS_BUILD_DIR) << QStringLiteral(TS_BIN_DIR);
        QTest::newRow("installed folder") << m_installed << m_installed;
    }
    void searchPaths() {
        QFETCH(QString, root);
        QFETCH(QString, programFolder);
        int dynamicFiles = 0;
        QStringList wrong = filesSearchingTheWorkingFolder(root, &dynamicFiles);
        // The walk saw the executables and libraries.
        QVERIFY2(dynamicFiles >= 8, qPrintable(QString::number(dynamicFiles)));

        QMap<QString, QString> expected;
        for (const char* name : {"tessaline", "TsUpdator", "kestrel-init", "tessaline-tools-password"})
            expected.insert(QString::fromLatin1(name), QStringLiteral("$ORIGIN/lib"));
        for (const char* name : {"libTsCommon.so", "libQuarnStream.so", "libKestrel.so", "libRoundEngine.so"})
            expected.insert("lib/" + QString::fromLatin1(name), QStringLiteral("$ORIGIN"));
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const SearchPaths found = searchPathsOf(programFolder + "/" + it.key());
            if (!found.problem.isEmpty() || found.hasRpath || found.runpath != it.value())
                wrong << QString("%1: RUNPATH \"%2\"%3%4, expected \"%5\"")
                             .arg(it.key(), found.runpath, found.hasRpath ? ", RPATH " + found.rpath : QString(),
                                  found.problem.isEmpty() ? QString() : " (" + found.problem + ")", it.value());
        }
        // No library beside the executables, and an installed library folder only its installer writes.
        for (const QString& library : QDir(programFolder).entryList({"*.so", "*.so.*"}, QDir::Files))
            wrong << library + " lies beside the executables";
        struct stat libraries {};
        if (::stat(QFile::encodeName(programFolder + "/lib").constData(), &libraries) != 0 ||
            !S_ISDIR(libraries.st_mode) || (programFolder == m_installed && (libraries.st_mode & 07777) != 0755))
            wrong << QString("lib is not a folder of mode 0755 (mode %1)").arg(libraries.st_mode & 07777, 0, 8);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }
};

class LoadedCodeTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_base;
    QString m_folder;
    // The libraries the executables load, by name, and the file the system gives for each.
    QMap<QString, QString> m_installedLibraries;
    QMap<QString, QString> m_buildLibraries;
    int m_runs = 0;

    QString base(const QString& name) const { return m_base.filePath(name); }
    QString marks() const { return base("marks"); }
    QString session() const { return base("session"); }
    QString work() const { return base("work"); }
    QString staged(const QString& name) const { return base("staged/" + name); }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LD_LIBRARY_PATH", "LD_PRELOAD", "DISPLAY", "WAYLAND_DISPLAY", "QT_PLUGIN_PATH",
                                 "QT_QPA_PLATFORM_PLUGIN_PATH"})
            env.remove(name);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", session());
        env.insert("TMPDIR", session());
        env.insert("TS_LOADED_MARKS", marks());
        env.insert("TS_UPDATER_IDLE_CLOSE_MS", "1000");
        return env;
    }

    // Runs `program` as `uid` from the working folder `folder`.
    Outcome run(uid_t uid, const QString& program, const QStringList& arguments, const QString& folder,
                const QProcessEnvironment& env) const {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(folder);
        const QStringList command =
            (uid == 0 ? QStringList() : support::OtherAccount::launcher(uid, uid)) + QStringList{program} + arguments;
        process.start(command.first(), command.mid(1));
        Outcome outcome;
        outcome.ended = process.waitForFinished(kRunLimitMs);
        if (!outcome.ended) {
            process.kill();
            process.waitForFinished(5000);
        }
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = process.readAllStandardOutput();
        outcome.err = process.readAllStandardError();
        return outcome;
    }

    // What the markers wrote: every line, with the account whose run loaded them.
    QStringList loaded() const {
        QStringList lines;
        for (const QString& name : QDir(marks()).entryList(QDir::Files)) {
            for (const QString& line : QString::fromLocal8Bit(readAll(marks() + "/" + name)).split('\n'))
                if (!line.isEmpty())
                    lines << name + ": " + line;
        }
        return lines;
    }

    // A copy of the marker library standing in for `library`, whose file is `real`.
    QString stagedMarker(const QString& library, const QString& real) {
        const QString path = staged("libraries/" + QString(real).replace('/', '_') + "/" + library);
        if (QFileInfo::exists(path))
            return path;
        QByteArray bytes = readAll(QStringLiteral(TS_MARKER_LIBRARY));
        const QByteArray placeholder(TS_MARKER_NEEDS);
        const int at = bytes.indexOf(placeholder);
        const QByteArray needed = QFile::encodeName(real);
        if (at < 0 || bytes.indexOf(placeholder, at + 1) >= 0 || needed.size() >= placeholder.size())
            return QString();
        bytes.replace(at, placeholder.size(), needed + QByteArray(placeholder.size() - needed.size(), '\0'));
        return QDir().mkpath(QFileInfo(path).path()) && writeFile(path, bytes) ? path : QString();
    }

    // Markers under every name the libraries `libraries` go by, in each of `folders`
    // beneath `root` ("" for `root` itself).
    Planting libraryMarkers(const QMap<QString, QString>& libraries, const QString& root, const QStringList& folders) {
        Planting planting;
        for (auto it = libraries.cbegin(); it != libraries.cend(); ++it) {
            const QString marker = stagedMarker(it.key(), it.value());
            if (marker.isEmpty())
                continue;
            for (const QString& folder : folders) {
                const QString target = root + (folder.isEmpty() ? "" : "/" + folder) + "/" + it.key();
                planting.files.emplace_back(QFile::encodeName(marker).toStdString(),
                                            QFile::encodeName(target).toStdString());
                planting.targets << target;
            }
        }
        return planting;
    }

    // A marker plug-in of each kind in `root`/<kind>/, under the file names of Qt's
    // own plug-ins of that kind and one of its own.
    static Planting pluginMarkers(const QString& root) {
        Planting planting;
        const QString qtPlugins = QLibraryInfo::location(QLibraryInfo::PluginsPath);
        for (const QString& kind : QString(TS_MARKER_PLUGIN_KINDS).split(',')) {
            const QString marker = QStringLiteral(TS_MARKER_PLUGINS "/") + kind + "/libmarker.so";
            QStringList names = QDir(qtPlugins + "/" + kind).entryList({"*.so"}, QDir::Files);
            names << "libmarker.so";
            for (const QString& name : names) {
                const QString target = root + "/" + kind + "/" + name;
                planting.files.emplace_back(QFile::encodeName(marker).toStdString(),
                                            QFile::encodeName(target).toStdString());
                planting.targets << target;
            }
        }
        return planting;
    }

    // A qt.conf beside the program that gives Qt another account's folder for its
    // plug-ins (holding a marker of each kind) and the rest of its paths.
    Planting qtConfMarkers(uid_t planter) {
        const QString theirs = base(QString("others/%1").arg(planter));
        Planting planting = pluginMarkers(theirs + "/plugins");
        const QString conf = staged(QString("qt.conf.%1").arg(planter));
        writeFile(conf, QString("[Paths]\nPrefix=%1\nPlugins=%1/plugins\nTranslations=%1/translations\n"
                                "Libraries=%1/lib\nData=%1\n")
                            .arg(theirs)
                            .toUtf8());
        planting.files.emplace_back(QFile::encodeName(conf).toStdString(),
                                    QFile::encodeName(m_folder + "/qt.conf").toStdString());
        planting.targets << m_folder + "/qt.conf";
        return planting;
    }

    // What another account plants for the row `place`.
    Planting planting(const QString& place, uid_t planter) {
        if (place == "libraries")
            return libraryMarkers(m_installedLibraries, m_folder, {QString()});
        if (place == "hwcaps") {
            QStringList folders;
            for (const char* folder : kHwcapsFolders)
                folders << QString::fromLatin1(folder);
            return libraryMarkers(m_installedLibraries, m_folder, folders);
        }
        if (place == "legacy") {
            QStringList folders;
            for (const char* folder : kLegacyFolders)
                folders << QString::fromLatin1(folder);
            return libraryMarkers(m_installedLibraries, m_folder, folders);
        }
        if (place == "qt.conf")
            return qtConfMarkers(planter);
        if (place == "plugins")
            return pluginMarkers(m_folder);
        // The working folder of the build tree's executables: the folder itself and
        // the loader's subfolders of it.
        QStringList folders{QString()};
        for (const char* folder : kHwcapsFolders)
            folders << QString::fromLatin1(folder);
        for (const char* folder : kLegacyFolders)
            folders << QString::fromLatin1(folder);
        return libraryMarkers(m_buildLibraries, work(), folders);
    }

    // Takes away what a planting put in `root`: the names at its top that were not there before.
    static void removePlanted(const QString& root, const QStringList& before) {
        for (const QFileInfo& entry :
             QDir(root).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (before.contains(entry.fileName()))
                continue;
            if (entry.isDir() && !entry.isSymLink())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
        }
    }

    static QStringList namesIn(const QString& root) {
        return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // The three executables of the installed folder, run by `uid` as an office's
    // day would: a script run, the updater's clean-up start, the database tool.
    // Empty when every run worked, else what went wrong.
    QStringList runInstalled(uid_t uid) {
        QStringList wrong;
        const QString who = accountName(uid);
        const QProcessEnvironment env = environment();
        const QString script = session() + QString("/script-%1.txt").arg(uid);
        const QString status = session() + QString("/status-%1.txt").arg(uid);
        const QString devices = session() + QString("/devices-%1.txt").arg(uid);
        QFile::remove(script);
        QFile::remove(status);
        const QByteArray listing = "LISTDEVICE TOFILE " + QFile::encodeName(devices);
        if (!writeFile(script, listing + "\r\n", 0644))
            return {"cannot write " + script};
        const Outcome program =
            run(uid, m_folder + "/tessaline", {"--script=" + script, "--log-path=" + status}, session(), env);
        const QByteArray expected = ";0001|" + listing + "\n0001|READY|No error\n";
        if (program.exitCode != 0 || readAll(status) != expected)
            wrong << QString("%1's script run: %2; status file \"%3\"")
                         .arg(who, program.said(), QString::fromLocal8Bit(readAll(status)));

        const Outcome cleanup = run(uid, m_folder + "/TsUpdator", {}, session(), env);
        if (cleanup.exitCode != 255)
            wrong
                << QString("%1's start of the updater (its clean-up run, exit code 255): %2").arg(who, cleanup.said());

        const QString database = session() + QString("/database-%1-%2").arg(uid).arg(++m_runs);
        const Outcome init = run(uid, m_folder + "/kestrel-init", {database}, session(), env);
        if (init.exitCode != 0 || !QFileInfo::exists(database + "/sorbenne.db"))
            wrong << QString("%1's kestrel-init: %2").arg(who, init.said());
        return wrong;
    }

    // The build tree's three executables run by `uid` from the working folder: the
    // program's usage, the updater's start (the build's program folder is root's:
    // another account's updater cannot make its lock there, says why and ends
    // with 4), the database tool.
    QStringList runBuildTree(uid_t uid) {
        QStringList wrong;
        const QString who = accountName(uid);
        const QProcessEnvironment env = environment();
        const Outcome usage = run(uid, QStringLiteral(TS_BIN_DIR "/tessaline"), {"--help"}, work(), env);
        if (usage.exitCode != 0 || !usage.out.contains("--script"))
            wrong << QString("%1's tessaline --help: %2").arg(who, usage.said());
        const Outcome updater = run(uid, QStringLiteral(TS_BIN_DIR "/TsUpdator"), {}, work(), env);
        if (updater.exitCode != (uid == 0 ? 255 : 4) || (uid != 0 && !updater.err.contains("TsUpdator.lock")))
            wrong << QString("%1's start of the updater: %2").arg(who, updater.said());
        const QString database = session() + QString("/database-%1-%2").arg(uid).arg(++m_runs);
        const Outcome init = run(uid, QStringLiteral(TS_BIN_DIR "/kestrel-init"), {database}, work(), env);
        if (init.exitCode != 0 || !QFileInfo::exists(database + "/sorbenne.db"))
            wrong << QString("%1's kestrel-init: %2").arg(who, init.said());
        return wrong;
    }

private slots:
    void initTestCase() {
        const QString unavailable = support::OtherAccount::unavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QVERIFY(m_base.isValid());
        QCOMPARE(::chmod(QFile::encodeName(m_base.path()).constData(), 0755), 0);
        QVERIFY(support::OtherAccount::admit(m_base.path(), 0755).isEmpty());
        m_folder = base("Tessaline");
        // Installed as the office's administrator would, then opened to all.
        const support::Installed installed = support::installBuildInto(m_folder, false, kInstallLimitMs);
        QVERIFY2(installed.ok, installed.said.constData());
        // No handheld: the debug bridge lists none.
        QVERIFY(QFile::remove(m_folder + "/platform-tools/adb"));
        FakeAdbControl adb(m_folder);
        QVERIFY(adb.install());
        adb.addRule("devices", "List of devices attached\n\n");
        adb.addRule("devices *", "List of devices attached\n\n");
        QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), 01777), 0);

        for (const QString& folder : {marks(), session(), work(), base("others"), base("staged")}) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folder == base("staged") ? 0755 : 01777), 0);
        }
        QString problem;
        for (const char* name : kExecutables) {
            m_installedLibraries.insert(librariesOf(m_folder + "/" + name, &problem));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            m_buildLibraries.insert(librariesOf(QStringLiteral(TS_BIN_DIR "/") + name, &problem));
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        // The program opens the DNS-SD client library by name on its first use.
        const QString dnsSd = systemLibrary(TS_DNSSD_LIBRARY);
        if (!dnsSd.isEmpty()) {
            m_installedLibraries.insert(TS_DNSSD_LIBRARY, dnsSd);
            m_buildLibraries.insert(TS_DNSSD_LIBRARY, dnsSd);
        }
        QVERIFY2(m_installedLibraries.contains("libQt5Core.so.5"), qPrintable(m_installedLibraries.keys().join(' ')));
        // Every account's run works in the folder before anything is planted.
        for (uid_t uid : {kFirst, kSecond, uid_t(0)}) {
            const QStringList wrong = runInstalled(uid);
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
        }
        QVERIFY2(loaded().isEmpty(), qPrintable(loaded().join('\n')));
    }

    // Another account puts markers where the loader or Qt might look, in the
    // program folder open to all (or in the working folder of the build tree's
    // executables); the first account, root and then the second account run the
    // three executables. The first account plants for the second's run, the
    // second for the others'.
    void nothingPlantedIsLoaded_data() {
        QTest::addColumn<QString>("place");
        QTest::newRow("a library under each name the executables load, beside them") << "libraries";
        QTest::newRow("the same in the loader's glibc-hwcaps subfolders") << "hwcaps";
        QTest::newRow("the same in the loader's legacy subfolders (tls, x86_64, haswell, ...)") << "legacy";
        QTest::newRow("a qt.conf beside the program, naming another account's plug-ins") << "qt.conf";
        QTest::newRow("plug-in folders beside the program (platforms, platformthemes, imageformats, ...)") << "plugins";
        QTest::newRow("a library under each name in the working folder of the build tree's executables")
            << "working folder";
    }
    void nothingPlantedIsLoaded() {
        QFETCH(QString, place);
        const bool buildTree = place == "working folder";
        const QString root = buildTree ? work() : m_folder;
        QStringList wrong;
        for (const auto& turn :
             {std::make_pair(kSecond, QList<uid_t>{kFirst, 0}), std::make_pair(kFirst, QList<uid_t>{kSecond})}) {
            const QStringList before = namesIn(root);
            const QStringList beforeOthers = namesIn(base("others"));
            const Planting planted = planting(place, turn.first);
            QVERIFY2(!planted.files.empty(), "nothing to plant");
            const QString problem = plantAs(turn.first, planted);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
            int inPlace = 0;
            for (const QString& target : planted.targets)
                inPlace += QFileInfo(target).isFile() ? 1 : 0;
            QVERIFY2(inPlace > 0, "no marker could be put in place");
            for (uid_t uid : turn.second)
                wrong << (buildTree ? runBuildTree(uid) : runInstalled(uid));
            removePlanted(root, before);
            removePlanted(base("others"), beforeOthers);
        }
        const QStringList markers = loaded();
        QDir(marks()).removeRecursively();
        QDir().mkpath(marks());
        ::chmod(QFile::encodeName(marks()).constData(), 01777);
        QVERIFY2(markers.isEmpty(), qPrintable(QString("loaded, %1 times:\n").arg(markers.size()) +
                                               markers.mid(0, 30).join('\n') + "\n" + wrong.join('\n')));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    // The program hands the update over, with markers beside it: it copies the
    // updater and the libraries the updater loads into a hand-over folder of its
    // own, whose updater loads them from there and Qt from its own install, then
    // starts the program folder's updater for its clean-up run.
    void theHandOverLoadsOnlyWhatItCopied() {
        const QStringList before = namesIn(m_folder);
        const QStringList beforeOthers = namesIn(base("others"));
        Planting planted = planting("libraries", kFirst);
        for (const char* place : {"qt.conf", "plugins"}) {
            const Planting more = planting(QString::fromLatin1(place), kFirst);
            planted.files.insert(planted.files.end(), more.files.begin(), more.files.end());
        }
        const QString problem = plantAs(kFirst, planted);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        QFile::remove(m_folder + "/TsUpdator.log");
        QVERIFY(writeFile(m_folder + "/.token", "1\r\n"));
        const QString script = session() + "/hand-over.txt";
        const QString status = session() + "/hand-over-status.txt";
        const QByteArray listing = "LISTDEVICE TOFILE " + QFile::encodeName(session()) + "/hand-over-devices.txt\r\n" +
                                   "LISTROUND WITHDEVICE R58M12ABCDEF TOFILE " + QFile::encodeName(session()) +
                                   "/hand-over-rounds.txt\r\n";
        QVERIFY(writeFile(script, listing));
        // The updater and its clean-up run are started detached: this test takes them in.
        QCOMPARE(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        const Outcome program =
            run(0, m_folder + "/tessaline", {"--script=" + script, "--log-path=" + status}, session(), environment());
        QElapsedTimer clock;
        clock.start();
        bool left = true;
        while (left && clock.elapsed() < kRunLimitMs) {
            const pid_t ended = ::waitpid(-1, nullptr, WNOHANG);
            left = !(ended < 0 && errno == ECHILD);
            if (left && ended <= 0)
                QTest::qWait(20);
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        const QByteArray log = readAll(m_folder + "/TsUpdator.log");
        removePlanted(m_folder, before);
        removePlanted(base("others"), beforeOthers);
        const QStringList markers = loaded();
        QVERIFY2(markers.isEmpty(),
                 qPrintable(QString("loaded, %1 times:\n").arg(markers.size()) + markers.mid(0, 30).join('\n')));
        QVERIFY2(program.exitCode == 0, qPrintable(program.said()));
        QVERIFY2(!left, "the updater's runs did not end");
        QVERIFY2(readAll(status).endsWith("0002|READY|No error\n"), readAll(status).constData());
        // The update run started and asked for its deployment settings (there are none here).
        QVERIFY2(log.startsWith("0x001:deployment setting"), log.constData());
    }

    // A folder opened to all before the install: another account may make its
    // library folder first. The install refuses it rather than put our libraries
    // where that account may replace them.
    void anInstallRefusesALibraryFolderAnotherAccountMade() {
        const QString folder = base("opened-first");
        QVERIFY(QDir().mkpath(folder));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        Planting planting;
        const QString marker = stagedMarker("libTsCommon.so", QStringLiteral(TS_BIN_DIR "/lib/libTsCommon.so"));
        planting.files.emplace_back(QFile::encodeName(marker).toStdString(),
                                    QFile::encodeName(folder + "/lib/libTsCommon.so").toStdString());
        QVERIFY(plantAs(kFirst, planting).isEmpty());
        const support::Installed installed = support::installBuildInto(folder, false, kInstallLimitMs);
        QVERIFY2(!installed.ok && installed.said.contains(QFile::encodeName(folder) + "/lib belongs to user 4101"),
                 installed.said.constData());
        // Nothing of ours was put there, and the other account's file is as it was.
        QCOMPARE(namesIn(folder + "/lib"), QStringList{"libTsCommon.so"});
        QCOMPARE(readAll(folder + "/lib/libTsCommon.so"), readAll(marker));
        QVERIFY(!QFileInfo::exists(folder + "/tessaline"));
    }

    // The library folder an install makes is its installer's alone, or, where the
    // program folder is a group's, its group's (the group updates the program), and
    // a root install into an account's folder hands it to that account, who updates
    // what it holds. One the folder's owner made already is taken.
    void theLibraryFolderIsTheInstallersOrItsGroups_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<uid_t>("folderOwner");
        QTest::addColumn<gid_t>("folderGroup");
        QTest::addColumn<bool>("madeFirst"); // by the folder's owner, 0755
        QTest::addColumn<mode_t>("libMode");
        QTest::newRow("open to all, root's") << mode_t(01777) << uid_t(0) << gid_t(0) << false << mode_t(0755);
        QTest::newRow("open to all, an account's") << mode_t(01777) << kFirst << gid_t(kFirst) << false << mode_t(0755);
        QTest::newRow("a group's") << mode_t(02775) << uid_t(0) << gid_t(4200) << false << mode_t(02775);
        QTest::newRow("an account's own, its library folder made first")
            << mode_t(0755) << kFirst << gid_t(kFirst) << true << mode_t(0755);
    }
    void theLibraryFolderIsTheInstallersOrItsGroups() {
        QFETCH(mode_t, folderMode);
        QFETCH(uid_t, folderOwner);
        QFETCH(gid_t, folderGroup);
        QFETCH(bool, madeFirst);
        QFETCH(mode_t, libMode);
        const QString folder = base(QString("installed-%1-%2").arg(folderMode, 0, 8).arg(folderOwner));
        QVERIFY(QDir().mkpath(folder));
        if (madeFirst) {
            QVERIFY(QDir().mkpath(folder + "/lib"));
            QCOMPARE(::chown(QFile::encodeName(folder + "/lib").constData(), folderOwner, folderGroup), 0);
        }
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), folderOwner, folderGroup), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
        const support::Installed installed = support::installBuildInto(folder, false, kInstallLimitMs);
        QVERIFY2(installed.ok, installed.said.constData());
        struct stat seen {};
        QCOMPARE(::stat(QFile::encodeName(folder + "/lib").constData(), &seen), 0);
        QCOMPARE(seen.st_mode & 07777, libMode);
        QCOMPARE(seen.st_uid, folderOwner);
        QCOMPARE(seen.st_gid, folderGroup);
        QVERIFY(QFileInfo::exists(folder + "/lib/libTsCommon.so"));
    }

    // With the embedded qt.conf, Qt still finds its own platform plug-in and the
    // catalogue of its own texts (Debian's qttranslations5-l10n) where Debian puts
    // them: the program maps both.
    void qtFindsItsOwnPlatformAndCatalogue_data() {
        QTest::addColumn<QString>("platform");
        QTest::newRow("offscreen") << QStringLiteral("offscreen");
        QTest::newRow("xcb (Xvfb)") << QStringLiteral("xcb");
    }
    void qtFindsItsOwnPlatformAndCatalogue() {
        QFETCH(QString, platform);
        const QString catalogue = QLibraryInfo::location(QLibraryInfo::TranslationsPath) + "/qtbase_fr.qm";
        const QString plugIn = QLibraryInfo::location(QLibraryInfo::PluginsPath) + "/platforms/libq" + platform + ".so";
        if (!QFileInfo::exists(catalogue))
            QSKIP("Qt's French catalogue is not installed (qttranslations5-l10n)");
        QProcessEnvironment env = environment();
        for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"})
            env.insert(name, "fr_FR.UTF-8");
        env.insert("LANGUAGE", "fr");
        QProcess server;
        if (platform == "xcb") {
            server.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
            if (!server.waitForStarted(10000))
                QSKIP("no Xvfb here");
            QElapsedTimer clock;
            clock.start();
            while (!server.canReadLine() && clock.elapsed() < 20000)
                server.waitForReadyRead(100);
            const QByteArray display = server.readLine().trimmed();
            QVERIFY2(!display.isEmpty(), "Xvfb named no display");
            env.remove("QT_QPA_PLATFORM");
            env.insert("DISPLAY", ":" + display);
        }
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(session());
        program.start(m_folder + "/tessaline", {"--tools"});
        QVERIFY(program.waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        QByteArray maps;
        while (clock.elapsed() < kRunLimitMs && program.state() == QProcess::Running &&
               !(maps.contains(QFile::encodeName(plugIn)) && maps.contains(QFile::encodeName(catalogue)))) {
            QTest::qWait(50);
            maps = readAll(QString("/proc/%1/maps").arg(program.processId()));
        }
        ::kill(pid_t(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(30000);
        if (!ended)
            program.kill();
        if (server.state() == QProcess::Running) {
            server.terminate();
            server.waitForFinished(5000);
        }
        QVERIFY2(maps.contains(QFile::encodeName(plugIn)), qPrintable(plugIn + " is not loaded:\n" + maps));
        QVERIFY2(maps.contains(QFile::encodeName(catalogue)), qPrintable(catalogue + " is not loaded"));
        QVERIFY2(ended && program.exitCode() == 0, program.readAllStandardError().constData());
    }
};

TS_TEST(SearchPathsTest)
TS_TEST(LoadedCodeTest)
#include "tst_loaded_code.moc"
