#pragma once

// A plain SQLite connection of the tests' own, to build fixtures and to look at
// what the manager left, while the manager's own connection is closed.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <string>

class SqliteFile {
public:
    explicit SqliteFile(const QString& path) {
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        exec("PRAGMA synchronous=OFF;");
    }
    ~SqliteFile() { sqlite3_close_v2(m_db); }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    bool exec(const std::string& sql) {
        char* message = nullptr;
        const int code = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message);
        m_lastError = message ? QString::fromUtf8(message) : QString();
        sqlite3_free(message);
        return code == SQLITE_OK;
    }

    // Every row of the first statement, each column as text ("NULL" for null).
    QList<QStringList> rows(const std::string& sql) {
        QList<QStringList> result;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            m_lastError = QString::fromUtf8(sqlite3_errmsg(m_db));
            return result;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                row << (text ? QString::fromUtf8(reinterpret_cast<const char*>(text)) : QStringLiteral("NULL"));
            }
            result << row;
        }
        sqlite3_finalize(statement);
        return result;
    }

    // The first column of the first row, or a null text without a row.
    QString value(const std::string& sql) {
        const QList<QStringList> all = rows(sql);
        return all.isEmpty() || all.first().isEmpty() ? QString() : all.first().first();
    }

    int integer(const std::string& sql) { return value(sql).toInt(); }

    QStringList column(const std::string& sql) {
        QStringList values;
        for (const QStringList& row : rows(sql))
            values << row.value(0);
        return values;
    }

    QString lastError() const { return m_lastError; }

private:
    sqlite3* m_db = nullptr;
    QString m_lastError;
};
