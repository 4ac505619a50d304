#include "ProgramEntry.h"

#include "ArgvReader.h"
#include "Command.h"
#include "MessageOutput.h"
#include "ProductionLogicFactory.h"
#include "ProgramFolder.h"
#include "ProgramFolderLock.h"
#include "ProgramSettings.h"
#include "ProcessLog.h"
#include "StatusFile.h"
#include "StopSignals.h"
#include "TessalineProcessor.h"
#include "GraphicController.h"
#include "Record.h"
#include "AboutWindow.h"
#include "DiagWindow.h"
#include "FolderWaitWindow.h"
#include "GraphicWindow.h"
#include "GuiResources.h"
#include "QtCatalogue.h"
#include "ToolsWindow.h"
#include "DeviceWithStatusDto.h"
#include "DisplayProbe.h"

#include <FileLock.h>
#include <LogInitializer.h>
#include <ProjectVersion.h>
#include <QtPluginSearch.h>
#include "log.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QDebug>
#include <QMetaType>
#include <QStyle>
#include <QTranslator>

#include <clocale>
#include <functional>
#include <iostream>
#include <memory>

using Log = io::log::writer<ProgramEntry>;

const char* const ProgramEntry::kProgramName = "Tessaline";
const char* const ProgramEntry::kDescription = "Sorbenne Sync Application";

void ProgramEntry::addOptions(ArgvReader& reader) {
    reader.addOption("--help", "Display this help.");
    reader.addOption("--config-edit", "Launch configuration dialogue");
    reader.addOption("--script", "script file to use");
    reader.addOption("--log-path", "path to the log file");
    reader.addOption("--verbose", "Enable verbose mode (additionnal log to the standard output)");
    reader.addOption("--graphic", "Display application in graphic mode");
    reader.addOption("--tools", "Display application in tools mode");
    reader.addOption("--diagnostic", "Launch diagnostic window");
    reader.addOption("/S", "Legacy parameter. See --config-edit");
    reader.addOption("/I", "Legacy parameter. See --script");
    reader.addOption("/O", "Legacy parameter. See --log-path");
    reader.addOption("/G", "Legacy parameter. See --graphic");
    reader.addOption("/T", "Legacy parameter. See --tools");
    reader.addOption("/D", "Legacy parameter. See --diagnostic");
}

ProgramEntry::Choice ProgramEntry::choose(const ArgvReader& reader) {
    Choice choice;
    auto given = [&reader](int index) { return reader.isOptionDefined(index); };
    if (given(Help)) {
        choice.mode = Mode::Help;
        return choice;
    }
    choice.verbose = given(Verbose);
    // The long form wins over its slash form, even when it received no value.
    if (given(Script))
        choice.script = reader.getOptionValue(Script);
    else if (given(LegacyScript))
        choice.script = reader.getOptionValue(LegacyScript);
    if (given(LogPath))
        choice.statusFile = reader.getOptionValue(LogPath);
    else if (given(LegacyLogPath))
        choice.statusFile = reader.getOptionValue(LegacyLogPath);

    if (given(Tools) || given(LegacyTools))
        choice.mode = Mode::Tools;
    else if (given(Diagnostic) || given(LegacyDiagnostic))
        choice.mode = Mode::Diagnostic;
    else if (given(ConfigEdit) || given(LegacyConfigEdit))
        choice.mode = Mode::About;
    else
        choice.mode = Mode::Graphic;
    return choice;
}

void ProgramEntry::registerMetaTypes() {
    qRegisterMetaType<QList<Record>>("QList<Record>");
    qRegisterMetaType<QList<DeviceWithStatusDto>>("QList<DeviceWithStatusDto>");
    qRegisterMetaType<Command>("Command");
}

