#include "BackupPlace.h"

#include "HandheldKey.h"

#include <FileSnapshot.h>
#include <FolderMend.h>
#include <FolderRoot.h>
#include <FolderSharing.h>

#include "log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Log = io::log::writer<BackupPlace>;

const QString kRoot = QStringLiteral("./backup");
// A folder of this account's own beside a handheld's usual one: "<serial>-" and six random characters.
constexpr int kOwnEndingSize = 7;
// Far beyond what any office makes in one second.
constexpr int kMostCopiesASecond = 10000;

QString thisAccount() {
    return QStringLiteral("this account (user %1)").arg(FolderSharing::accountName(::geteuid()));
}

// Whether the folder's rights, read by the class they put this account in (its
// owner, its group, the others), let it make names there. Only for a run of
// root, which passes every right and so learns nothing by trying: its runs take
// another account's folder only where that account shares it so, never by
// root's power to pass its rights. Every other account tries, and whatever
// refuses it (the rights, an access control list, a read-only or full
// filesystem) sends its copy elsewhere.
bool sharedWithRootsClass(const struct stat& seen) {
    const mode_t bits = seen.st_uid == ::geteuid()                ? (seen.st_mode >> 6) & 07
                        : FolderSharing::runsInGroup(seen.st_gid) ? (seen.st_mode >> 3) & 07
                                                                  : seen.st_mode & 07;
    return (bits & 03) == 03;
}

// Whose work a run of root takes in the program folder `program`: root's, the
// folder owner's and, in a group's folder (one its group may write, and no
// other account), its group's (FolderSharing hands what root makes there to
// that owner).
bool trustedByRoot(const struct stat& seen, const struct stat& program) {
    const bool groupsFolder = FolderSharing::isGroupFolder(program);
    return seen.st_uid == 0 || seen.st_uid == program.st_uid ||
           (groupsFolder && (seen.st_mode & S_IWGRP) && seen.st_gid == program.st_gid);
}

// Why this account's copies may not go into the folder `seen` (named `shown`) on
// the way to them, whatever a try would find: another account's that lets every
// account rename what lies in it, or, for a run of root, one its rights do not
// share with root's class. Empty when they may go there as far as a try finds.
QString unusable(const struct stat& seen, const struct stat& program, const QString& shown) {
    const uid_t self = ::geteuid();
    const bool others = seen.st_uid != self && !(self == 0 && trustedByRoot(seen, program));
    if (!others)
        return QString();
    const QString owner = FolderSharing::accountName(seen.st_uid);
    if (self == 0 && !sharedWithRootsClass(seen))
        return QStringLiteral("%1 belongs to user %2 and is not shared with %3").arg(shown, owner, thisAccount());
    if ((seen.st_mode & S_IWOTH) && !(seen.st_mode & S_ISVTX))
        return QStringLiteral("%1 belongs to user %2 and lets every account rename what lies in it (it is not "
                              "sticky)")
            .arg(shown, owner);
    return QString();
}

// Whether `seen`, a copy's folder of the day, is this account's own: its own,
// or for a run of root, what root's runs hand to the program folder's owner.
bool ownCopy(const struct stat& seen, const struct stat& program) {
    const uid_t self = ::geteuid();
    return S_ISDIR(seen.st_mode) && (seen.st_uid == self || (self == 0 && seen.st_uid == program.st_uid));
}

// The program folder (the current folder of a run) and its stat.
FolderRoot programRoot(struct stat* program, QString* failure) {
    QString name;
    FolderRoot root = FolderRoot::anchorOf(kRoot, &name, failure);
    if (root.isValid() && ::fstat(root.fd(), program) != 0) {
        if (failure)
            *failure = QStringLiteral("%1 cannot be examined").arg(root.path());
        return FolderRoot();
    }
    return root;
}

} // namespace

QString BackupPlace::serialFolder(const QString& serial) {
    return HandheldKey::folderName(serial);
}

QString BackupPlace::freshFolder(const QString& serial, const QDateTime& at) {
    const QString base = kRoot + "/" + serialFolder(serial) + "/" + at.toString(QStringLiteral("yyyyMMdd/HHmmss"));
    QString folder = base;
    for (int suffix = 1; QFileInfo::exists(folder); ++suffix)
        folder = base + "_" + QString::number(suffix);
    return folder;
}

