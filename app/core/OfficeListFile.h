#pragma once

#include "LineFileWriter.h"

#include <QDateTime>
#include <QString>

#include <memory>

class oFileStream;

// A list file for the office (the handhelds, their rounds): made ready empty
// before anything is asked, so that yesterday's list never passes for today's,
// its lines gathered by the line writer, then put in place whole by the one
// line-file writer. A list that could not be written is not left behind.
class OfficeListFile {
public:
    OfficeListFile(QString target, int encoding);
    ~OfficeListFile();
    OfficeListFile(const OfficeListFile&) = delete;
    OfficeListFile& operator=(const OfficeListFile&) = delete;

    // Refuses a target that is not a regular file, empties the list there and
    // opens the lines' staging file. False with failure() when any of it fails.
    bool open();
    // One line and its CR LF. Throws what the line writer throws when it fails.
    void putLine(const QString& line);
    // Puts the lines at the target; false with failure() when that fails.
    bool commit();
    // Drops what was gathered; the emptied list stays.
    void abandon();

    // One line of a round list: the handheld's last 8 characters (blank-padded when
    // shorter), 8 blanks, the round's code padded to 8, and its last change in local
    // time as "yyyyMMddHHmm", or nothing when `lastChange` is not valid.
    static QString roundLine(const QString& handheld, const QString& code, const QDateTime& lastChange);

    bool isOpen() const { return m_stream != nullptr; }
    QString failure() const { return m_failure; }

private:
    bool fail(const QString& failure);

    QString m_target;
    int m_encoding;
    std::unique_ptr<LineFileWriter> m_writer;
    std::unique_ptr<oFileStream> m_stream;
    bool m_created = false;
    QString m_failure;
};