int ProgramEntry::run(int argc, char* argv[]) {
    // Before anything else: a signal in the program's first instants (the office
    // software ending a run at once, a Ctrl+C) ends it as closing its window does,
    // once it can tell so, never with an earlier run's status lines left in place.
    const bool watched = StopSignals::install();
    qInstallMessageHandler(myMessageOutput);

    ArgvReader reader(QString::fromLatin1(kProgramName), QString::fromLatin1(kDescription));
    addOptions(reader);
    reader.apply(argc, argv, nullptr);

    const Choice choice = choose(reader);
    if (choice.mode == Mode::Help) {
        // Answered before any application object exists, so it needs no display.
        reader.printHelp();
        return 0;
    }

    if (!watched)
        std::cerr << "Tessaline cannot watch for SIGTERM and SIGINT: they end it at once" << std::endl;

    // Before the application object loads its platform plug-in: Qt's own folder alone.
    QtPluginSearch::restrictToQt(argc > 0 ? argv[0] : nullptr);

    if (!chooseDisplay(choice.mode))
        return DisplayMissing;

    // Every processor the windows create works with the program's own Logics.
    ProductionLogicFactory::install();

    QApplication app(argc, argv);
    // The remote requests tell the office's servers which version asks.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ProjectVersion::kText));
    // Number conversions in the whole program read and write "." whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");

    // The resources hold a French and an English catalogue under one name; the
    // resource system picks the one of the system language, or none.
    GuiResources::initialize();
    QTranslator translator;
    translator.load(QStringLiteral(":/tr/translate"));
    app.installTranslator(&translator);
    QtCatalogue qtCatalogue;
    qtCatalogue.install();

    registerMetaTypes();

    qDebug() << QCoreApplication::applicationDirPath() + "/" + "manual_identification.csv";

    // A stop signal closes every window, as the person would: the wait for the
    // program folder stops, a window mode ends with its last window (the tools
    // window ending its handhelds' communication first); the script run's window
    // says why its run stopped (below).
    std::function<void(int)> endOnSignal = [](int) { QApplication::closeAllWindows(); };
    StopSignals stopSignals([&endOnSignal](int signal) { endOnSignal(signal); });

    // Every mode owns the program folder for its whole run, and takes it before its
    // set-up empties the process log: the runs share the handheld database, the
    // backups and the log there, and the about window rewrites the handheld
    // address table, which another about window would overwrite. A window mode
    // shows its wait; the unattended script run waits without a word.
    std::unique_ptr<ProgramFolderLock> folderLock;
    {
        const QString folder = programFolder();
        const int waitMs = ProgramFolderLock::configuredWaitMs(folder);
        // Every mode runs on the defaults of what its settings refused: whoever started it hears
        // why, as the process log says once the run has it.
        for (const QString& problem : ProgramSettings::of(folder).problems())
            std::cerr << "Settings refused, defaults used: " << problem.toLocal8Bit().constData() << std::endl;
        folderLock = std::make_unique<ProgramFolderLock>(folder);
        // The unattended run waits without an event loop: a stop signal ends its wait there.
        const bool acquired = choice.mode == Mode::Graphic
                                  ? folderLock->acquire(waitMs, [] { return !StopSignals::waitFor(FileLock::kPollMs); })
                                  : FolderWaitWindow::wait(*folderLock, folder, waitMs);
        if (!acquired) {
            reportFolderRefused(folder, choice, *folderLock);
            return folderLock->heldByAnother() ? ProgramFolderInUse : ProgramFolderUnusable;
        }
        if (!folderLock->notice().isEmpty()) {
            const std::string notice = folderLock->notice().toStdString();
            ProcessLog::writeAfterStart([notice] { Log::write(io::log::Warn, "%1", notice); });
        }
        // The window modes record that they write no status file.
        QString unrecorded;
        if (!folderLock->recordStatusPath(
                choice.mode == Mode::Graphic ? TessalineProcessor::statusPathFor(folder, choice.statusFile) : QString(),
                QString::fromLatin1(holderMode(choice.mode)), &unrecorded)) {
            const std::string why = unrecorded.toStdString();
            ProcessLog::writeAfterStart([why] {
                Log::write(io::log::Warn,
                           "Cannot record this run's status file beside the program folder's lock (%1): a run that "
                           "waits for this one writes no status line",
                           why);
            });
        }
        if (choice.mode == Mode::Graphic)
            emptyStatusFile(folder, choice);
    }

    GraphicWindow* graphicWindow = nullptr;
    switch (choice.mode) {
    case Mode::Tools: {
        auto* window = new ToolsWindow(nullptr);
        window->show();
        QObject::connect(&app, &QCoreApplication::aboutToQuit, window, &ToolsWindow::closeDevices);
        break;
    }
    case Mode::Diagnostic: {
        auto* window = new DiagWindow(nullptr);
        window->show();
        break;
    }
    case Mode::About: {
        auto* window = new AboutWindow(nullptr);
        window->show();
        QObject::connect(window, &AboutWindow::close, &app, &QCoreApplication::quit);
        break;
    }
    case Mode::Graphic:
    case Mode::Help: {
        auto* window = new GraphicWindow(choice.script, choice.statusFile, choice.verbose);
        graphicWindow = window;
        window->show();
        // Closing the window stops the run; the program ends with the run's end, once
        // every command has its line.
        app.setQuitOnLastWindowClosed(false);
        QObject::connect(window, &GraphicWindow::close, &app, &QCoreApplication::quit);
        endOnSignal = [window](int signal) {
            window->closeFor(QStringLiteral("the program received %1").arg(QLatin1String(StopSignals::name(signal))));
        };
        break;
    }
    }

    QApplication::setPalette(QApplication::style()->standardPalette());
    int code = app.exec();
    // A run whose status file could not be written has told the office software nothing.
    if (code == 0 && graphicWindow && graphicWindow->controller() && graphicWindow->controller()->processor() &&
        graphicWindow->controller()->processor()->runFailed())
        code = StatusFileUnusable;
    return code;
}

