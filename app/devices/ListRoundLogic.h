#pragma once

#include "CommandLogic.h"
#include "ListRound.h"
#include "Record.h"
#include "WiredEngine.h"
#include "WorkDatabase.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

class Command;
namespace engine {
class CoreEngine;
class RoundModel;
} // namespace engine
class DownloadFileService;
class OfficeListFile;

struct ListRoundState {
    enum Type {
        Prepare = 1,
        NextRecord = 2,
        DownloadDatabase = 3,
        DatabaseReceived = 4,
        DownloadFailed = 5,
        RunCommand = 6,
        RecordDone = 7,
        Finish = 9,
    };
};
Q_DECLARE_METATYPE(ListRoundState::Type)

// LISTROUND on cabled and IP-listed handhelds: each handheld's database comes to
// the Logic's work folder (WorkDatabase) and the round engine lists its rounds,
// into the round list file of the command or, for a window, through
// listComplete. The program folder's "sorbenne.db" then gets the last one.
class ListRoundLogic : public QObject, public CommandLogic {
    Q_OBJECT

public:
    using EngineFactory = WiredEngine::Factory;

    ListRoundLogic(ListRound command, QList<Record> records, QObject* parent = nullptr);
    ~ListRoundLogic() override;

    QObject* logicObject() override { return this; }
    void run() override;
    void finishLogicProcess();

    static QString errorToString(int code);

    // One line of the round list file, without its line end.
    static QString listLine(const Record& record, const QString& code, long lastChangeDate);

    void setEngineFactory(EngineFactory factory) { m_engineFactory = std::move(factory); }
    DownloadFileService* downloadFileService() const { return m_downloadFileService; }

signals:
    void changeStep(ListRoundState::Type state);
    void finished(Command* command);
    // The code's text, or what names the cause when there is more to say (a list
    // file that could not be written).
    void error(int code, QString text = QString());
    void listComplete(QStringList keyList, QStringList valueList, bool DRound);
    void relayProblemConnectionDevice();

public slots:
    void handleChangeStep(ListRoundState::Type state);
    void on_m_downloadFileService_finished();
    void on_m_downloadFileService_error();

private slots:
    void onProblemConnection();

private:
    void prepare();
    bool prepareListFile();
    void getDevice();
    void downloadDatabase();
    void runCommand();
    void onCoreLoaded();
    // A handheld listed without rounds: whether its database could be read at all.
    void checkEmptyList();
    void fail(int code, const QString& text = QString());

    DownloadFileService* m_downloadFileService = nullptr;
    ListRoundState::Type m_step = static_cast<ListRoundState::Type>(0);
    ListRound m_command;
    QList<Record> m_records;
    Record m_record;
    std::unique_ptr<OfficeListFile> m_listFile;
    int m_recordIndex = -1;
    bool m_allDevices = false;
    engine::CoreEngine* m_engine = nullptr;
    // Removed after the engine is deleted (the destructor's body).
    WorkDatabase m_work;
    bool m_interactive = false;
    EngineFactory m_engineFactory;
    bool m_ended = false;
};
