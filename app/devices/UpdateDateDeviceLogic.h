#pragma once

#include "Record.h"
#include "UpdateDateDevice.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

class AdbService;
class SocketService;

namespace UpdateDateDeviceState {
enum Type {
    Prepare = 1,
    NextRecord = 2,
    OpenSocket = 3,
    ForwardError = 4,
    Connected = 5,
    Identify = 7,
    Identified = 8,
    WrongDeviceError = 9,
    UnknownDeviceError = 10,
    RunCommand = 11,
    CommandSent = 12,
    Finished = 14
};
}
Q_DECLARE_METATYPE(UpdateDateDeviceState::Type)

namespace UpdateDateDeviceErr {
// CommunicationError: the link failed or broke; the Logic still ends once.
enum Type { NotConnected = 0, ForwardFailed = 1, WrongDevice = 2, UnknownDevice = 3, CommunicationError = 4 };
} // namespace UpdateDateDeviceErr
Q_DECLARE_METATYPE(UpdateDateDeviceErr::Type)

// Asks a local handheld (or every one) to take the PC's date: identify it, send
// "UPDD", release it. The script processor answers UPDATEDATEDEVICE itself, so
// nothing in the program creates this Logic.
class UpdateDateDeviceLogic : public QObject {
    Q_OBJECT

public:
    UpdateDateDeviceLogic(UpdateDateDevice command, QList<Record> records, QObject* parent = nullptr);
    ~UpdateDateDeviceLogic() override;

    void run();
    void setSocketTimeouts(int connectMs, int answerMs, int disconnectMs);
    bool hasEnded() const { return m_ended; }

signals:
    void changeStep(UpdateDateDeviceState::Type step);
    void finished();
    void error(UpdateDateDeviceErr::Type code);

public slots:
    void handleChangeStep(UpdateDateDeviceState::Type step);
    void onSocketServiceConnected();
    void onSocketServiceDisconnected();
    void onSocketServiceError();
    void onSocketServiceData(QByteArray data);

private:
    void prepare();
    void getDevice();
    void openSocket();
    void runCommand();
    void fail(UpdateDateDeviceErr::Type code);

    UpdateDateDeviceState::Type m_step = static_cast<UpdateDateDeviceState::Type>(0);
    UpdateDateDevice m_command;
    QList<Record> m_records;
    Record m_record;
    int m_recordIndex = -1;
    bool m_allDevices = false;
    bool m_ended = false;
    AdbService* m_adbService = nullptr;
    SocketService* m_socketService = nullptr;
};