bool BackupPlace::hasCopyOfThisMinute(const QString& serial) const {
    const QDateTime now = m_clock->now();
    const QString day = now.toString(QStringLiteral("yyyyMMdd"));
    const QString minute = now.toString(QStringLiteral("HHmm"));
    const QString usual = serialFolder(serial);
    // Looked at through the folders' descriptors: a link on the way shows nothing.
    struct stat program {};
    const FolderRoot root = programRoot(&program, nullptr);
    const FolderRoot backup = root.isValid() ? root.folder(QStringLiteral("backup")) : FolderRoot();
    if (!backup.isValid())
        return false;
    // The usual folder, and this account's own beside it where the usual one could not serve.
    QStringList serialFolders{usual};
    for (const QString& entry : backup.entries(QString())) {
        struct stat seen {};
        if (entry.size() == usual.size() + kOwnEndingSize && entry.startsWith(usual + "-") &&
            backup.statOf(entry, &seen) && ownCopy(seen, program))
            serialFolders << entry;
    }
    // Only a copy of this account's own counts: another account's folder never saves it one.
    for (const QString& folder : serialFolders) {
        const QString dayFolder = folder + "/" + day;
        for (const QString& entry : backup.entries(dayFolder)) {
            struct stat seen {};
            if (entry.startsWith(minute) && backup.statOf(dayFolder + "/" + entry, &seen) && ownCopy(seen, program))
                return true;
        }
    }
    return false;
}

