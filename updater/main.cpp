// TsUpdator: started by the program from a copy in "<program folder>/tmp", it
// updates the program folder from the maker's server and then starts the
// program folder's own TsUpdator, whose start cleans up after it. It never
// starts the program itself.

#include "ProgramNames.h"
#include "ProgressDisplay.h"
#include "SelfUpdateController.h"
#include "SelfUpdateOptions.h"
#include "StartCleanup.h"

#include <LogInitializer.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace {
// The clean-up run's exit code; Linux reports it as 255.
constexpr int kCleanupExitCode = -1;
} // namespace

int main(int argc, char* argv[]) {
    // The shared helpers' own lines have no place in the program's process log.
    io::log::initializer::m_logFileName = "NO_LOG_FILE";

    // The clean-up run needs no display: it is done before any window system is asked for.
    const QString folder = StartCleanup::executableFolder(argc > 0 ? argv[0] : "");
    QDir::setCurrent(folder);
    StartCleanup::run(folder);
    if (!StartCleanup::isUpdateRun(folder))
        return kCleanupExitCode;

    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(ProgramNames::kUpdater));
    QApplication::setApplicationVersion(SelfUpdateOptions::builtVersion());

    ProgressDisplay window;
    window.show();
    const SelfUpdateOptions options = SelfUpdateOptions::forWorkFolder(folder);
    SelfUpdateController controller(options, &window);
    QObject::connect(&controller, &SelfUpdateController::quitRequested, &application, &QApplication::quit,
                     Qt::QueuedConnection);
    controller.start();
    const int result = application.exec();

    // The program folder's updater, perhaps a new one from the package, cleans up.
    const QString programFolder = options.programFolder;
    QProcess::startDetached(programFolder + "/" + ProgramNames::kUpdater, {}, programFolder);
    return result;
}
