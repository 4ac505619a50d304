#pragma once

#include "Clock.h"
#include "Command.h"
#include "LogicWiring.h"
#include "NestedWait.h"
#include "Record.h"
#include "StatusFile.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QAtomicInt>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <memory>

class CommandLogic;
class DeviceDiscoveryLogic;
class LogicEndRelay;
class LogicFactory;

// The script processor: reads a script, finds the handhelds, runs the commands one
// after another through their Logics and writes the status file the office
// software reads back. The object lives in the thread that created it; the command
// queue runs in the processor's own thread (script run) or in a window's worker thread.
class TessalineProcessor : public QThread {
    Q_OBJECT

public:
    // The line-file code pages a command can carry (the line library's numbering).
    static constexpr int kEncodingAnsi = 0;
    static constexpr int kEncodingUtf16le = 2;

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

    // Throws std::runtime_error when the process log cannot be opened.
    void setup(QString script, QString statusPath, bool verbose);
    // setup for callers that cannot go on without a process log: a failure is told
    // on standard error, given in `failure` and false is returned, so that the
    // caller can show it and end the program with a non-zero code.
    bool setupOrReport(QString script, QString statusPath, bool verbose, QString* failure = nullptr);
    void finalize();
    void writeToLog(QString line);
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
    // Prepares and starts the updater program from the "tmp" folder.
    void launchUpdater();

    // Runs the queue (or `commands`, which the processor then owns) in the calling thread.
    void runCommands(QVector<Command*> commands);
    void executeCommand(Command* command);

    // The status path and script path that setup chose.
    QString scriptPath() const { return m_scriptPath; }
    QString statusPath() const { return m_statusPath; }
    int encoding() const { return m_encoding; }
    // Whether the run could not keep the office software informed: its status file
    // was refused or unusable, or a status line was lost. The program then ends
    // with a failure code.
    bool runFailed() const { return m_runFailed.loadAcquire() || m_status.failed(); }
    QVector<Command*> commands() const { return m_commands; }
    QVector<QString> deviceKeys() const { return m_deviceKeys; }
    bool listDeviceSeen() const { return m_listDeviceSeen; }
    QList<Record> devices() const { return m_devices; }
    QList<Record> localDevices() const { return m_localDevices; }
    QList<Record> remoteDevices() const { return m_remoteDevices; }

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
    void on_commandLogic_finished();
    void on_closeDeviceLogic_error(int code);
    void on_listDeviceLogic_error(int code);
    void on_listRoundLogic_error(int code);
    void on_updateDeviceLogic_error(int code, const QString& text);
    void on_writeCommand_finished(Command* cmd);
    void on_processCommandsWithDeviceLogic_error(int errCode, QString errText);
    void on_writeCommand_start(Command* cmd);
    void relayStateChanged(QString text);
    void stopProcess();
    void receiveCheckedDevices(QStringList serials);
    void continueCom();
    void invalidateToken();
    // Ends a script run at its next wait (the program is ending).
    void stopRun();

    // Ends the wait of the command queue in progress, whichever thread runs it; when
    // no wait is in progress, the next wait ends at once.
    void quit();

protected:
    void run() override;

private slots:
    void onSelectedDiscoveryFinished();
    void onApplicationAboutToQuit();
    // The remote twins of the close and round-list Logics write their own texts.
    void on_closeSynchroDeviceLogic_error(int code, const QString& text);
    void on_listRoundSynchroLogic_error(int code, const QString& text);
    void relayLoadingRound(const QString& code);
    void relayRemovalRound(const QString& code);
    void relayUnloadingRound(const QString& code);

private:
    // Gathers the keyed commands of the queue into one batch per handheld.
    void groupCommandsPerDevice();
    // Waits in an event loop of the calling thread until quit().
    void waitForCommandEnd();
    bool isExactListing() const;
    void stopDebugBridge();
    LogicFactory& factory();
    void startDiscovery(DeviceDiscoveryLogic* discovery, bool selectedFlow);
    LogicEndRelay* connectLogic(CommandLogic* logic, LogicWiring::Kind kind);
    // Counts every Logic of the command before running any, so one that ends
    // during its run() cannot end the command while another is still to start.
    void startLogics(CommandLogic* first, CommandLogic* second = nullptr);
    // Ends a Logic once; returns false when that Logic had already ended.
    bool endLogic(LogicEndRelay* relay);
    void handleLogicError(const QString& errorText, bool batch);
    void answerNotConnected();
    // The command's READY line, then the next command.
    void answerReady(Command* command);
    // No Logic took the command: READY when there was nothing to do, else not connected.
    void answerWithoutLogic(Command* command, bool nothingToDo);
    void answerDirect(Command* command, const QString& statusTail, bool done);
    void runGetDeviceVersion(Command* command);
    void writeStatusLineNumbered(const QString& tail);
    void releaseBatchCommands();
    // A LISTROUND that no Logic takes empties its list file, so that an earlier
    // list never reads as this one; false when the file cannot be emptied.
    static bool emptyRoundList(const QString& file, int encoding);
    // The batch's end once the handheld holds its result (or does not).
    void reportBatchEnd(LogicEndRelay* relay);
    void reportBatchFailure(LogicEndRelay* relay, const QString& errorText);
    static void releaseCommand(Command* command);

    // Fields in the order the processor has always declared them.
    DeviceDiscoveryLogic* m_discoveryLogic = nullptr;
    bool m_verbose = false;
    int m_encoding = kEncodingAnsi;
    QString m_scriptPath;
    QString m_statusPath;
    QVector<Command*> m_commands;
    QVector<QString> m_deviceKeys;
    StatusFile m_status;
    bool m_discoveryDone = false;
    QList<Record> m_devices;
    QList<Record> m_remoteDevices;
    QList<Record> m_localDevices;
    QStringList m_selectedSerials;
    bool m_listDeviceSeen = false;
    int m_commandIndex = 0;
    int m_pendingLogics = 0;
    QString m_token;

    std::unique_ptr<LogicFactory> m_logicFactory;
    const Clock* m_clock = &Clock::system();
    // The queue's thread and the processor's own thread both end Logics: the
    // queue and the count of running Logics are kept under this lock.
    QRecursiveMutex m_lock;
    NestedWait m_wait;
    // Set when the program ends while a run is in progress: the run stops at its next wait.
    QAtomicInt m_stopRequested{0};
    // Inner commands of the batches run so far: the batch Logics share them.
    QVector<Command*> m_batchCommands;
    // One per Logic started; kept until the processor goes, since a Logic's late
    // signals may still be on their way when the Logic itself is gone.
    QVector<LogicEndRelay*> m_relays;

    // What a batch Logic has reported so far. Its commands' READY lines wait for
    // the end of the batch: only then does the handheld hold their result.
    struct BatchReport {
        Command* first = nullptr;     // the command a failure before any start line is reported under
        bool announced = false;       // a start line of the batch has been written
        QHash<Command*, int> started; // command -> number of its start line
        QVector<int> done;            // numbers of the commands the engine carried out, in order
    };
    QHash<const LogicEndRelay*, BatchReport> m_batchReports;
    QAtomicInt m_runFailed{0};
};