namespace {

// Where a copy goes: its folder, open, and its name for people ("./backup/…").
// A folder made for the copy (`day` holds it) is closed to other accounts until
// the copy is in, then shared by the rule of the folder that holds it; so is,
// for a folder of this account's own beside the usual one, that folder and its
// day in "backup".
struct CopyPlace {
    FolderRoot folder;
    QString shown;
    FolderRoot day;
    FolderRoot backup;
    FolderRoot ownFolder;
    bool made = false;
    bool own = false;
};

// Why the folder `shown`, open at `fd`, did not take the folder this account
// tried to make in it (the system said `error`): whose it is when it is another
// account's that refused this account, and what refused, where more than its
// rights did (an access control list, the immutable flag, its filesystem).
QString refusedIn(const QString& shown, int fd, int error) {
    struct stat seen {};
    const QString beyond = FolderMend::refusalBeyondRights(fd, error);
    if (error == EACCES && ::fstat(fd, &seen) == 0 && seen.st_uid != ::geteuid()) {
        const QString refused = QStringLiteral("%1 belongs to user %2 and is not shared with %3")
                                    .arg(shown, FolderSharing::accountName(seen.st_uid), thisAccount());
        return beyond.isEmpty() ? refused : refused + QStringLiteral(": ") + beyond;
    }
    return QStringLiteral("%1 takes no folder of %2: %3")
        .arg(shown, thisAccount(), beyond.isEmpty() ? QString::fromLocal8Bit(std::strerror(error)) : beyond);
}

// The folder beneath `parent` (shown as `parentShown`; named `name`, `shown`
// for people) that the copies of a handheld pass through: made when missing,
// taken when it is a folder this account may use. Invalid with `blocked` when
// what is there is another account's that this account may not use, or no
// folder, or when `parent` does not take the folder this account tries to make
// there, whatever refuses it (`refusedThere` says so, `failure` how); with
// `failure` alone when what is there cannot be examined.
FolderRoot stepInto(const FolderRoot& parent, const QString& parentShown, const QString& name, const QString& shown,
                    const struct stat& program, QString* blocked, QString* failure, bool* refusedThere = nullptr) {
    struct stat seen {};
    FolderRoot step;
    if (!parent.statOf(name, &seen)) {
        step = parent.makeFolder(name, failure);
        const int error = errno;
        // Put there meanwhile: what is there now says what to do.
        if (!step.isValid() && !parent.statOf(name, &seen)) {
            *blocked = refusedIn(parentShown, parent.fd(), error);
            if (refusedThere)
                *refusedThere = true;
            return FolderRoot();
        }
    }
    if (!step.isValid()) {
        if (S_ISLNK(seen.st_mode)) {
            *blocked = QStringLiteral("%1 is a symbolic link, which the program never follows").arg(shown);
            return FolderRoot();
        }
        if (!S_ISDIR(seen.st_mode)) {
            *blocked = QStringLiteral("%1 is %2, not a folder").arg(shown, FolderRoot::kindOf(seen.st_mode));
            return FolderRoot();
        }
        step = parent.folder(name, failure);
        if (!step.isValid()) {
            *blocked = QStringLiteral("%1 cannot be reached").arg(shown);
            return FolderRoot();
        }
    }
    if (::fstat(step.fd(), &seen) != 0) {
        *failure = QStringLiteral("%1 cannot be examined").arg(shown);
        return FolderRoot();
    }
    *blocked = unusable(seen, program, shown);
    return blocked->isEmpty() ? std::move(step) : FolderRoot();
}

// A folder of this copy's own beneath `day` (shown as `dayShown`): named
// `time`, or that name with "_1", "_2", … while it is taken.
FolderRoot makeTimeFolder(const FolderRoot& day, const QString& dayShown, const QString& time, QString* shown,
                          QString* failure) {
    for (int suffix = 0; suffix < kMostCopiesASecond; ++suffix) {
        const QString name = suffix == 0 ? time : time + "_" + QString::number(suffix);
        FolderRoot made = day.makeNewFolder(name, failure);
        if (made.isValid()) {
            *shown = dayShown + "/" + name;
            return made;
        }
        if (errno != EEXIST)
            return FolderRoot();
    }
    *failure = QStringLiteral("%1/%2: every name up to %2_%3 is taken").arg(dayShown, time).arg(kMostCopiesASecond - 1);
    return FolderRoot();
}

// Makes the folder of a copy of handheld `serial` dated `now`: the usual
// "./backup/<serial>/<day>/<time>" where every folder on the way is one this
// account may use, else the same beneath a folder of this account's own beside
// "<serial>", named "<serial>-" and six random characters. `name` is the copy's,
// for the line that says where it goes then.
bool makePlace(const QString& serial, const QDateTime& now, const QString& name, CopyPlace* place, QString* failure) {
    const QString usual = BackupPlace::serialFolder(serial);
    const QString usualShown = BackupPlace::freshFolder(serial, now);
    const QString day = now.toString(QStringLiteral("yyyyMMdd"));
    const QString time = now.toString(QStringLiteral("HHmmss"));
    const auto fail = [&](const QString& folder, const QString& why) {
        if (failure)
            *failure = QStringLiteral("cannot create the backup folder %1: %2").arg(folder, why);
        return false;
    };
    struct stat program {};
    QString refused;
    const FolderRoot root = programRoot(&program, &refused);
    if (!root.isValid())
        return fail(usualShown, refused);
    // "backup" is the program folder's own, which the installer makes for the
    // folder's owner: what another account put there instead is named, with who
    // may remove it, and never followed.
    place->backup = root.makeFolder(QStringLiteral("backup"), &refused);
    if (!place->backup.isValid())
        return fail(usualShown, refused);
    struct stat seen {};
    if (::fstat(place->backup.fd(), &seen) != 0)
        return fail(usualShown, QStringLiteral("%1 cannot be examined").arg(place->backup.path()));
    // Another account's, which this account does not trust: refused, naming who
    // removes it, when it keeps this account out (for a run of root, when its
    // rights do not share it with root's class; for any other account, when it
    // refuses the folder this account tries to make in it, below).
    const bool untrusted = seen.st_uid != ::geteuid() && !trustedByRoot(seen, program);
    const auto keptOut = [&]() {
        return fail(usualShown, QStringLiteral("%1 belongs to user %2 and is not shared with %3: %4")
                                    .arg(place->backup.path(), FolderSharing::accountName(seen.st_uid), thisAccount(),
                                         FolderMend::removal(place->backup.path())));
    };
    if (untrusted && ::geteuid() == 0 && !sharedWithRootsClass(seen))
        return keptOut();

    QString blocked;
    const QString serialShown = kRoot + "/" + usual;
    bool backupRefused = false;
    const FolderRoot serialRoot =
        stepInto(place->backup, kRoot, usual, serialShown, program, &blocked, &refused, &backupRefused);
    const QString serialRefused = refused;
    const QString dayShown = serialShown + "/" + day;
    FolderRoot dayRoot = serialRoot.isValid()
                             ? stepInto(serialRoot, serialShown, day, dayShown, program, &blocked, &refused)
                             : FolderRoot();
    if (dayRoot.isValid()) {
        place->folder = makeTimeFolder(dayRoot, dayShown, time, &place->shown, &refused);
        if (place->folder.isValid()) {
            place->day = std::move(dayRoot);
            place->made = true;
            return true;
        }
        // Whatever refuses it (the day's rights or access control list, its
        // filesystem, every name taken), a folder of this account's own takes the copy.
        const int error = errno;
        blocked = error == EEXIST ? refused : refusedIn(dayShown, dayRoot.fd(), error);
    }
    if (blocked.isEmpty())
        return fail(usualShown, refused);

    // Another account's name on the way, or a folder that does not take this
    // account's: nothing of it is followed, changed or removed.
    QString own;
    place->own = true;
    place->made = true;
    place->ownFolder = place->backup.makePrivateFolder(usual + "-", &own, &refused);
    const int unmade = errno;
    if (!place->ownFolder.isValid() && untrusted && (unmade == EACCES || unmade == EPERM))
        return keptOut();
    // "backup" takes no folder of this account's, beside the handheld's or not: why, once.
    if (!place->ownFolder.isValid() && backupRefused)
        return fail(usualShown, serialRefused);
    if (place->ownFolder.isValid())
        place->day = place->ownFolder.makeFolder(day, &refused);
    if (place->day.isValid())
        place->folder = makeTimeFolder(place->day, kRoot + "/" + own + "/" + day, time, &place->shown, &refused);
    if (!place->folder.isValid())
        return fail(
            usualShown,
            QStringLiteral("%1, and no folder of this account's own can be made beside it: %2").arg(blocked, refused));
    Log::write(io::log::Warn, "%1: the backup copy %2 is kept in %3 instead", blocked.toStdString(), name.toStdString(),
               place->shown.toStdString());
    return true;
}

// The folders made for a copy, its copy in: opened to the sharing rule of the
// folders that hold them, from the outermost in.
void share(const CopyPlace& place, const QString& name) {
    if (place.own) {
        FolderSharing::adopt(place.ownFolder.fd(), place.backup.fd());
        FolderSharing::adopt(place.day.fd(), place.ownFolder.fd());
    }
    FolderSharing::adopt(place.folder.fd(), place.day.fd());
    const UniqueFd copy = place.folder.openFile(name, O_RDONLY);
    if (copy)
        FolderSharing::adopt(copy.get(), place.folder.fd());
}

// The batch's folder `batchFolder`, when a copy named `name` may go there: a
// folder reached without a link, which this account may use, where the name is free.
FolderRoot batchPlace(const QString& batchFolder, const QString& name) {
    struct stat program {};
    QString relative;
    const FolderRoot root = batchFolder.isEmpty() ? FolderRoot() : programRoot(&program, nullptr);
    const FolderRoot anchor = root.isValid() ? FolderRoot::anchorOf(batchFolder, &relative) : FolderRoot();
    FolderRoot folder = anchor.isValid() ? anchor.folder(relative) : FolderRoot();
    struct stat seen {};
    if (!folder.isValid() || ::fstat(folder.fd(), &seen) != 0 || !unusable(seen, program, batchFolder).isEmpty() ||
        folder.exists(name))
        return FolderRoot();
    return folder;
}

} // namespace

