#pragma once

#include "Record.h"
#include "ToolsSecrets.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Clock;
class MessageOptions;
class QEventLoop;
class QThread;
class RoundModel;
class TessalineProcessor;

// The logic of the tools mode, behind its pages: finds handhelds, lists the
// rounds of a handheld or of a round file, runs one command at a time on the
// chosen handheld and turns each outcome into a message, and holds the lock of
// the tools page (the key and the check of a typed code).
//
// Every action gets a processor of its own, set up in this thread, and a worker
// thread that runs the processor's search or command run; the processor and the
// thread are released here once the worker has ended. Only the latest action's
// results count: a round list for a handheld the person has since left is dropped.
class ToolsController : public QObject {
    Q_OBJECT

public:
    explicit ToolsController(QObject* parent = nullptr);
    // Waits (bounded) for the workers still running; the program itself never
    // deletes its controller.
    ~ToolsController() override;

    // The salt word and the tools password; the constructor takes them from the
    // secrets source.
    void setToolsSecrets(const ToolsSecrets& secrets) { m_secrets = secrets; }
    // Where each new controller takes its secrets from: the program hands in the
    // deployment's. Without a source nothing opens the page.
    using SecretsSource = std::function<ToolsSecrets()>;
    static void setSecretsSource(SecretsSource source);
    // The clock of the key and of the day's code; it must outlive the controller.
    void setClock(const Clock* clock);
    // Called with each new processor after its set-up, before its worker starts
    // (tests give it fake Logics).
    using ProcessorHook = std::function<void(TessalineProcessor*)>;
    void setProcessorHook(ProcessorHook hook) { m_processorHook = std::move(hook); }
    // Bounds of closeDevices(): the wait for actions still running (an upload of
    // the handheld's database may take minutes), then the wait for the end of
    // communications.
    void setQuitWaits(int runningActionsMs, int closeMs);

    void trackDevices();
    void processCommand(int index, const QString& file, int codeIndex);
    void launchCommand(const QString& command, const QString& file, int codeIndex);
    void askListRounds(const QString& path);
    void readFileRounds(const QString& path);
    void clearListRounds();
    bool roundInDevice(const QString& name) const;

    QString key() const { return m_key; }
    QString deviceName() const { return m_deviceName; }
    Record record() const { return m_record; }
    RoundModel* roundModel() const { return m_roundModel; }
    QList<Record> recordList() const { return m_records; }
    QMap<QString, QString> deviceRounds() const { return m_deviceRounds; }
    bool notActionRun() const { return m_notActionRun; }
    QString title() const { return m_title; }
    QString description() const { return m_description; }
    int icon() const { return m_icon; }
    // The entry of the message table, or null.
    const MessageOptions* message(const QString& key) const { return m_messages.value(key, nullptr); }
    QStringList messageKeys() const { return m_messages.keys(); }
    // Searches and commands whose worker has not been released yet.
    int runningActions() const { return m_actions.size(); }

    // The tools lock.
    QString generateKey();
    bool checkPassword(const QString& code) const;
    // Whether any code can open the tools: the deployment gave the salt or the password.
    bool isAccessConfigured() const;
    // Why the deployment settings that configure it were not taken; empty when they were, or are none.
    QString accessSettingsUnread() const { return m_secrets.unread; }

public slots:
    void setRecordList(QList<Record> liste);
    void fillListRoundsFile(QStringList keys, QStringList values);
    void fillListRoundsDevice(QStringList keys, QStringList values);
    void configureMessage(QString cmdId, bool cmdDone);
    // Ends the communication of every handheld found; returns once that is done.
    void closeDevices();
    void setDeviceName(QString deviceName);
    void setIdCommand(int idCmd);
    void refreshListAfterDownload(int codeIndex);
    void refreshListAfterRemove(int codeIndex);
    void setRecord(Record record);

signals:
    void recordListChanged(QList<Record> liste);
    void notActionRunChanged(bool notActionRun);
    void msgChanged(QString title, QString description, bool success);
    void roundModelChanged();
    void allDevicesAreClosed();
    // What the running command is doing now (the action, then its round when it
    // names one), for a person waiting on a long load or unload.
    void progressChanged(QString text);

private:
    struct Action {
        TessalineProcessor* processor = nullptr;
        QThread* thread = nullptr;
        QString word; // the command word; empty for a device search
        bool outcome = false;
        int reports = 0;      // commandDone and commandError received
        bool notDone = false; // the update reported it ended without updating
    };

    void buildMessageTable();
    void setIdle(bool idle);
    TessalineProcessor* newProcessor(const QList<Record>* records);
    void startWorker(TessalineProcessor* processor, const QString& word, std::function<void()> body);
    void connectCommandHandlers(TessalineProcessor* processor, const QString& word, const QString& file, int codeIndex);
    // Counts a done or error report; true when it belongs to the command that
    // follows the one asked for.
    bool isFollowUp(TessalineProcessor* processor, const QString& word);
    void noteOutcome(TessalineProcessor* processor);
    void onWorkerEnded(QThread* thread);
    void showRemoteFailure(const QString& text);
    // After a search: a debug bridge the start check refuses is said.
    void tellRefusedBridge();
    // The outcome of the latest command is handled: the page is free, unless its run still goes on.
    void idleUnlessStillRunning();
    // Runs a local event loop until `done` holds or the time is up; false on time-out.
    bool waitUntil(const std::function<bool()>& done, int timeoutMs);
    void checkWait();
    Action* actionOf(TessalineProcessor* processor);

    QList<Record> m_records;
    QMap<QString, QString> m_deviceRounds;
    TessalineProcessor* m_processor = nullptr;
    QString m_key;
    bool m_notActionRun = true;
    QString m_title = QStringLiteral("Title");
    QString m_description = QStringLiteral("Description");
    int m_icon = 0;
    RoundModel* m_roundModel = nullptr;
    QMap<QString, MessageOptions*> m_messages;
    QString m_deviceName;
    Record m_record;

    ToolsSecrets m_secrets;
    const Clock* m_clock;
    ProcessorHook m_processorHook;
    TessalineProcessor* m_searchProcessor = nullptr;
    QList<Action> m_actions;
    int m_runningActionsWaitMs = 10 * 60 * 1000;
    int m_closeWaitMs = 2 * 60 * 1000;
    QEventLoop* m_waitLoop = nullptr;
    std::function<bool()> m_waitDone;
};
