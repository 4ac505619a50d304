// Run by `cmake --install`: with --installer-folders, before the program's files
// are put in place, makes the folders the installer alone writes (refusing one
// another account made there beforehand, or its settings, or an install by an
// account whose work every other account's run would refuse) and a program
// folder open to all sticky (InstalledFolders); with --settings DEFAULTS, keeps
// the settings the installer may keep or writes DEFAULTS' content there anew;
// without, once the program's files are in place, makes the names the program
// shares at the top of a program folder other accounts may write, for the
// folder's owner (SharedNames).

#include "FolderRoot.h"
#include "InstalledFolders.h"
#include "RegularFile.h"
#include "SharedNames.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstring>
#include <iostream>

int main(int argc, char* argv[]) {
    const bool installerFolders = argc == 3 && std::strcmp(argv[1], "--installer-folders") == 0;
    const bool settings = argc == 4 && std::strcmp(argv[1], "--settings") == 0;
    if (argc != 2 && !installerFolders && !settings) {
        std::cerr << "usage: tessaline-shared-names [--installer-folders | --settings DEFAULTS] PROGRAM_FOLDER"
                  << std::endl;
        return 64;
    }
    const QString path = QFile::decodeName(argv[argc - 1]);
    // The mends it prints act on the names of that program folder.
    FolderRoot::setProgramFolder(path);
    QString failure;
    const FolderRoot program = FolderRoot::open(path, &failure);
    if (!program.isValid()) {
        std::cerr << QFile::encodeName(failure).constData() << std::endl;
        return 1;
    }
    if (installerFolders || settings) {
        QStringList lines;
        bool done = false;
        if (installerFolders) {
            done = InstalledFolders::prepare(program, &lines);
        } else {
            const RegularFile defaults = RegularFile::read(QFile::decodeName(argv[2]));
            if (defaults.isRead())
                done = InstalledFolders::installSettings(program, defaults.bytes, &lines);
            else
                lines << defaults.failure;
        }
        for (const QString& line : lines)
            (done ? std::cout : std::cerr) << "-- " << QFile::encodeName(line).constData() << std::endl;
        return done ? 0 : 1;
    }
    for (const QString& line : SharedNames::make(program))
        std::cout << "-- " << QFile::encodeName(line).constData() << std::endl;
    return 0;
}
