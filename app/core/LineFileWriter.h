#pragma once

#include "FolderRoot.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <memory>

class FileLock;
class QDateTime;
class QIODevice;

// Every file the program writes for the office (unloaded rounds and parameters,
// the handheld and round lists) goes through one writer: the bytes go to a
// temporary file beside the target that replaces it only once every write and
// the final commit succeeded, so a failure leaves the target as it was and
// nothing beside it. Only a regular file is ever replaced: a folder, a device
// or a named pipe at the target is refused before anything is written.
//
// Producers that write a file themselves (the round engine, the line writer)
// fill a staging file in a private temporary folder, which is then committed.
// The folder is held by the system's lock on a file in it while it is in use,
// and marked as this program's once held, so that the next run can tell one
// left by a killed run from one a live run is filling, and both from a folder
// of the user's that happens to bear a like name.
class LineFileWriter {
    Q_DECLARE_TR_FUNCTIONS(LineFileWriter)

public:
    explicit LineFileWriter(QString target);
    ~LineFileWriter();
    LineFileWriter(const LineFileWriter&) = delete;
    LineFileWriter& operator=(const LineFileWriter&) = delete;

    const QString& target() const { return m_target; }

    // Whether the target may be written: a name without NUL, its folder reached
    // without a link, and nothing there but a regular file (or a symbolic link,
    // which is replaced, never followed).
    bool checkTarget();

    // An empty file for a producer to fill, in a temporary folder of its own that
    // goes with the writer. Empty when the target is refused or no such file can
    // be made.
    QString stagingFile();
    // Puts what the producer wrote into the staging file at the target.
    bool commitStaged();

    // Puts `bytes` at the target.
    bool write(const QByteArray& bytes);

    // The staging folders' names in the machine's temporary folder start so.
    static constexpr const char* kStagingPrefix = "tessaline-staging-";
    // In each staging folder, written once its hold is taken: the folder is this program's.
    static constexpr const char* kMarkFileName = ".tessaline-staging";
    // Removes the staging folders a run left (killed before it could) and no live
    // run holds: the user's folders bearing the mark, and those of earlier
    // versions, unmarked, by their name, made before `runStart` and holding nothing
    // but the files an unload writes. A folder is removed whole or left as it is;
    // why one was left, or stopped half-way, goes to `problems`, a sentence each.
    // Returns the folders removed.
    static QStringList removeLeftStaging(const QDateTime& runStart, QStringList* problems = nullptr);

    // Why the last step failed, alone ("No space left on device"), and as the
    // command's error text: "Unable to write the file [target]: reason".
    QString reason() const { return m_reason; }
    QString failure() const { return failureText(m_target, m_reason); }
    static QString failureText(const QString& target, const QString& reason);

private:
    bool fail(const QString& reason);
    // Replaces the target with what `source` holds from its position to its end.
    bool replaceTarget(QIODevice& source);

    QString m_target;
    QString m_reason;
    // Takes the folder's hold, then marks it; false, with the reason, when either fails.
    bool holdAndMark();
    // Removes the staging folder, then gives its hold up.
    void dropStaging();

    // The machine's temporary folder, and in it this writer's staging folder of its own.
    FolderRoot m_temporary;
    FolderRoot m_staging;
    QString m_stagingName;
    std::unique_ptr<FileLock> m_stagingHold;
    QString m_stagingFile;
};
