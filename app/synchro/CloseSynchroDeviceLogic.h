#pragma once

#include "CloseDevice.h"
#include "CommandLogic.h"
#include "Record.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

class Command;
class RemoteRequestSession;
class SynchroService;

struct CloseDeviceSynchroState {
    enum Type {
        Prepare = 1,
        NextRecord = 2,
        RunCommand = 3,
        Fail = 4,
        Finish = 5,
    };
};
Q_DECLARE_METATYPE(CloseDeviceSynchroState::Type)

// CLOSEDEVICE on remote handhelds: the hub relays the end of communication to
// each handheld concerned, one after another.
class CloseSynchroDeviceLogic : public QObject, public CommandLogic {
    Q_OBJECT

public:
    // Takes `service` (a new one of the program folder when null); it is released with the Logic.
    CloseSynchroDeviceLogic(CloseDevice command, QList<Record> records, SynchroService* service = nullptr,
                            QObject* parent = nullptr);
    // Shares `service` with the run's other remote Logics (a new one of the program folder when null).
    CloseSynchroDeviceLogic(CloseDevice command, QList<Record> records, std::shared_ptr<SynchroService> service,
                            QObject* parent = nullptr);
    ~CloseSynchroDeviceLogic() override;

    QObject* logicObject() override { return this; }
    void run() override;

    static QString errorToString(int code);

    SynchroService* synchroService() const;
    void setRequestTimeoutMs(int ms);

signals:
    void changeStep(CloseDeviceSynchroState::Type step);
    void finished(Command* command);
    void error(int code, QString text);

public slots:
    void handleChangeStep(CloseDeviceSynchroState::Type step);
    void receiveCloseDevice(const QByteArray& dto);
    void errorReceived(QByteArray dto);

private:
    void prepare();
    void getDevice();
    void runCommand();
    void finishLogicProcess();
    void fail(int code, const QString& text = QString());

    RemoteRequestSession* m_session = nullptr;
    CloseDeviceSynchroState::Type m_step = static_cast<CloseDeviceSynchroState::Type>(0);
    CloseDevice m_command;
    QList<Record> m_records;
    int m_recordIndex = -1;
    bool m_allDevices = false;
    bool m_ended = false;
};
