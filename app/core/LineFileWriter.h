#pragma once

#include "RunFolder.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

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
// fill a staging file in a private temporary folder (RunFolder), which is then
// committed. The folder is held by the system's lock on a file in it while it is
// in use, and marked as this program's once held, so that the next run can tell
// one left by a killed run from one a live run is filling, and both from a
// folder of the user's that happens to bear a like name. The staging file is
// made through the folder's descriptor and kept open from then on: the producer
// is handed a path through that open file (/proc/self/fd/N), and the commit reads
// the same open file, so nothing ever looks the file up by its name again.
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
    // goes with the writer: a path that opens the file this writer holds open
    // (under /proc/self/fd), valid while the writer lives. Empty when the target
    // is refused or no such file can be made.
    QString stagingFile();
    // The staging folder's own path, for people.
    QString stagingFolder() const { return m_staging.path(); }
    // `text` with the path stagingFile() gave replaced by the target's, as the
    // office knows the file.
    QString shownAsTarget(const QString& text) const;
    // What the staging file holds now; false with the reason when it cannot be read.
    bool stagedBytes(QByteArray* bytes);
    // Puts what the producer wrote into the staging file at the target.
    bool commitStaged();

    // Puts `bytes` at the target.
    bool write(const QByteArray& bytes);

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
    // Removes the staging folder, then gives its hold up.
    void dropStaging();

    // This writer's staging folder of its own, in the temporary folder.
    RunFolder m_staging;
    // The staging file, open for as long as the folder is held.
    UniqueFd m_staged;
    QString m_stagingFile;
};
