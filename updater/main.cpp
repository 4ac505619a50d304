// TsUpdator: started by the program from a copy in "<program folder>/tmp", it
// updates the program folder from the maker's server and then starts the
// program folder's own TsUpdator, whose start cleans up after it. It never
// starts the program itself. One updater at a time per program folder: a start
// that cannot have the folder's updater lock does nothing at all.

#include "IdleCloser.h"
#include "ProgramNames.h"
#include "ProgressDisplay.h"
#include "SelfUpdateController.h"
#include "SelfUpdateOptions.h"
#include "StartCleanup.h"
#include "UpdaterLock.h"

#include <LogInitializer.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {
// The clean-up run's exit code; Linux reports it as 255.
constexpr int kCleanupExitCode = -1;
// Another updater holds the program folder.
constexpr int kBusyExitCode = 2;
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
} // namespace

int main(int argc, char* argv[]) {
    // The shared helpers' own lines have no place in the program's process log.
    io::log::initializer::m_logFileName = "NO_LOG_FILE";

    // The clean-up run needs no display: it is done before any window system is asked for.
    const QString folder = StartCleanup::executableFolder(argc > 0 ? argv[0] : "");
    QDir::setCurrent(folder);
    const bool updateRun = StartCleanup::isUpdateRun(folder);
    UpdaterLock lock(updateRun ? QFileInfo(folder).absolutePath() : folder);
    if (!lock.tryLock(updateRun ? kUpdateRunLockWaitMs : kCleanupLockWaitMs))
        return kBusyExitCode;
    // A clean-up run may have taken away the folder this run was started from.
    if (updateRun && !QFileInfo::exists(folder + "/" + ProgramNames::kUpdater))
        return kBusyExitCode;
    StartCleanup::run(folder);
    if (!updateRun)
        return kCleanupExitCode;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ProgramNames::kUpdater));
    QApplication::setApplicationVersion(SelfUpdateOptions::builtVersion());

    ProgressDisplay window;
    window.show();
    const SelfUpdateOptions options = SelfUpdateOptions::forWorkFolder(folder);
    SelfUpdateController controller(options, &window);
    controller.setIdleCloseMs(idleCloseMs());
    QObject::connect(&controller, &SelfUpdateController::quitRequested, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    controller.start();
    const int result = application.exec();

    // The program folder's updater, perhaps a new one from the package, cleans up
    // once this run has ended and let go of the lock.
    const QString programFolder = options.programFolder;
    QProcess::startDetached(programFolder + "/" + ProgramNames::kUpdater, {}, programFolder);
    return result;
}
