#pragma once

#include "Clock.h"
#include "Command.h"
#include "CommandRoutes.h"
#include "LogicReports.h"
#include "Record.h"
#include "RunState.h"

#include <QList>
#include <QAtomicInt>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <memory>

class CommandLogic;
class DeviceDiscoveryLogic;
class LogicEvents;
class LogicFactory;

// The script processor: reads a script, finds the handhelds, runs the commands one
// after another through their Logics and writes the status file the office
// software reads back. The object lives in the thread that created it; the command
// queue runs in the processor's own thread (script run) or in a window's worker thread.
class TessalineProcessor : public QThread {
    Q_OBJECT

public:
    TessalineProcessor();
    explicit TessalineProcessor(QList<Record> devices);
    ~TessalineProcessor() override;

    // Replaces the factory of the discovery and the Logics (tests give fakes).
    void setLogicFactory(std::unique_ptr<LogicFactory> factory);
    // The clock of the discovery tokens; it must outlive the processor.
    void setClock(const Clock* clock) { m_clock = clock; }

    // The folder every relative path hangs off: the running executable's folder,
    // unless a test has pointed it elsewhere.
    static QString programFolder();
    static void setProgramFolder(const QString& folder);

    // The script and status files a run in `folder` would use, as absolute paths,
    // for `given` paths (possibly empty, then the settings' defaults).
    static QString scriptPathFor(const QString& folder, const QString& given);
    static QString statusPathFor(const QString& folder, const QString& given);
    // Whether two paths name one file, through links and relative forms alike.
    static bool samePath(const QString& first, const QString& second);

    // Prepares a run, an action of the tools or a diagnostic: the program folder
    // becomes the current folder, the script and status paths are chosen (`script`
    // and `statusPath` may be empty: then the settings' defaults) and the process log
    // starts anew. When the process log cannot be opened, the cause is told on
    // standard error and in `failure`, and false is returned: a caller that cannot
    // go on without it shows it and ends the program with a non-zero code.
    bool setup(QString script, QString statusPath, bool verbose, QString* failure = nullptr);
    void finalize();
    void writeToLog(QString line);
    // Names and codes of the rounds of a round list file, told through sendListRound.
    void listRoundsOfFile(const QString& path);

    // Splits one script line into tokens; a comment or blank line gives none.
    static QStringList tokenize(const QString& line);
    void buildCommand(const QStringList& tokens, bool front);
    Command* buildCommandAndGet(const QString& command, const QString& device, const QString& file,
                                const QStringList& rounds);

    // One discovery of every reachable handheld, in the calling thread; the result
    // comes through notifyDevicesFound and stays in the processor's lists.
    void searchDevices();
    void registerDevice(Record& record);
    // Prepares and starts the updater program from a hand-over folder of its own.
    void launchUpdater();

    // Runs the queue (or `commands`, which the processor then owns) in the calling thread.
    void runCommands(QVector<Command*> commands);
    void executeCommand(Command* command);

    // The status path and script path that setup chose.
    QString scriptPath() const { return m_scriptPath; }
    QString statusPath() const { return m_statusPath; }
    int encoding() const { return m_run.encoding(); }
    // Whether the run could not keep the office software informed: its status file
    // was refused or unusable, or a status line was lost. The program then ends
    // with a failure code.
    bool runFailed() const;
    QVector<Command*> commands() const;
    QVector<QString> deviceKeys() const { return m_deviceKeys; }
    bool listDeviceSeen() const { return m_listDeviceSeen; }
    QList<Record> devices() const;
    QList<Record> localDevices() const;
    QList<Record> remoteDevices() const;

signals:
    void currentActionChanged(QString text);
    void currentCommandChanged(int index, QString name);
    void increaseProgress(int value);
    void increaseRatioProgress();
    void sendNbCommand(int count);
    void currentCommandDone();
    void finished();
    void devicesConnected(int count, bool stopped);
    void notifyDevicesFound(QList<Record> devices);
    void sendListRound(QStringList keys, QStringList values);
    void commandDone();
    void commandError();
    void commandErrorWithReason(int errCode, QString errText);
    // The command about to be reported done did not do its work (an application
    // update that could not even ask what to install); no status line says so.
    void commandNotDone(QString cause);
    void problemConnectionDevice();
    void sendCommandWillRun(QString action, QString detail);
    // Whether the updater was started; the hand-over is over either way.
    void closeForUpdate(bool updaterStarted);
    void switchToSelectiveWindow();
    void selectiveDiscoveryFinished(QList<Record> local, QList<Record> distant);
    void afterSelectiveDiscoveryFinished(QList<Record> local, QList<Record> distant);

public slots:
    void on_m_discoveryLogic_finished();
    void on_m_selectiveDiscoveryLogic_finished();
    // A command's start and READY lines outside a batch.
    void on_writeCommand_finished(Command* cmd);
    void on_writeCommand_start(Command* cmd);
    void relayStateChanged(QString text);
    void stopProcess();
    void receiveCheckedDevices(QStringList serials);
    void continueCom();
    void invalidateToken();
    // Ends a run before its end (its window closed, the program told to end): at its
    // next wait, once work handed to a handheld has its answer; every command not
    // finished then gets its ERROR line, "stopped: " and `cause` (empty: the window
    // was closed). The first cause is the one told; a later call changes nothing.
    void stopRun(const QString& cause = QString());

