/*
 * Reads and writes the table of handhelds reached by address. read splits the file into lines and
 * hands each one to parseLine, which makes a Wi-Fi record marked online, with its address passed
 * through decimalAddress. save writes the records back through SharedSaveFile.
 */
#include "HandheldAddressTable.h"

#include "RegularFile.h"
#include "SharedSaveFile.h"

#include "CommunicationMode.h"
#include "ProgramFolder.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

const char* const HandheldAddressTable::kFileName = "manual_identification.csv";

QString HandheldAddressTable::defaultPath() {
    return programFolder() + "/" + kFileName;
}

Record HandheldAddressTable::parseLine(const QByteArray& line, int port) {
    QByteArray bytes = line;
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    const QStringList pieces = QString::fromUtf8(bytes).split(',');
    Record record;
    // split always yields at least one piece: a line without a comma gives the same text as serial
    // and address, and a blank line gives an empty record.
    record.serial = pieces.first().trimmed();
    record.address = decimalAddress(pieces.last().trimmed());
    record.port = port;
    record.mode = static_cast<int>(CommunicationMode::Wifi);
    record.status = QStringLiteral("online");
    return record;
}

QString HandheldAddressTable::decimalAddress(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    // Text that is not four dot-separated parts, such as a host name or "10.0.1", comes back
    // unchanged.
    if (parts.size() != 4)
        return address;
    QStringList decimal;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        // toInt takes a sign and blanks: only plain digits are a part of an address.
        if (!ok || part.isEmpty() || part.size() > 3 || value > 255 ||
            std::any_of(part.begin(), part.end(), [](QChar c) { return c < QLatin1Char('0') || c > QLatin1Char('9'); }))
            return address;
        decimal.append(QString::number(value));
    }
    return decimal.join(QLatin1Char('.'));
}

QList<Record> HandheldAddressTable::read(const QString& path, int port, QString* problem) {
    QList<Record> records;
    const RegularFile file = RegularFile::read(path);
    if (!file.isRead()) {
        if (problem && file.status != RegularFile::Status::Missing)
            *problem = file.failure;
        return records;
    }
    if (file.bytes.isEmpty())
        return records;
    QList<QByteArray> lines = file.bytes.split('\n');
    // The line end of the last line does not start another one.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (const QByteArray& line : lines)
        records.append(parseLine(line, port));
    return records;
}

bool HandheldAddressTable::save(const QString& path, const QList<Record>& records, QString* error) {
    QByteArray content;
    for (const Record& record : records) {
        // A record without a serial or an address is skipped, so the blank records that read keeps
        // are not written back.
        if (record.serial.isEmpty() || record.address.isEmpty())
            continue;
        content += record.serial.toUtf8() + ',' + record.address.toUtf8() + '\n';
    }
    // Any account that shares the program folder saves it in turn.
    return SharedSaveFile::write(path, content, error);
}
