/*
 * Reads the debug bridge's printed output without running it: it decodes bytes, lists ready
 * serials, classifies failure text and splits command lines.
 */
#include "AdbOutputParser.h"

#include <QRegularExpression>

QString AdbOutputParser::decode(const QByteArray& output) {
    const int nul = output.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? output : output.left(nul));
}

QStringList AdbOutputParser::readySerials(const QString& output) {
    QStringList serials;
    // A CRLF ending leaves an empty line between the two characters, which the next check skips.
    const QStringList lines = output.split(QRegularExpression("[\r\n]"));
    for (const QString& line : lines) {
        // The header "List of devices attached" contains "device", so it needs its own exclusion;
        // "emulator-5554\tdevice" yields "emulator-5554".
        if (!line.contains("device") || line.contains("List of devices"))
            continue;
        const QStringList fields = line.split('\t');
        if (fields.size() < 2 || fields.at(1) != "device")
            continue;
        serials.append(fields.first());
    }
    return serials;
}

bool AdbOutputParser::hasBadStatus(const QString& output) {
    return output.contains("bad status code");
}

bool AdbOutputParser::isRejected(const QString& output) {
    return hasBadStatus(output) || output.contains("Android Debug Bridge version") ||
           output.contains("adb: unknown command");
}

bool AdbOutputParser::reportsError(const QString& output) {
    // The pattern is built once, and the multiline option anchors ^ at every line, so an error on
    // a later line still counts.
    static const QRegularExpression errorLine(QStringLiteral("^(adb: )?error:"), QRegularExpression::MultilineOption);
    return errorLine.match(output).hasMatch();
}

QStringList AdbOutputParser::splitCommandLine(const QString& line) {
    return line.split(' ');
}
