#pragma once

#include <FolderRoot.h>
#include <RunFolder.h>

#include <QString>

// Where a wired Logic keeps the handheld's database "sorbenne.db" while it works
// on it: a fresh folder of this account alone in its temporary folder
// (RunFolder, "tessaline-work-" and six random characters, mode 0700), held
// while the Logic works in it. The download writes it there, the backup copies
// it from there, the round engine works on it there (its "temp" folder
// included) and the upload sends it back from there: in a program folder other
// accounts may write, none of them can change the database between the
// download, the engine's work and the send-back, and nothing a killed run
// leaves stops another account's run.
//
// The program folder's own "sorbenne.db" gets a copy of it once the Logic is
// done with it (publish), as the office and the tools expect to find it there;
// that copy is never read back. The folder goes with this object, walked by
// descriptors; what a run killed meanwhile left is removed at the next run of
// this account (RunFolder::removeLeft).
class WorkDatabase {
public:
    WorkDatabase() = default;
    ~WorkDatabase();
    WorkDatabase(const WorkDatabase&) = delete;
    WorkDatabase& operator=(const WorkDatabase&) = delete;

    // Makes the folder once, for the current folder, the program folder of the
    // run; false with `failure` naming the path and the mend.
    bool prepare(QString* failure);

    // The folder, empty before prepare(): for SQLite (the round engine, the
    // database's checks), which names the database's journal by its real path and
    // opens no database through a link.
    QString folder() const { return m_folder.path(); }
    // "sorbenne.db" in it.
    QString file() const;
    // The folder as this process reaches it through the descriptor it holds open
    // (/proc/self/fd/N): what the download writes, the backup copies and the
    // upload sends is found in this folder, never by its name in the temporary
    // folder. Empty before prepare().
    QString reachedFolder() const;
    // "sorbenne.db" in it, reached so.
    QString reachedFile() const;
    // The temporary folder the work folder lies in, for people.
    QString temporaryFolder() const;

    // `text` as it would read with the database in the program folder: its
    // folder named as the program folder, so that the messages of the engine and
    // the backup say "sorbenne.db" of the program folder, as the office knows it.
    QString asProgramFolders(const QString& text) const;

    // Puts a copy of the database, when there is one, at "sorbenne.db" of the
    // current folder, through SharedSaveFile (a link there is replaced, another
    // account's file written over in place where this account may). A failure is
    // logged, naming the path: the handheld's outcome stands either way.
    void publish() const;

private:
    FolderRoot m_program;
    RunFolder m_folder;
};
