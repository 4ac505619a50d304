#pragma once

#include "DeviceWithStatusDto.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

// The program's side of the synchro hub. This build holds no synchro
// configuration and no broker client: the service says so once, through
// noValidConfiguration(), and its queries answer accordingly, so that its users
// carry on with the handhelds they reach themselves. No remote handheld is ever
// reported.
class SynchroService : public QObject {
    Q_OBJECT

public:
    SynchroService();
    ~SynchroService() override = default;

    // True once the configuration request has finished, whatever its outcome.
    bool hasConfigServerReplied() const { return m_replied; }
    // True when a broker is known.
    bool hasConfiguration() const { return false; }
    bool isConnected() const { return false; }
    void disconnect();

    // Handheld list requests. Without a broker they are dropped, with a log line.
    void generateListDevice(const QString& token, const QStringList& localSerials, const QStringList& chosenSerials);
    void generateListDevice(const QString& token, const QStringList& localSerials);
    void generateCallDevice(const QString& token, const QStringList& localSerials);

    // Messages waiting for a broker.
    int pendingMessageCount() const { return 0; }

signals:
    void newMessageToPublish();
    void listDeviceReceived(QList<DeviceWithStatusDto> devices);
    void downloadRoundReceived(QByteArray message);
    void removeRoundReceived(QByteArray message);
    void listRoundReceived(QByteArray message);
    void uploadRoundReceived(QByteArray message);
    void closeDeviceReceived();
    void downloadReceived(QByteArray message);
    void uploadParametersReceived(QByteArray message);
    void errorReceived(QByteArray message);
    void configured();
    void noValidConfiguration();
    void connectionLost();
    void connectionError();
    void requestTimeout();

private:
    bool m_replied = false;
};
