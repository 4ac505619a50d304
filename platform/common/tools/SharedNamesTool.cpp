// Run by `cmake --install`: writes the program folder PROGRAM_FOLDER, opened once
// (InstallPrefix: refused before anything is written where another account may
// put a folder or a link of its own at its name), and every step beneath that
// one folder: the folders the installer alone writes (refusing one another
// account made there beforehand, or its settings, or an install by an account
// whose work every other account's run would refuse) and a program folder open
// to all made sticky (InstalledFolders); the program's files, each made whole
// where no other account can reach it and renamed to its name, then checked to
// lead to what it put there (InstalledFiles); the settings the installer may
// keep, or DEFAULTS' content written there anew; the names the program shares at
// the top of a program folder other accounts may write, made for the folder's
// owner (SharedNames). Last, PROGRAM_FOLDER must still lead to the folder it
// wrote. The exit code says which step stopped it.

#include "FolderRoot.h"
#include "InstallPrefix.h"
#include "InstalledFiles.h"
#include "InstalledFolders.h"
#include "RegularFile.h"
#include "SharedNames.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstring>
#include <iostream>

namespace {

const char* const kUsage =
    "usage: tessaline-shared-names --install PROGRAM_FOLDER --settings DEFAULTS [--strip STRIP] KIND:NAME=SOURCE...\n"
    "         KIND: program, library, text, or link (SOURCE: what the link names)";

// Exit codes: the step that stopped the install.
enum Stopped {
    kDone = 0,
    kProgramFolder = 2,    // refused or not opened: nothing written
    kInstallerFolders = 3, // InstalledFolders::prepare
    kFiles = 4,            // InstalledFiles::put
    kSettings = 5,         // InstalledFolders::installSettings
    kMoved = 6,            // the program folder's name led elsewhere at the end
    kUsageError = 64,
};

// One file to put, "KIND:NAME=SOURCE"; false when it is not one.
bool fileOf(const QString& argument, InstalledFiles::File* file) {
    const int colon = argument.indexOf(QLatin1Char(':'));
    const int equals = argument.indexOf(QLatin1Char('='), colon + 1);
    if (colon <= 0 || equals <= colon + 1 || equals == argument.size() - 1)
        return false;
    const QString kind = argument.left(colon);
    if (kind == QLatin1String("program"))
        file->kind = InstalledFiles::Kind::Program;
    else if (kind == QLatin1String("library"))
        file->kind = InstalledFiles::Kind::Library;
    else if (kind == QLatin1String("text"))
        file->kind = InstalledFiles::Kind::Text;
    else if (kind == QLatin1String("link"))
        file->kind = InstalledFiles::Kind::Link;
    else
        return false;
    file->name = argument.mid(colon + 1, equals - colon - 1);
    file->source = argument.mid(equals + 1);
    return true;
}

void print(const QStringList& lines, bool done) {
    for (const QString& line : lines)
        (done ? std::cout : std::cerr) << "-- " << QFile::encodeName(line).constData() << std::endl;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 5 || std::strcmp(argv[1], "--install") != 0 || std::strcmp(argv[3], "--settings") != 0) {
        std::cerr << kUsage << std::endl;
        return kUsageError;
    }
    const QString path = QFile::decodeName(argv[2]);
    QString strip;
    QList<InstalledFiles::File> files;
    for (int i = 5; i < argc; ++i) {
        InstalledFiles::File file;
        if (std::strcmp(argv[i], "--strip") == 0 && i + 1 < argc) {
            strip = QFile::decodeName(argv[++i]);
        } else if (fileOf(QFile::decodeName(argv[i]), &file)) {
            files << file;
        } else {
            std::cerr << kUsage << std::endl;
            return kUsageError;
        }
    }
    // Read before anything is written: a build without them installs nothing.
    const RegularFile defaults = RegularFile::read(QFile::decodeName(argv[4]));
    if (!defaults.isRead()) {
        print({defaults.failure}, false);
        return kSettings;
    }

    QStringList lines;
    const FolderRoot program = InstallPrefix::open(path, &lines);
    print(lines, program.isValid());
    if (!program.isValid())
        return kProgramFolder;
    // The mends it prints from now on act on the names of the folder it opened
    // (the one the installer's own link names, where it followed one).
    FolderRoot::setProgramFolder(program.path());

    // A step that fails because its folder was moved or removed meanwhile says so.
    const auto stopped = [&](Stopped step) {
        const QString moved = InstallPrefix::moved(program, path);
        if (!moved.isEmpty())
            print({moved}, false);
        return moved.isEmpty() ? step : kMoved;
    };
    lines.clear();
    bool done = InstalledFolders::prepare(program, &lines);
    print(lines, done);
    if (!done)
        return stopped(kInstallerFolders);
    lines.clear();
    done = InstalledFiles::put(program, files, strip, &lines);
    print(lines, done);
    if (!done)
        return stopped(kFiles);
    lines.clear();
    done = InstalledFolders::installSettings(program, defaults.bytes, &lines);
    print(lines, done);
    if (!done)
        return stopped(kSettings);
    print(SharedNames::make(program), true);
    return stopped(kDone);
}
