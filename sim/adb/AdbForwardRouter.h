#pragma once

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// What "adb forward" does for the fake debug bridge: listens on the local end of
// the forwards (127.0.0.1, one port) and carries each connection to the
// simulated handheld whose serial the latest forward named, as read from the
// calls the fake recorded. After "forward --remove-all", or with no forward at
// all, a connection is accepted and closed at once, as the real bridge does.
class AdbForwardRouter : public QObject {
    Q_OBJECT

public:
    // `toolFolder` is the fake's folder ("<program folder>/platform-tools").
    explicit AdbForwardRouter(const QString& toolFolder, QObject* parent = nullptr);
    ~AdbForwardRouter() override;

    // The handheld with this serial is served at 127.0.0.1:`port`.
    void addHandheld(const QString& serial, quint16 port);

    bool listen(quint16 port = 0);
    quint16 port() const;

    // The serial the latest forward names, or an empty text when none is in place.
    QString forwardedSerial() const;

private:
    void onNewConnection();

    QString m_toolFolder;
    QTcpServer* m_server = nullptr;
    QHash<QString, quint16> m_handhelds;
};
