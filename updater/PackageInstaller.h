#pragma once

#include "FolderRoot.h"

#include <QString>
#include <QStringList>
#include <QVector>

// Puts the files of an update package into the program folder, all or nothing.
//
// Every entry name is checked before anything is extracted: a name is a path
// relative to the program folder, so an absolute path, a ".." part, a drive
// letter, a backslash, a symbolic link, or a target that resolves outside the
// program folder refuses the whole package. The package is then extracted in
// full beneath the work folder; only after that is the program folder touched.
// The program's executable is set aside as "tessaline.old" (the clean-up run
// settles it), then the entries are installed in the archive's order, each file
// it replaces kept aside, and any failure puts everything back. The program
// folder and the work folder are reached through their descriptors: no link in
// the program folder is followed, one on the way to an entry refuses it. The
// program's libraries go into its library folder ("lib"), the installer's alone
// (its group's too in a group's program folder): one another account owns or
// may write is refused, a missing one is made 0755 (by the group's rule in a
// group's folder), and a library gets 0755. Whatever the umask, every other
// folder it makes gets 0755 and every file 0644, a program 0755 (2775, 0664 and
// 0775 in a group's folder). The work folder (the
// hand-over folder, in the account's temporary folder) may lie on another
// filesystem than the program folder: a file then crosses between them as a
// copy put in place whole.
class PackageInstaller {
public:
    static const char* const kExtractFolder;  // "update", beneath the work folder
    static const char* const kPreviousFolder; // "previous": replaced files kept aside, beneath the work folder

    PackageInstaller(QString workFolder, QString programFolder);

    // False with the reason in `error`; the program folder is then as it was.
    bool install(const QString& packagePath, QString* error);

    // Why an entry name is refused, or an empty text.
    static QString nameProblem(const QString& name);

private:
    struct Step {
        enum Kind { SetAside, Replaced, Added, MadeFolder } kind;
        QString target; // beneath the program folder
        QString
            backup; // where the previous file waits: beneath the work folder, or the program folder's "tessaline.old"
    };

    bool listEntries(const QString& packagePath, QStringList* entries, QString* error) const;
    bool resolvesInside(const QString& name) const;
    bool extract(const QString& packagePath, const QStringList& entries, QString* error) const;
    bool setProgramAside(QString* error);
    // Moves `from` beneath `source` to `to` beneath `target`, replacing what is
    // there: renamed on one filesystem; across two, copied whole beside `to`,
    // renamed into place, then removed at `from`. A link is moved itself.
    static bool move(const FolderRoot& source, const QString& from, const FolderRoot& target, const QString& to,
                     QString* error);
    bool installEntry(const QString& name, QString* error);
    // Creates `folder` and its missing parents, each one journalled.
    bool makeFolders(const QString& folder, QString* error);
    // Whether the library folder found in the program folder (`seen`) may take
    // libraries: its installer's alone (in a group's program folder, its group's
    // too). False with the reason in `error`.
    bool libraryFolderTrusted(const struct stat& seen, QString* error) const;
    // Whether the program folder (`program`) is a group's: its group may write it, others may not.
    static bool groupFolder(const struct stat& program);
    void setRights(const QString& name, const QString& target, const QString& previous) const;
    void rollBack();

    QString m_workFolder;
    QString m_programFolder;
    FolderRoot m_program;
    FolderRoot m_work;
    QVector<Step> m_journal;
};
