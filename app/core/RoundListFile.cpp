#include "RoundListFile.h"

#include <QFile>
#include <QTextStream>

bool RoundListFile::read(const QString& path, RoundListFile* list) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QTextStream in(&file);
    in.setCodec("ISO-8859-1");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.startsWith(QLatin1Char('0')))
            continue;
        list->names.append(line.mid(9, 20).trimmed());
        list->codes.append(line.mid(1, 8).trimmed());
    }
    return true;
}
