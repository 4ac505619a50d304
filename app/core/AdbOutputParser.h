#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the debug bridge prints, read by pure functions so that every rule can be
// checked against recorded outputs without starting the tool.
class AdbOutputParser {
public:
    // The tool's output as one text: UTF-8, cut at the first NUL byte.
    static QString decode(const QByteArray& output);

    // The serials of the handhelds ready for use, in the order of the listing.
    // A line counts when it holds "device", is not the header, and its state
    // field (after the first tab) is exactly "device": "unauthorized",
    // "offline" and "no permissions (... device.html)" lines are not ready.
    static QStringList readySerials(const QString& output);

    // The server could not be reached ("bad status code").
    static bool hasBadStatus(const QString& output);

    // The tool refused the command: a bad status, or its answer to arguments it
    // does not understand (its usage text, or "adb: unknown command ...").
    static bool isRejected(const QString& output);

    // The tool reports a failure of its own: a line beginning "error:" or
    // "adb: error:" (device not found, offline, unauthorized, none or several).
    static bool reportsError(const QString& output);

    // Splits a command line at every single blank; two blanks in a row give an
    // empty argument at that place.
    static QStringList splitCommandLine(const QString& line);
};
