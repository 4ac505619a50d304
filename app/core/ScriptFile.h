#pragma once

#include <QString>
#include <QStringList>

// The script a run reads: only a regular file, and only up to a size limit, so
// that a named pipe cannot hold the run for ever nor a device without end
// exhaust the memory. Its lines come without their line ends.
class ScriptFile {
public:
    // "script_max_bytes" in tessaline.ini.
    static constexpr qint64 kDefaultMaxBytes = 64LL * 1024 * 1024;

    QStringList lines;
    // The status file's CRITICAL line when the script cannot be read; empty else.
    QString failure;

    static ScriptFile read(const QString& path, qint64 maxBytes = kDefaultMaxBytes);
};
