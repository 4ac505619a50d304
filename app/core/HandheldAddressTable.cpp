#include "HandheldAddressTable.h"

#include "CommunicationMode.h"
#include "ProgramFolder.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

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
    record.serial = pieces.first().trimmed();
    record.address = pieces.last().trimmed();
    record.port = port;
    record.mode = static_cast<int>(CommunicationMode::Wifi);
    record.status = QStringLiteral("online");
    return record;
}

QList<Record> HandheldAddressTable::read(const QString& path, int port) {
    QList<Record> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    while (!file.atEnd())
        records.append(parseLine(file.readLine(), port));
    return records;
}

bool HandheldAddressTable::save(const QString& path, const QList<Record>& records, QString* error) {
    QByteArray content;
    for (const Record& record : records) {
        if (record.serial.isEmpty() || record.address.isEmpty())
            continue;
        content += record.serial.toUtf8() + ',' + record.address.toUtf8() + '\n';
    }
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}
