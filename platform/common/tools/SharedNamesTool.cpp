// Makes the names the program shares at the top of a program folder other
// accounts may write, for the folder's owner (SharedNames): run by
// `cmake --install` once the program's files are in place.

#include "FolderRoot.h"
#include "SharedNames.h"

#include <QFile>
#include <QString>

#include <iostream>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::cerr << "usage: tessaline-shared-names PROGRAM_FOLDER" << std::endl;
        return 64;
    }
    QString failure;
    const FolderRoot program = FolderRoot::open(QFile::decodeName(argv[1]), &failure);
    if (!program.isValid()) {
        std::cerr << QFile::encodeName(failure).constData() << std::endl;
        return 1;
    }
    for (const QString& line : SharedNames::make(program))
        std::cout << "-- " << QFile::encodeName(line).constData() << std::endl;
    return 0;
}
