#pragma once

#include <QString>
#include <QStringList>

class FolderRoot;
class RegularFile;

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
    // Why, naming the file and the way out, for whoever started the run and the
    // process log; empty when read.
    QString cause;

    // The script the user named (--script): the user's own choice, read as it is.
    static ScriptFile read(const QString& path, qint64 maxBytes = kDefaultMaxBytes);
    // A script the program folder open at `program` gives every account's run
    // (its default, or the one its settings name): read only when the folder
    // trusts it (RegularFile::readInput). A refused one is never carried out,
    // and its cause names the way out: a script of this account's own, named
    // with --script.
    static ScriptFile readOfFolder(const FolderRoot& program, const QString& path, qint64 maxBytes = kDefaultMaxBytes);

private:
    static ScriptFile take(const RegularFile& file, const QString& path);
};
