#pragma once

#include "Clock.h"

#include <FileSnapshot.h>

#include <QDateTime>
#include <QString>

// Where the program keeps copies of what it takes from or gives to a handheld
// (its database, the round files loaded onto it), cabled and remote alike:
// "./backup/<serial>/yyyyMMdd/HHmmss" at the clock's time, or that name with
// "_1", "_2", … when it is taken. A copy never replaces or removes another: it
// goes into a folder it makes anew, or into the folder its caller already made
// for the same batch when its name is free there.
//
// Other accounts may share the program folder, and put what they like beneath
// "backup" first: a link or no folder at "<serial>" or at the day's folder, a
// folder of theirs not sticky that lets every account rename what lies in it,
// or one that does not take the folder this account makes in it. That is found
// by making it, through the folder's descriptor, never by reading rights:
// whatever refuses it (their rights, an access control list, the immutable
// flag, a read-only or full filesystem) refuses it alike. None of it refuses a
// copy, and none of it is followed or removed: the copy then goes
// into "./backup/<serial>-XXXXXX/yyyyMMdd/HHmmss", beneath a folder of this
// account's own named with six random characters, made through the folders'
// descriptors so that no other account can name or fill it beforehand, and a
// Warn line of the process log says why and where. A run of root, which passes
// every right, takes another account's folder only where its rights share it
// with root's class. "backup" itself is the program folder's, which the
// installer makes: something else there, or another account's folder that
// keeps this account out, refuses the copy, naming who may remove it.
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
    // (a folder of the day whose name begins with the minute's "HHmm", in the
    // usual place or in a folder of this account's own beside it): the database
    // download keeps one copy a minute. Only this account's own copies count (for
    // a run of root, those its runs hand to the program folder's owner too):
    // another account's folder never saves it a copy.
    bool hasCopyOfThisMinute(const QString& serial) const;

    // Copies `file` as `name` into `batchFolder` when that is given, is still a
    // folder this account may use reached without a link, and `name` is free
    // there, otherwise into a fresh folder dated now. The copy's path, or empty
    // when the folder or the copy could not be made (the reason in `failure` when
    // given).
    QString keep(const QString& serial, const QString& file, const QString& name,
                 const QString& batchFolder = QString(), QString* failure = nullptr) const;

    // A round file sent to a handheld, as the load (cabled) or the request (remote)
    // reads it.
    struct RoundFile {
        // The file's bytes as they stood at one moment, read from it once, in a file
        // without a name in the current folder that nobody else can open: what the
        // load and its check, or the request, read (path() opens it), and nothing else.
        FileSnapshot loaded;
        // The backup copy written from those bytes; empty without one.
        QString backup;
        // Why there is no backup copy (a backup folder that cannot be made, a full
        // disk): only the backup is missing.
        QString backupFailure;
        // Why nothing may be loaded, one sentence naming the file: it cannot be read
        // whole (missing, not a regular file, still being written) or no copy of it
        // can be made here. Empty when `loaded` holds it.
        QString refusal;
    };

    // Reads `file` into `round.loaded`, then keeps "<serial>_roundImport.rtr" from
    // those bytes beside the batch's other copies in `batchFolder`, which names the
    // copy's folder from then on when it named none. The backup copy is never read
    // back: whatever is done to it meanwhile (other accounts may write a shared
    // backup folder), or to the office's file, what is loaded is what was read and
    // checked, and what the backup was given. A file that changed under every copy
    // (still being written) is refused, whatever a later copy would find, and
    // nothing of it is kept. False with `round.refusal` when nothing may load it.
    bool keepRoundFile(const QString& serial, const QString& file, QString& batchFolder, RoundFile& round) const;

private:
    QString keepCopy(const QString& serial, const QString& file, const QString& name, const QString& batchFolder,
                     QString* failure) const;

    const Clock* m_clock;
};
