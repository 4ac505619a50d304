/*
 * Redirects the process log to a file in a temporary folder for the object's lifetime and restores
 * the previous file name on destruction. Every reader reopens the file and splits it on "\r\n",
 * keeping only the lines tagged "{DBManager} ", so each call sees everything logged up to that
 * moment. clear removes the file, so later reads only see newer lines. Copying is deleted because
 * each copy would restore the log name on its own.
 */
#pragma once

// Sends the process log to a file of the test's own for as long as it lives.

#include <LogInitializer.h>

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

class LogCapture {
public:
    // The members are initialised before the body runs, so the temporary folder exists before its
    // path is taken.
    LogCapture() : m_previous(io::log::initializer::m_logFileName) {
        m_path = m_dir.filePath("process.log");
        io::log::initializer::m_logFileName = m_path.toStdString();
    }
    ~LogCapture() { io::log::initializer::m_logFileName = m_previous; }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The manager's lines, without time and level.
    QStringList lines() const {
        QFile file(m_path);
        QStringList result;
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const QString text = QString::fromUtf8(file.readAll());
        const QString tag = QStringLiteral("{DBManager} ");
        for (const QString& line : text.split(QStringLiteral("\r\n"))) {
            // The tag may appear anywhere in the line; everything after it is kept.
            const int at = line.indexOf(tag);
            if (at >= 0)
                result << line.mid(at + tag.size());
        }
        return result;
    }

    // Compares whole line texts after the tag, not substrings.
    bool has(const QString& text) const { return lines().contains(text); }

    // The level field of the first line that is exactly text.
    QString levelOf(const QString& text) const {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"))) {
            // Runs of spaces are collapsed, then the third space-separated field is taken; value
            // gives an empty string when there are fewer fields. For example, "a b   Normal
            // {DBManager} x" gives "Normal".
            if (line.endsWith(QStringLiteral("{DBManager} ") + text))
                return line.section(QLatin1Char(' '), 0, -1, QString::SectionSkipEmpty).split(' ').value(2);
        }
        return QString();
    }

    // The numbers of the lines "<prefix>N<suffix>", in log order.
    QList<int> numbers(const QString& prefix, const QString& suffix) const {
        QList<int> result;
        // Prefix and suffix are escaped so that dots and other symbols match literally, and the
        // anchors require the whole line to match. For example, "Database has been updated to
        // version 13." gives 13.
        const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(prefix) +
                                         QStringLiteral("(-?\\d+)") + QRegularExpression::escape(suffix) +
                                         QStringLiteral("$"));
        for (const QString& line : lines()) {
            const QRegularExpressionMatch match = pattern.match(line);
            if (match.hasMatch())
                result << match.captured(1).toInt();
        }
        return result;
    }

    QList<int> updatedVersions() const {
        // For example, migrating from 11 to 13 step by step would give [12, 13], provided each
        // step logs its own line.
        return numbers(QStringLiteral("Database has been updated to version "), QStringLiteral("."));
    }

    void clear() const { QFile::remove(m_path); }

private:
    QTemporaryDir m_dir;
    QString m_path;
    std::string m_previous;
};
