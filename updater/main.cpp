// TsUpdator: started by the program from a copy in a hand-over folder of its
// own ("tessaline-update-XXXXXX" in the account's temporary folder, which records
// the program folder), it updates the program folder from the maker's server and
// then starts the program folder's own TsUpdator, from its checked descriptor,
// whose start cleans up after it. It never starts the program itself. One
// updater at a time per program folder: a start that cannot have the folder's
// updater lock does nothing at all; where no updater holds it but it cannot be
// taken (something else than a lock file at its name), the start says why.

#include "DetachedStart.h"
#include "FolderRoot.h"
#include "HandOverFolder.h"
#include "IdleCloser.h"
#include "ProgramNames.h"
#include "ProgressDisplay.h"
#include "QtPluginSearch.h"
#include "RunFolder.h"
#include "SelfUpdateController.h"
#include "SelfUpdateOptions.h"
#include "StartCleanup.h"
#include "UpdateLog.h"
#include "UpdaterLock.h"

#include <LogInitializer.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>

#include <cstdio>

namespace {
// The clean-up run's exit code; Linux reports it as 255.
constexpr int kCleanupExitCode = -1;
// Another updater holds the program folder.
constexpr int kBusyExitCode = 2;
// A start from a hand-over folder that names no program folder of this account's.
constexpr int kNoProgramFolderExitCode = 3;
// The program folder's updater lock cannot be taken at all: something else than
// a lock file lies at its name, or the folder cannot hold one.
constexpr int kLockRefusedExitCode = 4;
// An update run waits only for the clean-up run of an earlier one; a clean-up run
// waits for the update run that started it to end.
constexpr int kUpdateRunLockWaitMs = 5000;
constexpr int kCleanupLockWaitMs = 30000;

// Tests of the whole program shorten the wait for a person; the deployment never sets it.
int idleCloseMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("TS_UPDATER_IDLE_CLOSE_MS", &ok);
    return ok && ms > 0 ? ms : IdleCloser::kDefaultIdleMs;
}

// Starts the program folder's updater (perhaps a new one from the package) for
// the clean-up run, from its descriptor once it is checked: a regular file no
// account but those the folder trusts may have written (in a group's folder, the
// group's, whichever member updated it last).
void startCleanupRun(const QString& programFolder) {
    QString refused;
    const QString name = QString::fromLatin1(ProgramNames::kUpdater);
    const FolderRoot program = FolderRoot::open(programFolder, &refused);
    UniqueFd updater = program.isValid() ? program.openFile(name, O_RDONLY, &refused) : UniqueFd();
    if (updater)
        refused = HandOverFolder::programRefusal(program, name, updater.get());
    if (updater && refused.isEmpty() &&
        DetachedStart::start(updater.get(), program.fd(), ProgramNames::kUpdater, &refused) > 0)
        return;
    std::fprintf(stderr, "The clean-up run was not started: %s\n", refused.toLocal8Bit().constData());
}
} // namespace

int main(int argc, char* argv[]) {
    // The shared helpers' own lines have no place in the program's process log.
    io::log::initializer::m_logFileName = "NO_LOG_FILE";

    // The clean-up run needs no display: it is done before any window system is asked for.
    const QString folder = StartCleanup::executableFolder(argc > 0 ? argv[0] : "");
    QDir::setCurrent(folder);
    const bool updateRun = StartCleanup::isUpdateRun(folder);
    QString programFolder = folder;
    // The hand-over folder is held from the program's hand-over to this run's
    // end: no clean-up takes it away meanwhile.
    UniqueFd handOverHold;
    if (updateRun) {
        QString refused;
        programFolder = HandOverFolder::programFolderOf(folder, &refused);
        if (programFolder.isEmpty()) {
            std::fprintf(stderr, "No update run: %s\n", refused.toLocal8Bit().constData());
            return kNoProgramFolderExitCode;
        }
        handOverHold = RunFolder::keepHold(FolderRoot::open(folder));
        // Another updater runs from this folder, or a clean-up run has taken it away.
        if (!handOverHold)
            return kBusyExitCode;
    }
    // What lies beneath the program folder is reached from it.
    FolderRoot::setProgramFolder(programFolder);
    UpdaterLock lock(programFolder);
    if (!lock.tryLock(updateRun ? kUpdateRunLockWaitMs : kCleanupLockWaitMs)) {
        if (lock.refusal().isEmpty())
            return kBusyExitCode;
        // Not another updater at work: nothing would ever free it, so the run says why, with its mend.
        const QString said =
            (updateRun ? QStringLiteral("Update not started: ") : QStringLiteral("No clean-up: ")) + lock.refusal();
        std::fprintf(stderr, "%s\n", said.toLocal8Bit().constData());
        UpdateLog log;
        if (updateRun && log.open(programFolder)) {
            log.write(said + "\n");
            log.close();
        }
        return kLockRefusedExitCode;
    }
    // A clean-up run may have taken away the folder this run was started from.
    if (updateRun && !QFileInfo::exists(folder + "/" + ProgramNames::kUpdater))
        return kBusyExitCode;
    if (!updateRun) {
        for (const QString& problem : StartCleanup::run(folder))
            std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        return kCleanupExitCode;
    }

    // Before the application object loads its platform plug-in: Qt's own folder alone.
    QtPluginSearch::restrictToQt(argc > 0 ? argv[0] : nullptr);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ProgramNames::kUpdater));
    QApplication::setApplicationVersion(SelfUpdateOptions::builtVersion());

    ProgressDisplay window;
    window.show();
    const SelfUpdateOptions options = SelfUpdateOptions::forHandOver(folder, programFolder);
    SelfUpdateController controller(options, &window);
    controller.setIdleCloseMs(idleCloseMs());
    QObject::connect(&controller, &SelfUpdateController::quitRequested, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    controller.start();
    const int result = application.exec();

    // The program folder's updater, perhaps a new one from the package, cleans up
    // once this run has ended and let go of the lock; this run is done with its
    // folder before it lets the lock go.
    handOverHold.reset();
    startCleanupRun(options.programFolder);
    return result;
}
