#include "ScriptFile.h"

#include "ScriptGrammar.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ScriptFile ScriptFile::read(const QString& path, qint64 maxBytes) {
    ScriptFile script;
    const QString notFound = QStringLiteral("CRITICAL|SCRIPT FILE NOT FOUND ") + path;
    // Opened without blocking and checked on the open descriptor: a pipe put in the
    // script's place between a check and the open cannot hold the run.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        script.failure = notFound;
        return script;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        script.failure = QStringLiteral("CRITICAL|SCRIPT FILE NOT A REGULAR FILE ") + path;
        return script;
    }
    if (info.st_size > maxBytes) {
        ::close(fd);
        script.failure = QStringLiteral("CRITICAL|SCRIPT FILE TOO LARGE ") + path;
        return script;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        script.failure = notFound;
        return script;
    }
    // Read no further than the limit, even if the file grows meanwhile.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        script.failure = QStringLiteral("CRITICAL|SCRIPT FILE TOO LARGE ") + path;
        return script;
    }
    script.lines = ScriptGrammar::decode(bytes).split(QLatin1Char('\n'));
    for (QString& line : script.lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return script;
}
