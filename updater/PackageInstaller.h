#pragma once

#include "FolderRoot.h"
#include "InstallStage.h"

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
// A package that brings the program's executable keeps a copy of the one there
// as "tessaline.old" (the clean-up run settles it); one that brings none leaves
// the program as it is. The entries are installed in the archive's order: each
// file is made whole in a stage of this account alone beneath the program
// folder (InstallStage), given its rights there, and renamed to its name, which
// replaces what lies there in one step, never following it, so that no other
// account can be in between; the file it replaces, when it is the installer's,
// is kept in the work folder first, and any failure puts everything back. Once
// all are in place, every name installed must lead to the file the install put
// there; anything else is named with whose it is, and the install undone. The
// program folder and the work folder are reached through their descriptors: no
// link in the program folder is followed, one on the way to an entry refuses
// it. The program's libraries go into its library folder ("lib"), the
// installer's alone (its group's too in a group's program folder): one another
// account owns or may write is refused. Each file and folder it puts there gets
// the rights the install gives its kind (InstalledFiles::giveRights), whatever
// the umask and whichever account updates: a folder 0755, a program 0755, a
// library 0644, any other file 0644; in a group's program folder the folder's
// group and 2775, 0775, 0644 and 0664, so that the group, any member or root
// updating, keeps the program. A folder of the installer's (in a group's
// folder, one of its group, whichever member made it) takes the package's
// files. Once installed, what an earlier update left there of another group, or
// that accounts the folder does not trust may write, is mended where this
// account may, and named otherwise, with the names the program shares that
// another account holds (notes()). The work folder (the hand-over folder, in
// the account's temporary folder) may lie on another filesystem than the
// program folder: a file then crosses between them as a copy, which keeps its
// group where it may.
class PackageInstaller {
public:
    static const char* const kExtractFolder;  // "update", beneath the work folder
    static const char* const kPreviousFolder; // "previous": replaced files kept aside, beneath the work folder

    PackageInstaller(QString workFolder, QString programFolder);

    // False with the reason in `error`; the program folder is then as it was.
    bool install(const QString& packagePath, QString* error);

    // Why an entry name is refused, or an empty text.
    static QString nameProblem(const QString& name);

    // What the last install that succeeded has to say beside its success, a
    // sentence each: the program files it mended ("Mended: …"), those it could
    // not with the one command that mends them, and what it made, kept or found
    // taken among the names the program shares.
    QStringList notes() const { return m_notes; }

private:
    struct Step {
        enum Kind { SetAside, Replaced, Added, MadeFolder } kind;
        QString target; // beneath the program folder
        // Where the previous file waits, beneath the work folder.
        QString backup;
        // The file put there, for an added one: a roll-back removes only that.
        dev_t device = 0;
        ino_t inode = 0;
    };

    bool listEntries(const QString& packagePath, QStringList* entries, QString* error) const;
    bool resolvesInside(const QString& name) const;
    bool extract(const QString& packagePath, const QStringList& entries, QString* error) const;
    bool setProgramAside(QString* error);
    // Moves `from` beneath `source` to `to` beneath `target`, replacing what is
    // there: renamed on one filesystem; across two, copied whole in `stage` (when
    // given, else beside `to`), renamed into place, then removed at `from`. A
    // link is moved itself.
    static bool move(const FolderRoot& source, const QString& from, const FolderRoot& target, const QString& to,
                     InstallStage* stage, QString* error);
    // Keeps what lies at `from` beneath `source` at `to` beneath `target` too,
    // leaving it where it is: a second name where the system gives one, else a
    // copy made whole in `stage` (when given, else at `to`) and renamed there.
    static bool keepCopy(const FolderRoot& source, const QString& from, const FolderRoot& target, const QString& to,
                         InstallStage* stage, QString* error);
    bool installEntry(const QString& name, QString* error);
    // Creates `folder` and its missing parents, each one journalled.
    bool makeFolders(const QString& folder, QString* error);
    // Creates the missing folder `path`, journalled, with the installer's rights.
    bool makeFolder(const QString& path, QString* error);
    // Whether the library folder found in the program folder (`seen`) may take
    // libraries: its installer's alone (in a group's program folder, its group's
    // too). False with the reason in `error`.
    bool libraryFolderTrusted(const struct stat& seen, QString* error) const;
    // Gives the file `staged` in the stage, about to be put at `target`, the
    // installer's rights for its kind; false with the reason in `error`.
    bool giveRights(const QString& name, const QString& target, const QString& staged, const QString& previous,
                    QString* error) const;
    // Why a name installed does not lead to the file put there; empty when every one does.
    QString misplaced() const;
    void rollBack();

    QString m_workFolder;
    QString m_programFolder;
    FolderRoot m_program;
    FolderRoot m_work;
    InstallStage m_stage;
    QVector<Step> m_journal;
    // Every file put in place, as put there.
    QVector<Step> m_placed;
    QStringList m_notes;
};