bool ProgramEntry::chooseDisplay(Mode mode) {
    // A script run stopped already writes its stopped lines without a window.
    if (mode == Mode::Graphic && StopSignals::received()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }
    const DisplayProbe::Outcome display = DisplayProbe().probe();
    if (display.reachable) {
        // The plug-in of the display that answered, rather than one Qt would guess.
        if (!display.platform.isEmpty())
            qputenv("QT_QPA_PLATFORM", display.platform);
        return true;
    }
    if (mode == Mode::Graphic) {
        // An unattended run started by the office software must still write its status file.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const std::string named = display.display.toStdString();
        ProcessLog::writeAfterStart([named] {
            Log::write(io::log::Warn, "Cannot reach the display (%1): the script runs without a window", named);
        });
        return true;
    }
    std::cerr << "Tessaline cannot reach the display (" << display.display.toStdString()
              << "), and this mode shows a window: start it in a desktop session "
                 "(a script run with --script needs no display)."
              << std::endl;
    return false;
}

const char* ProgramEntry::holderMode(Mode mode) {
    switch (mode) {
    case Mode::Tools:
        return ProgramFolderLock::kToolsMode;
    case Mode::Diagnostic:
        return ProgramFolderLock::kDiagnosticMode;
    case Mode::About:
        return ProgramFolderLock::kAboutMode;
    case Mode::Graphic:
    case Mode::Help:
        break;
    }
    return ProgramFolderLock::kScriptRun;
}

void ProgramEntry::emptyStatusFile(const QString& folder, const Choice& choice) {
    StatusFile file;
    file.setPath(TessalineProcessor::statusPathFor(folder, choice.statusFile));
    if (file.refusal(TessalineProcessor::scriptPathFor(folder, choice.script)).isEmpty())
        file.restart();
}

void ProgramEntry::reportFolderRefused(const QString& folder, const Choice& choice, const ProgramFolderLock& lock) {
    const QString failure = lock.failureText();
    std::cerr << failure.toStdString() << std::endl;
    ProcessLog::appendIn(folder);
    Log::write(io::log::Critical, failure.toStdString());
    if (choice.mode != Mode::Graphic)
        return;
    const QString status = TessalineProcessor::statusPathFor(folder, choice.statusFile);
    const QString script = TessalineProcessor::scriptPathFor(folder, choice.script);
    // Unknown is not different: the holder's own file is never touched.
    const QString holderStatus = lock.holderStatusPath();
    if (lock.heldByAnother() && !lock.holderRecorded()) {
        Log::write(io::log::Warn, "No status line written: the status file of the run that holds the folder is not "
                                  "known (no record of it names that run)");
        return;
    }
    if (lock.heldByAnother() && !holderStatus.isEmpty() && TessalineProcessor::samePath(status, holderStatus))
        return;
    if (TessalineProcessor::samePath(status, script))
        return;
    const QString line = lock.heldByAnother() ? QStringLiteral("CRITICAL|PROGRAM FOLDER IN USE ")
                                              : QStringLiteral("CRITICAL|PROGRAM FOLDER UNUSABLE ");
    // Yesterday's lines go: only a regular file is replaced, and only this line is left.
    StatusFile file;
    file.setPath(status);
    if (file.restart())
        file.writeLine(line + QDir::toNativeSeparators(folder));
}