    // Ends the wait of the command queue in progress, whichever thread runs it; when
    // no wait is in progress, the next wait ends at once.
    void quit();

protected:
    void run() override;

private slots:
    void onSelectedDiscoveryFinished();
    void onApplicationAboutToQuit();

private:
    // Gathers the keyed commands of the queue into one batch per handheld.
    void groupCommandsPerDevice();
    bool isExactListing() const;
    void stopDebugBridge();
    // `discovery`, which from now on owns `events`.
    static DeviceDiscoveryLogic* owning(DeviceDiscoveryLogic* discovery, LogicEvents* events);
    void startDiscovery(DeviceDiscoveryLogic* discovery, LogicEvents& events, bool selectedFlow);
    // The windows hear what the run's routes and reports tell as the processor's own signals.
    void relayReports();
    // The next command of the queue, or null when the queue is done or the run was stopped.
    Command* takeNextCommand();
    // Refuses a status file that is the script or not a regular file, else starts it anew;
    // false when the run cannot tell the office software anything.
    bool startStatusFile();
    // The script's commands, read from the script file; false, with its CRITICAL line written and the cause told on
    // standard error and in the process log, when it cannot be taken: then no command is carried out.
    bool readScript();
    // The choice of remote handhelds before an exact listing; false when the run was stopped meanwhile.
    bool chooseRemoteHandhelds();
    // Stops the run when asked to: true when it was.
    bool stoppedAt(const char* moment);
    // The run is being stopped while a command is at work: its Logics stop where it
    // is safe, and the run waits for the end of those that see their work through.
    void letCommandStop();
    // The run ends before its end: every command of the script not finished gets
    // its ERROR line, so that the office software never reads a cut status file
    // as the whole run. Once per run; the caller holds the run's lock or none.
    void reportStopped(const char* moment);
    // The script run proper; run() adds the end of the run for the factory.
    void runScript();
    // Lets the factory release what it kept for this run, in the run's thread.
    void endRun();

    DeviceDiscoveryLogic* m_discoveryLogic = nullptr;
    bool m_verbose = false;
    QString m_scriptPath;
    // The user named the script (--script): its own choice, read as it is; the
    // program folder's script is read only when the folder trusts it.
    bool m_scriptNamed = false;
    QString m_statusPath;
    QVector<QString> m_deviceKeys;
    bool m_discoveryDone = false;
    QStringList m_selectedSerials;
    bool m_listDeviceSeen = false;
    int m_commandIndex = 0;
    QString m_token;
    const Clock* m_clock = &Clock::system();
    // Set when the program ends while a run is in progress: the run stops at its next wait.
    QAtomicInt m_stopRequested{0};
    // Why, under the run's lock.
    QString m_stopCause;
    QAtomicInt m_runFailed{0};
    bool m_stopReported = false;
    // The inner commands of the batch being run, if the current command is one.
    QList<Command*> m_runningInner;
    // What the run shares with its routes and reports; they are made after it.
    RunState m_run;
    LogicReports m_reports{m_run};
    CommandRoutes m_routes{m_run, m_reports};
};
