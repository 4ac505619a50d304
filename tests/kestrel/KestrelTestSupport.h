#pragma once

// Helpers shared by the libKestrel tests: a process log captured in a temporary
// file, and small readers of query results through the manager itself (the
// connection holds its file exclusively, so no second connection can read it).

#include "DBManagerTestAccess.h"

#include <log.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <string>

namespace kestrel_test {

class LogCapture {
public:
    LogCapture() : m_previous(io::log::initializer::m_logFileName) {
        m_path = m_dir.filePath("tessaline.log");
        io::log::initializer::m_logFileName = m_path.toStdString();
    }
    ~LogCapture() { io::log::initializer::m_logFileName = m_previous; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QString text() const {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Lines written by the manager at a level, without time and tag.
    QStringList lines(const QString& level) const {
        QStringList found;
        const QString marker =
            QStringLiteral(" log ") + level.rightJustified(8, ' ') + QStringLiteral("  {DBManager} ");
        const QStringList all = text().split(QStringLiteral("\r\n"));
        for (const QString& line : all) {
            const int at = line.indexOf(marker);
            if (at >= 0)
                found << line.mid(at + marker.size());
        }
        return found;
    }
    void clear() const { QFile::remove(m_path); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::string m_previous;
};

inline QString columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

// Every row of a statement, columns joined by "|"; NULL shows as "NULL".
inline QStringList rows(const std::string& sql, bool* ok = nullptr) {
    QStringList result;
    const bool done = DBManager::getInstance().executeQuery(sql, false, [&result](sqlite3_stmt* statement) {
        QStringList columns;
        for (int c = 0; c < sqlite3_column_count(statement); ++c)
            columns << (sqlite3_column_type(statement, c) == SQLITE_NULL ? QStringLiteral("NULL")
                                                                         : columnText(statement, c));
        result << columns.join('|');
    });
    if (ok)
        *ok = done;
    return result;
}

inline QString scalar(const std::string& sql) {
    const QStringList all = rows(sql);
    return all.isEmpty() ? QString() : all.first();
}

inline long long count(const std::string& sql) {
    return scalar(sql).toLongLong();
}

// A folder holding a "temp" sub-folder, ready for an open with the temp-folder setting.
inline QString makeDatabaseFolder(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QDir().mkpath(path + "/temp");
    return path;
}

} // namespace kestrel_test
