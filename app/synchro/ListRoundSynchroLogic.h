#pragma once

#include "CommandLogic.h"
#include "ListRound.h"
#include "Record.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class Command;
class RemoteRequestSession;
class SynchroService;
class OfficeListFile;

struct ListRoundSynchroState {
    enum Type {
        Prepare = 1,
        NextRecord = 2,
        AskDevice = 3,
        RecordDone = 4,
        Unused = 5,
        Finish = 6,
    };
};
Q_DECLARE_METATYPE(ListRoundSynchroState::Type)

// LISTROUND on remote handhelds: one request to the hub per handheld, one after
// another, their rounds written to the round list file or, for a window, handed
// over with listComplete.
class ListRoundSynchroLogic : public QObject, public CommandLogic {
    Q_OBJECT

public:
    // Takes `service` (a new one of the program folder when null); it is released with the Logic.
    ListRoundSynchroLogic(ListRound command, QList<Record> records, SynchroService* service = nullptr,
                          QObject* parent = nullptr);
    // Shares `service` with the run's other remote Logics (a new one of the program folder when null).
    ListRoundSynchroLogic(ListRound command, QList<Record> records, std::shared_ptr<SynchroService> service,
                          QObject* parent = nullptr);
    ~ListRoundSynchroLogic() override;

    QObject* logicObject() override { return this; }
    void run() override;

    static QString errorToString(int code);
    // One line of the round list file, without its line end.
    static QString listLine(const QString& serial, const QString& code, int update);

    SynchroService* synchroService() const;
    void setRequestTimeoutMs(int ms);

signals:
    void changeStep(ListRoundSynchroState::Type step);
    void finished(Command* command);
    void error(int code, QString text);
    void listComplete(QStringList keyList, QStringList valueList, bool DRound);
    void relayProblemConnectionDevice();

public slots:
    void handleChangeStep(ListRoundSynchroState::Type step);
    void treatListRoundReceived(QByteArray dto);
    void errorReceived(QByteArray dto);

private:
    void prepare();
    bool prepareListFile();
    void getDevice();
    void askDevices();
    void finishLogicProcess();
    void fail(int code, const QString& text = QString());

    RemoteRequestSession* m_session = nullptr;
    ListRoundSynchroState::Type m_step = static_cast<ListRoundSynchroState::Type>(0);
    ListRound m_command;
    QList<Record> m_records;
    std::unique_ptr<OfficeListFile> m_listFile;
    int m_recordIndex = -1;
    bool m_allDevices = false;
    bool m_interactive = false;
    bool m_ended = false;
};
