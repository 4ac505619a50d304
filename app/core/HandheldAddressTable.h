#pragma once

#include "Record.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The handhelds reached by IP address: "manual_identification.csv" in the
// program folder, one "serial,address" a line. The discovery reads it, the about
// window edits it.
class HandheldAddressTable {
public:
    static const char* const kFileName; // "manual_identification.csv"

    // The table's file beside the program.
    static QString defaultPath();

    // One line: the first comma-separated piece, trimmed, is the serial, the last
    // the address; the bytes are UTF-8 up to the first NUL. The record is an
    // IP-listed handheld on `port`.
    static Record parseLine(const QByteArray& line, int port = -1);
    // A dotted address with every part read as decimal and written without leading
    // zeros ("010.000.001.025" is 10.0.1.25, never the octal 8.0.1.21); any other
    // text is returned as it is.
    static QString decimalAddress(const QString& address);
    // Every line of the file in order, blank ones included (each reader has its
    // own use for them); nothing when the file cannot be read, with why in
    // `problem` unless it is simply missing. Only a regular file of bounded size is read.
    static QList<Record> read(const QString& path, int port = -1, QString* problem = nullptr);
    // Writes one UTF-8 "serial,address" line per record that has both, aside and
    // renamed over the old file, so a failure never leaves half a table. False
    // with the reason in `error` when it cannot.
    static bool save(const QString& path, const QList<Record>& records, QString* error = nullptr);
};
