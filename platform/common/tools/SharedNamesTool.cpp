// Run by `cmake --install`: with --installer-folders, before the program's files
// are put in place, makes the folders the installer alone writes (refusing one
// another account made there beforehand, or its settings, or an install by an
// account whose work every other account's run would refuse) and a program
// folder open to all sticky (InstalledFolders); with --put, puts the program's
// files in place, each made whole where no other account can reach it and
// renamed to its name, then checks that every name leads to what it put there
// (InstalledFiles); with --settings DEFAULTS, keeps the settings the installer
// may keep or writes DEFAULTS' content there anew; without, once the program's
// files are in place, makes the names the program shares at the top of a
// program folder other accounts may write, for the folder's owner (SharedNames).

#include "FolderRoot.h"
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

const char* const kUsage = "usage: tessaline-shared-names [--installer-folders | --settings DEFAULTS] PROGRAM_FOLDER\n"
                           "       tessaline-shared-names --put PROGRAM_FOLDER [--strip STRIP] KIND:NAME=SOURCE...\n"
                           "         KIND: program, library, text, or link (SOURCE: what the link names)";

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
    const bool installerFolders = argc == 3 && std::strcmp(argv[1], "--installer-folders") == 0;
    const bool settings = argc == 4 && std::strcmp(argv[1], "--settings") == 0;
    const bool put = argc >= 3 && std::strcmp(argv[1], "--put") == 0;
    if (argc != 2 && !installerFolders && !settings && !put) {
        std::cerr << kUsage << std::endl;
        return 64;
    }
    const QString path = QFile::decodeName(put ? argv[2] : argv[argc - 1]);
    QString strip;
    QList<InstalledFiles::File> files;
    for (int i = 3; put && i < argc; ++i) {
        InstalledFiles::File file;
        if (std::strcmp(argv[i], "--strip") == 0 && i + 1 < argc) {
            strip = QFile::decodeName(argv[++i]);
        } else if (fileOf(QFile::decodeName(argv[i]), &file)) {
            files << file;
        } else {
            std::cerr << kUsage << std::endl;
            return 64;
        }
    }
    // The mends it prints act on the names of that program folder.
    FolderRoot::setProgramFolder(path);
    QString failure;
    const FolderRoot program = FolderRoot::open(path, &failure);
    if (!program.isValid()) {
        std::cerr << QFile::encodeName(failure).constData() << std::endl;
        return 1;
    }
    if (installerFolders || settings || put) {
        QStringList lines;
        bool done = false;
        if (installerFolders) {
            done = InstalledFolders::prepare(program, &lines);
        } else if (put) {
            done = InstalledFiles::put(program, files, strip, &lines);
        } else {
            const RegularFile defaults = RegularFile::read(QFile::decodeName(argv[2]));
            if (defaults.isRead())
                done = InstalledFolders::installSettings(program, defaults.bytes, &lines);
            else
                lines << defaults.failure;
        }
        print(lines, done);
        return done ? 0 : 1;
    }
    print(SharedNames::make(program), true);
    return 0;
}
