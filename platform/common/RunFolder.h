#pragma once

#include "FolderRoot.h"
#include "UniqueFd.h"

#include <QString>
#include <QStringList>

#include <functional>

// A folder of one run, of this account alone, in the account's temporary folder
// (QDir::tempPath(): TMPDIR, else /tmp), never in the program folder: whatever a
// killed run leaves there stops no run of another account, and no other account
// can put anything in it or take anything out. The unload's staging folders, the
// wired commands' work folders and the updater's hand-over folders are made so,
// each kind under its own name, and only in a temporary folder from which no
// other account may take a folder out (its owner's, or a sticky one): a folder
// renamed aside and replaced by another account's would hand that account what
// the run writes next, and whatever reaches the folder by its path (SQLite, a
// started program, a producer of a staged file) would follow it there.
//
// A folder is made as mkdtemp makes one (mode 0700, six random characters after
// its kind's prefix) and reached through its descriptor. It is held by the
// system's lock (flock) on a file in it (".held") for as long as it is in use,
// and marked as the program's (a file named after its kind) once held. The next
// run of this account removes what a killed run left: a folder of its own that
// bears the mark and that no live run holds, whatever program folder that run
// worked for. A folder a live run holds, another account's, or one without the
// mark is never touched, and a folder in use is removed while still held, so no
// other run ever finds it free and half gone.
class RunFolder {
public:
    struct Kind {
        // The folders' names start so.
        const char* prefix;
        // In each folder, written once it is held: the folder is this program's.
        const char* mark;
        // How a line names one: "staging folder".
        const char* noun;
        // What a refused temporary folder keeps from happening: "no update starts from there".
        const char* refused;
        // Whether programs are started from the folder: a temporary folder on a
        // filesystem mounted noexec refuses it.
        bool startsPrograms;
    };
    static const Kind kStaging;
    static const Kind kWork;
    static const Kind kHandOver;
    // In each folder: the file whose lock says a live run uses the folder.
    static constexpr const char* kHoldFileName = ".held";

    RunFolder() = default;
    // Removes the folder unless it was left to a started program (leave).
    ~RunFolder();
    RunFolder(RunFolder&& other) noexcept = default;
    RunFolder& operator=(RunFolder&& other) noexcept;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // A fresh folder of `kind` in the temporary folder, held and marked. Invalid,
    // with `failure` naming what is wrong first and then the mend, when none can
    // be made there.
    static RunFolder make(const Kind& kind, QString* failure = nullptr);

    bool isValid() const { return m_folder.isValid(); }
    const FolderRoot& root() const { return m_folder; }
    QString path() const { return m_folder.path(); }
    // The descriptor of the hold: a program started with it kept open
    // (DetachedStart) holds the folder too, for as long as it runs.
    int holdFd() const { return m_hold.get(); }

    // Removes the folder while it is still held, then lets the hold go; what
    // could not be removed, in a sentence (empty when it is gone).
    QString remove();
    // Leaves the folder to the program started with the hold's descriptor: this
    // process lets go of its own descriptor without giving the lock up, and no
    // longer removes the folder.
    void leave();

    // Whether an unmarked folder `name` in the temporary folder open at
    // `temporary` is one an earlier version left, to be removed as well.
    using Earlier = std::function<bool(const FolderRoot& temporary, const QString& name)>;
    // Removes the folders of `kind` that killed runs of this account left in the
    // temporary folder: marked (or `earlier`), held by no live run. A folder is
    // removed whole or left as it is; why one was left, or stopped half-way, goes
    // to `problems`, a sentence each. Returns the folders removed.
    static QStringList removeLeft(const Kind& kind, QStringList* problems = nullptr, const Earlier& earlier = {});

    // For a program started from a folder of this kind: the hold it was given,
    // made its own for the rest of its life and never passed on to what it starts
    // in turn; else a hold taken now. Invalid when another process holds the
    // folder or no hold can be had.
    static UniqueFd keepHold(const FolderRoot& folder);

private:
    FolderRoot m_temporary;
    QString m_name;
    FolderRoot m_folder;
    UniqueFd m_hold;
};
