#pragma once

#include <ProgramNames.h>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// The program folder's own settings: "tessaline.ini" (paths of the script and of
// the status file, the folder lock's wait, the transfer floor) and the line
// library's "VELKARN.ini" (the code page of the line files). Each folder's files
// are read once, the first time anything asks for them; every part of the
// program then reads this object. Every account's run of the folder takes them,
// so only a file the folder trusts (RegularFile::readInput: of this account,
// root or the folder's owner, in a group's folder its group, reached without a
// link, and writable by no other account) is read.
class ProgramSettings {
public:
    static constexpr const char* kFileName = ProgramNames::kSettings;
    static constexpr const char* kLineSettingsFileName = "VELKARN.ini";

    // The settings of `folder`, read on the first call for that folder.
    static const ProgramSettings& of(const QString& folder);
    // Reads the files of `folder` now, whatever was read before.
    static ProgramSettings read(const QString& folder);

    // A key of "tessaline.ini", or `fallback` when the file does not set it.
    QVariant value(const QString& key, const QVariant& fallback = QVariant()) const;
    // The script and status file, as the settings write them: glued to the
    // program folder's path as they are, so they carry their own "/" (a value
    // without it names a file beside the folder). The owner's choice, as the
    // command line's paths are the user's: a path out of the folder is taken.
    QString configPath() const;
    QString deployPath() const;
    // The largest script a run reads ("script_max_bytes", default 64 MiB).
    qint64 scriptMaxBytes() const;
    // Whether the line files are UTF-16LE rather than the 8-bit code page.
    bool utf16LineFiles() const { return m_utf16LineFiles; }
    // Why a settings file (not a regular file, a link, another account's or one
    // another account may write, too large) was refused, naming it and who mends
    // it: its values are not used. Empty when everything there was taken.
    QStringList problems() const { return m_problems; }

private:
    QHash<QString, QVariant> m_values;
    QStringList m_problems;
    bool m_utf16LineFiles = false;
};
