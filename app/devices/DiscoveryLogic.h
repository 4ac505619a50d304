#pragma once

#include "DeviceDiscoveryLogic.h"
#include "Record.h"
#include "HandheldProtocol.h"
#include "ListedHandheldChecks.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

class AdbService;
class QTimer;
class RemoteDiscoveryStep;
class SocketService;

namespace DiscoveryState {
enum Type { AdbListing = 1, WantedKeys = 2, ManualIdentification = 3, Synchro = 4, IdentificationChecks = 5, End = 6 };
}
Q_DECLARE_METATYPE(DiscoveryState::Type)

// Finds the handhelds a script may work on: cabled ones through the debug
// bridge, the ones listed by IP address in "manual_identification.csv", each
// kept only when its application identifies itself, then remote ones through the
// remote step it is given. Always ends with sendDevices() and finished(), never with an
// error: a handheld that cannot be reached is simply not in the list.
class DiscoveryLogic : public QObject, public DeviceDiscoveryLogic {
    Q_OBJECT

public:
    // The remote road's own list time-out can be stopped by any unrelated
    // message; the discovery bounds its remote step itself.
    static constexpr int kRemoteTimeoutMs = 30000;

    explicit DiscoveryLogic(QString token, QObject* parent = nullptr);
    DiscoveryLogic(bool selective, QString token, QObject* parent = nullptr);
    DiscoveryLogic(QString token, QStringList checked, QObject* parent = nullptr);
    DiscoveryLogic(QVector<QString> deviceIds, QString token, QStringList checked, QObject* parent = nullptr);
    ~DiscoveryLogic() override;

    QObject* logicObject() override { return this; }
    void run() override;
    // The handhelds found so far; the result once finished() is emitted.
    QList<Record> devices() const override { return m_devices; }

    // The remote road's part of the discovery; the discovery owns it. Without
    // one, the discovery lists no remote handheld.
    void setRemoteStep(RemoteDiscoveryStep* step);

    // Test seams; production keeps the defaults.
    void setManualIdentificationPath(const QString& path) { m_manualIdentificationPath = path; }
    QString manualIdentificationPath() const { return m_manualIdentificationPath; }
    void setHandheldPort(int port) { m_handheldPort = port; }
    void setRemoteTimeout(int timeoutMs) { m_remoteTimeoutMs = timeoutMs; }
    void setSocketTimeouts(int connectMs, int answerMs, int disconnectMs);
    void setAdbCommandTimeout(int timeoutMs);
    // How many handhelds listed by IP address are asked at once.
    void setListedParallelLimit(int limit) { m_listedParallelLimit = limit; }

    DiscoveryState::Type step() const { return m_step; }
    bool hasEnded() const { return m_ended; }

signals:
    void changeStep(DiscoveryState::Type step);
    void sendDevices(QList<Record> devices);
    void finished();

public slots:
    void handleChangeStep(DiscoveryState::Type step);

    void onAdbServiceSucceed();
    void onAdbServiceFailed();
    void onSocketServiceConnected();
    void onSocketServiceDisconnected();
    void onSocketServiceError();
    void onSocketServiceData(QByteArray data);
    void discoverySynchro();
    void onNoValidConfigurationdiscoverySynchro();
    void onConnectionLostdiscoverySynchro();
    // The remote handhelds, each by its serial and status word.
    void resolveSynchro(const QList<Record>& list);
    void onSynchroErrorReceived(const QByteArray& message);

private:
    void init();
    void testIfMoreDevicesNeeded(DiscoveryState::Type left);
    void discoveryManualIdentification();
    void startIdentificationChecks();
    // The IP-listed handhelds, all at once, after the cabled ones.
    void checkListedHandhelds();
    void takeListedOutcomes(const ListedHandheldChecks& checks);
    void endIdentificationChecks();
    // A handheld whose application gives another serial is kept from Android 10 on,
    // where the application reports its own; `record` then carries that serial.
    bool acceptsApplicationSerial(Record& record, const QString& appSerial);
    void openSocketForRecord();
    void acceptCurrentRecord();
    void dropCurrentRecord();
    void sendListRequest();
    void endDiscovery();
    void onRemoteTimeout();

    DiscoveryState::Type m_step = static_cast<DiscoveryState::Type>(0);
    AdbService* m_adbService = nullptr;
    SocketService* m_socketService = nullptr;
    RemoteDiscoveryStep* m_remoteStep = nullptr;
    QTimer* m_remoteTimer = nullptr;

    QList<Record> m_devices;
    Record m_record;
    QList<Record> m_pending;
    QList<Record> m_listed;
    bool m_checking = false;
    bool m_checkFailed = false;
    // A connection of the current check is open or opening; its disconnected()
    // moves on to the next record.
    bool m_checkConnection = false;
    // "IDRQ" went out and its answer has not been handled.
    bool m_awaitingIdentification = false;
    QVector<QString> m_wantedKeys;
    bool m_wantedGiven = false;
    QString m_token;
    bool m_selective = false;
    QStringList m_checkedSerials;
    bool m_ended = false;

    QString m_manualIdentificationPath;
    int m_handheldPort = HandheldProtocol::kPort;
    int m_remoteTimeoutMs = kRemoteTimeoutMs;
    int m_listedParallelLimit = ListedHandheldChecks::kDefaultParallelLimit;
    // Unset (-1): the links' own defaults.
    int m_connectTimeoutMs = -1;
    int m_answerTimeoutMs = -1;
    int m_disconnectTimeoutMs = -1;
};
