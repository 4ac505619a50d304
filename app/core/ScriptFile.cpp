#include "ScriptFile.h"

#include "ScriptGrammar.h"

#include "FolderMend.h"
#include "FolderRoot.h"
#include "RegularFile.h"

#include <QFile>

#include <cerrno>

#include <sys/stat.h>

ScriptFile ScriptFile::read(const QString& path, qint64 maxBytes) {
    return take(RegularFile::read(path, maxBytes), path);
}

ScriptFile ScriptFile::readOfFolder(const FolderRoot& program, const QString& path, qint64 maxBytes) {
    const RegularFile file = RegularFile::readInput(program, path, QStringLiteral("no run carries it out"), maxBytes);
    ScriptFile script = take(file, path);
    // Behind a folder this account may not look into: named, with who removes
    // it where it is the program folder's (a name its settings give, which no
    // user names instead).
    struct stat seen {};
    const int unseen =
        file.status == RegularFile::Status::Unreadable && ::lstat(QFile::encodeName(path).constData(), &seen) != 0
            ? errno
            : 0;
    if (unseen == EACCES || unseen == EPERM)
        script.cause = QStringLiteral("%1 cannot be read: it cannot be looked at: %2")
                           .arg(path, FolderMend::unexamined(path, unseen));
    // The one way out that waits for no other account: a script of its own, named.
    if (file.status == RegularFile::Status::NotTrusted || file.status == RegularFile::Status::NotRegular)
        script.cause += QStringLiteral("; or this account names a script of its own with --script");
    return script;
}

ScriptFile ScriptFile::take(const RegularFile& file, const QString& path) {
    ScriptFile script;
    script.cause = file.failure;
    // The office reads these lines: their forms stay, whatever the cause.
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
        if (script.cause.isEmpty())
            script.cause = QStringLiteral("%1 cannot be read").arg(path);
        return script;
    }
    script.cause.clear();
    const QByteArray& bytes = file.bytes;
    script.lines = ScriptGrammar::decode(bytes).split(QLatin1Char('\n'));
    for (QString& line : script.lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return script;
}
