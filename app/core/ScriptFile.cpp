#include "ScriptFile.h"

#include "ScriptGrammar.h"

#include "RegularFile.h"

ScriptFile ScriptFile::read(const QString& path, qint64 maxBytes) {
    ScriptFile script;
    const RegularFile file = RegularFile::read(path, maxBytes);
    switch (file.status) {
    case RegularFile::Status::Read:
        break;
    case RegularFile::Status::NotRegular:
        script.failure = QStringLiteral("CRITICAL|SCRIPT FILE NOT A REGULAR FILE ") + path;
        return script;
    case RegularFile::Status::TooLarge:
        script.failure = QStringLiteral("CRITICAL|SCRIPT FILE TOO LARGE ") + path;
        return script;
    case RegularFile::Status::Missing:
    case RegularFile::Status::Unreadable:
    case RegularFile::Status::NotTrusted:
        script.failure = QStringLiteral("CRITICAL|SCRIPT FILE NOT FOUND ") + path;
        return script;
    }
    const QByteArray& bytes = file.bytes;
    script.lines = ScriptGrammar::decode(bytes).split(QLatin1Char('\n'));
    for (QString& line : script.lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return script;
}
