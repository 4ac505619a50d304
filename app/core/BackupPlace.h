#pragma once

#include "Clock.h"

#include <QDateTime>
#include <QString>

// Where the program keeps copies of what it takes from or gives to a handheld
// (its database, the round files loaded onto it), cabled and remote alike:
// "./backup/<serial>/yyyyMMdd/HHmmss" at the clock's time, or that name with
// "_1", "_2", … when it is taken. A copy never replaces or removes another: it
// goes into a folder of its own, or into the folder its caller already made
// for the same batch when its name is free there.
class BackupPlace {
public:
    explicit BackupPlace(const Clock* clock = &Clock::system()) : m_clock(clock) {}

    void setClock(const Clock* clock) { m_clock = clock ? clock : &Clock::system(); }
    const Clock& clock() const { return *m_clock; }

    // The folder name of a handheld's copies: the serial itself when it is made
    // of letters, digits, ".", "_", ":" and "-" only, and is no path step of its
    // own; otherwise every other character becomes "_" (and "." too, when the
    // serial holds "..").
    static QString serialFolder(const QString& serial);

    // "./backup/<serial>/yyyyMMdd/HHmmss" for `at`, or that name with "_1", "_2", …
    // while it is there. Not made.
    static QString freshFolder(const QString& serial, const QDateTime& at);

    // Whether a copy of the clock's current minute is already kept for `serial`
    // (a folder of the day whose name begins with the minute's "HHmm"): the
    // database download keeps one copy a minute.
    bool hasCopyOfThisMinute(const QString& serial) const;

    // Copies `file` as `name` into `batchFolder` when that is given and `name` is
    // free there, otherwise into a fresh folder dated now. The copy's path, or
    // empty when the folder or the copy could not be made (the reason in
    // `failure` when given).
    QString keep(const QString& serial, const QString& file, const QString& name,
                 const QString& batchFolder = QString(), QString* failure = nullptr) const;

    // A copy of a round file sent to the handheld, as "<serial>_roundImport.rtr",
    // beside the batch's other copies in `batchFolder`, which names the copy's folder
    // from then on when it named none. The copy's path, or empty with the reason in
    // `failure`. The copy is the file as it stood at one moment (FileSnapshot), which
    // the office may be writing again: the load then reads that copy, so that the
    // copy is what the handheld gets. When the file changed under every copy (it is
    // still being written), `refusal` gets a sentence naming it and nothing may load
    // it, whatever a later copy would find; otherwise (a folder not writable, a full
    // disk, a missing file) `refusal` stays empty and the load reads the file by its
    // own copy, which says what stops it.
    QString keepRoundFile(const QString& serial, const QString& file, QString& batchFolder, QString* failure,
                          QString* refusal = nullptr) const;

private:
    // `asItStands`: a file that others may write, refused (a sentence in `refusal`)
    // when it is still being written; otherwise the database's copy, which only the
    // batch writes.
    QString keepCopy(const QString& serial, const QString& file, const QString& name, const QString& batchFolder,
                     QString* failure, bool asItStands, QString* refusal = nullptr) const;

    const Clock* m_clock;
};
