#pragma once

#include "BackupPlace.h"
#include "Clock.h"
#include "CommandLogic.h"
#include "ProcessCommandsWithDevice.h"
#include "Record.h"
#include "WiredEngine.h"
#include "WorkDatabase.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class Command;
namespace engine {
class CoreEngine;
} // namespace engine
class DownloadFileService;
class UploadFileService;

struct ProcessCommandsWithDeviceState {
    enum Type {
        Prepare = 1,
        NextRecord = 2,
        DownloadDatabase = 3,
        DatabaseReceived = 4,
        DownloadFailed = 5,
        SaveDatabase = 6,
        DatabaseSaved = 7,
        SaveFailed = 8,
        UploadDatabase = 9,
        DatabaseSent = 10,
        UploadFailed = 11,
        RunCommand = 12,
        CommandsDone = 13,
        CommandFailed = 14,
        Finish = 15,
    };
};
Q_DECLARE_METATYPE(ProcessCommandsWithDeviceState::Type)

// One handheld's batch on a cabled or IP-listed handheld: the database comes to
// the batch's work folder (WorkDatabase), a dated copy is kept, the round engine
// runs each command on it, and the database goes back; the program folder's
// "sorbenne.db" then gets a copy of it. Ends with finished() or one error(int, QString).
class ProcessCommandsWithDeviceLogic : public QObject, public CommandLogic {
    Q_OBJECT

public:
    using EngineFactory = WiredEngine::Factory;

    ProcessCommandsWithDeviceLogic(ProcessCommandsWithDevice batch, QList<Record> records, QObject* parent = nullptr);
    ~ProcessCommandsWithDeviceLogic() override;

    QObject* logicObject() override { return this; }
    void run() override;
    // Gives up while the handheld still holds its own database (before the upload's
    // file goes out); once the file is on its way, the batch ends on the handheld's
    // answer, which the status lines then tell.
    bool stopWhereSafe() override;
    void finishLogicProcess();

    static QString errorToString(int code);

    // Tests hand in a recording engine; the default is the round engine.
    void setEngineFactory(EngineFactory factory) { m_engineFactory = std::move(factory); }
    // Dates the backups of the batch (the download's and its own).
    void setClock(const Clock* clock);
    DownloadFileService* downloadFileService() const { return m_downloadFileService; }
    UploadFileService* uploadFileService() const { return m_uploadFileService; }
    ProcessCommandsWithDeviceState::Type step() const { return m_step; }

signals:
    void changeStep(ProcessCommandsWithDeviceState::Type state, QString errorTxt = QString());
    void finished();
    void error(int code, QString text);
    void relayError(QString text);
    void relayProblemConnectionDevice();
    void sendCommandDownloadRound(QString code);
    void sendCommandRemoveRound(QString code);
    void sendCommandUploadRound(QString code);
    void nextCommand(int done, QString text);
    void runNextCommand(Command* command);
    void finishCommand(Command* command);
    void sendCommandWillRun(QString label, QString detail);

public slots:
    void handleChangeStep(ProcessCommandsWithDeviceState::Type state, QString errorTxt = QString());
    void on_m_downloadFileService_finished();
    void on_m_downloadFileService_error();
    void on_m_uploadFileService_finished();
    void on_m_uploadFileService_error();

private slots:
    void onDownloadError(int code);
    void onDownloadProblemConnection();
    void onUploadProblemConnection();

private:
    void prepare();
    void downloadDatabase();
    void saveDB();
    void uploadDatabase();
    void runCommand();
    // Runs the batch's commands on the loaded engine, through the cabled road's steps.
    void onCoreLoaded();
    // Reads a round file for the load, and keeps its backup copy beside the batch's
    // database copy (BackupPlace::keepRoundFile); false when nothing may load it.
    bool keepRoundFile(const QString& file, BackupPlace::RoundFile& round);
    // The batch has ended: the program folder's "sorbenne.db" gets what the work folder holds.
    void end();

    DownloadFileService* m_downloadFileService = nullptr;
    UploadFileService* m_uploadFileService = nullptr;
    ProcessCommandsWithDeviceState::Type m_step = static_cast<ProcessCommandsWithDeviceState::Type>(0);
    QList<Command*> m_commands;
    ProcessCommandsWithDevice m_batch;
    QList<Record> m_records;
    Record m_record;
    engine::CoreEngine* m_engine = nullptr;
    // Declared before the engine is deleted (the destructor's body), removed after.
    WorkDatabase m_work;
    BackupPlace m_backupPlace;
    // Where this batch's copies go: the download's dated folder, or the batch's own.
    QString m_backupFolder;
    int m_recordIndex = -1;
    bool m_allDevices = false;
    EngineFactory m_engineFactory;
    // Once the batch has ended, late service signals change nothing.
    bool m_ended = false;
};
