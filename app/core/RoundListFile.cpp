#include "RoundListFile.h"

#include "ScriptGrammar.h"

#include <QFile>
#include <QTextCodec>
#include <QTextStream>

bool RoundListFile::read(const QString& path, RoundListFile* list) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Read a line at a time: a round file of a large district is many megabytes.
    QTextStream in(&file);
    if (QTextCodec* codec = ScriptGrammar::officeCodec(file.peek(4)))
        in.setCodec(codec); // the decoder drops a byte-order mark itself
    QString line;
    while (in.readLineInto(&line)) {
        if (!line.startsWith(QLatin1Char('0')))
            continue;
        list->codes.append(line.mid(1, 8).trimmed());
        list->names.append(line.mid(9, 20).trimmed());
    }
    return true;
}