QString BackupPlace::keep(const QString& serial, const QString& file, const QString& name, const QString& batchFolder,
                          QString* failure) const {
    return keepCopy(serial, file, name, batchFolder, failure);
}

QString BackupPlace::keepCopy(const QString& serial, const QString& file, const QString& name,
                              const QString& batchFolder, QString* failure) const {
    CopyPlace place;
    place.folder = batchPlace(batchFolder, name);
    if (place.folder.isValid())
        place.shown = batchFolder;
    else if (!makePlace(serial, m_clock->now(), name, &place, failure))
        return QString();
    // Written into the folder made or found, whatever is renamed on the way to
    // it meanwhile. Copied by FileSnapshot: its failures name their cause, a
    // full disk included, where a plain copy says only that a block could not
    // be written.
    const QString reached = QStringLiteral("/proc/self/fd/%1").arg(place.folder.fd());
    std::string reason;
    if (!FileSnapshot::copy(QFile::encodeName(file).toStdString(),
                            QFile::encodeName(reached + "/" + name).toStdString(), reason)) {
        if (failure)
            *failure =
                QStringLiteral("cannot copy %1 into %2: %3")
                    .arg(file, place.shown, QString::fromStdString(reason).replace(reached + "/", place.shown + "/"));
        return QString();
    }
    if (place.made)
        share(place, name);
    return place.shown + "/" + name;
}

bool BackupPlace::keepRoundFile(const QString& serial, const QString& file, QString& batchFolder,
                                RoundFile& round) const {
    round.backup.clear();
    round.backupFailure.clear();
    round.refusal.clear();
    if (!round.loaded.take(QFile::encodeName(file).toStdString(),
                           QFile::encodeName(QDir::currentPath()).toStdString())) {
        round.refusal = QString::fromStdString(
            FileSnapshot::sentence(file.toStdString(), round.loaded.fault(), round.loaded.failure()));
        return false;
    }
    // From the bytes read, which nothing can change, never from the file again.
    const QString loaded = QFile::decodeName(round.loaded.path().c_str());
    round.backup =
        keepCopy(serial, loaded, serialFolder(serial) + "_roundImport.rtr", batchFolder, &round.backupFailure);
    round.backupFailure.replace(loaded, file);
    if (!round.backup.isEmpty() && batchFolder.isEmpty())
        batchFolder = QFileInfo(round.backup).path();
    return true;
}
