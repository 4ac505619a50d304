#pragma once

#include "CloseDevice.h"
#include "CommandLogic.h"
#include "Record.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class AdbService;
class SocketService;

namespace CloseDeviceState {
enum Type {
    Prepare = 1,
    NextRecord = 2,
    OpenSocket = 3,
    ForwardError = 4,
    Identify = 6,
    WrongDeviceError = 7,
    UnknownDeviceError = 8,
    Close = 9,
    CommandError = 10,
    Finished = 11
};
}
Q_DECLARE_METATYPE(CloseDeviceState::Type)

// CLOSEDEVICE on a cabled or IP-listed handheld: identify it with "IDRQ", check
// the serial it reports, send "CLOS" and expect "CLOK". With "ALL_DEVICES" every
// local handheld in turn, the first failure ending the command.
class CloseDeviceLogic : public QObject, public CommandLogic {
    Q_OBJECT

public:
    CloseDeviceLogic(CloseDevice command, QList<Record> records, QObject* parent = nullptr);
    ~CloseDeviceLogic() override;

    QObject* logicObject() override { return this; }
    void run() override;
    static QString errorToString(int code);

    // Test seam; production keeps the link's own limits.
    void setSocketTimeouts(int connectMs, int answerMs, int disconnectMs);

    CloseDeviceState::Type step() const { return m_step; }
    bool hasEnded() const { return m_ended; }

signals:
    void changeStep(CloseDeviceState::Type step);
    void finished(Command* command);
    void error(int code);

public slots:
    void handleChangeStep(CloseDeviceState::Type step);
    void onSocketServiceConnected();
    void onSocketServiceDisconnected();
    void onSocketServiceError();
    void onSocketServiceData(QByteArray data);

private:
    void prepare();
    void getDevice();
    void openSocket();
    void checkConnectedDevice();
    void runCommand();
    void finishLogicProcess();
    void fail(int code);

    CloseDeviceState::Type m_step = static_cast<CloseDeviceState::Type>(0);
    CloseDevice m_command;
    QList<Record> m_records;
    Record m_record;
    int m_recordIndex = -1;
    bool m_allDevices = false;
    bool m_ended = false;
    AdbService* m_adbService = nullptr;
    SocketService* m_socketService = nullptr;
};
