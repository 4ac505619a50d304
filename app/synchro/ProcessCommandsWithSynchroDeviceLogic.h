#pragma once

#include "BackupPlace.h"
#include "CommandLogic.h"
#include "ProcessCommandsWithDevice.h"
#include "Record.h"
#include "RemoteBatchSteps.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QThread>

#include <memory>

class BatchStep;
class Clock;
class RemoteRequestSession;
class SimpleCommand;
class SynchroService;

struct ProcessCommandsSynchroWithDeviceState {
    enum Type {
        Prepare = 1,
        NextRecord = 2,
        RunCommand = 3,
        AllDone = 4,
        Fail = 5,
        Finish = 6,
    };
};
Q_DECLARE_METATYPE(ProcessCommandsSynchroWithDeviceState::Type)

// The commands of one remote handheld's batch, carried out through the synchro
// hub one request at a time: line files named by FROMFILE travel as text, line
// files the handheld returns are written where TOFILE asks. It derives from
// QThread, but no thread is ever started: the processor calls run() in its own
// thread, where the Logic, its synchro service and the replies all live.
class ProcessCommandsWithSynchroDeviceLogic : public QThread, public CommandLogic {
    Q_OBJECT

public:
    // Takes `service` (a new one of the program folder when null); it is released with the Logic.
    ProcessCommandsWithSynchroDeviceLogic(ProcessCommandsWithDevice batch, QList<Record> records,
                                          SynchroService* service = nullptr, QObject* parent = nullptr);
    // Shares `service` with the run's other remote Logics (a new one of the program folder when null).
    ProcessCommandsWithSynchroDeviceLogic(ProcessCommandsWithDevice batch, QList<Record> records,
                                          std::shared_ptr<SynchroService> service, QObject* parent = nullptr);
    ~ProcessCommandsWithSynchroDeviceLogic() override;

    QObject* logicObject() override { return this; }
    void run() override;

    static QString errorToString(int code);

    // Text of a line file by the command's encoding: UTF-16LE, else ISO 8859-1,
    // read as the file stood at one moment. False when the file cannot be read
    // whole, with a sentence naming it in `failure` when given ("Cannot read file
    // PATH: it changed while it was copied, 3 times: it is still being written").
    static bool readQuarnFile(const QString& path, int encoding, QString& text, QString* failure = nullptr);
    // Replaces the file with the text, without byte-order mark, through the
    // line-file writer; false when that fails, with the command's error text in
    // `failure`.
    static bool writeQuarnFile(const QString& path, const QString& text, int encoding, QString* failure = nullptr);

    SynchroService* synchroService() const;
    void setRequestTimeoutMs(int ms);
    // Dates the backup copies of loaded round files.
    void setClock(const Clock* clock) { m_backupPlace.setClock(clock); }

signals:
    void changeStep(ProcessCommandsSynchroWithDeviceState::Type step, QString errorTxt = QString());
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
    void handleChangeStep(ProcessCommandsSynchroWithDeviceState::Type step, QString errorTxt = QString());
    void receiveCommandSuccess(QByteArray dto);
    void errorReceived(QByteArray dto);

private:
    // Keeps what the answer to the current command brings back; false (the batch failed) when it cannot.
    bool keepUnloadedText(const SimpleCommand& reply);
    void prepare();
    // Sends the current command's request through the remote road's step of its word.
    void runCommand();
    // Reads a round file for its request, and keeps its backup copy
    // (BackupPlace::keepRoundFile); false when nothing may be sent of it.
    bool keepRoundFile(const QString& file, BackupPlace::RoundFile& round);
    void finishLogicProcess();
    void fail(int code, const QString& text = QString());
    Command* currentCommand() const;

    RemoteRequestSession* m_session = nullptr;
    ProcessCommandsSynchroWithDeviceState::Type m_step = static_cast<ProcessCommandsSynchroWithDeviceState::Type>(0);
    QList<Command*> m_commands;
    ProcessCommandsWithDevice m_batch;
    QList<Record> m_records;
    int m_commandIndex = 0;
    BackupPlace m_backupPlace;
    // Where this batch's copies of loaded round files go.
    QString m_backupFolder;
    // The remote road's steps, and what the step of the current command asked.
    std::unique_ptr<BatchStep> m_steps;
    RemoteBatchSteps::Request m_request;
    bool m_ended = false;
};
