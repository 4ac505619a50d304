#pragma once

#include <QString>
#include <QStringList>

// The rounds of a round file as the office gives it: its round lines start with
// '0', the round's code in columns 2 to 9 and its name in 10 to 29. The file is in
// the office's Windows code page unless a byte-order mark names another encoding.
class RoundListFile {
public:
    QStringList names;
    QStringList codes;

    // False when the file cannot be opened; the lists are empty then.
    static bool read(const QString& path, RoundListFile* list);
};
