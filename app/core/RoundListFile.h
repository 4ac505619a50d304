#pragma once

#include <QString>
#include <QStringList>

// A round list file as the office gives it: ISO-8859-1 lines, the round lines
// starting with '0', the round's code in columns 2 to 9 and its name in 10 to 29.
class RoundListFile {
public:
    QStringList names;
    QStringList codes;

    // False when the file cannot be opened; the lists are empty then.
    static bool read(const QString& path, RoundListFile* list);
};
