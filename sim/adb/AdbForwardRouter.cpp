#include "adb/AdbForwardRouter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
// The bridge holds a bounded amount of each connection in flight: a side that
// stops reading holds up the other, as it does through a real forward.
constexpr qint64 kInFlightBytes = 256 * 1024;

void relay(QTcpSocket* from, QTcpSocket* to) {
    if (!from || !to || to->state() != QAbstractSocket::ConnectedState)
        return;
    // No flush here: bytes written from within `to`'s own bytesWritten are not
    // reported again, and the next call would never come. The socket sends them
    // from the event loop and reports each time.
    while (from->bytesAvailable() > 0 && to->bytesToWrite() < kInFlightBytes)
        to->write(from->readAll());
}
} // namespace

AdbForwardRouter::AdbForwardRouter(const QString& toolFolder, QObject* parent)
    : QObject(parent), m_toolFolder(toolFolder), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &AdbForwardRouter::onNewConnection);
}

AdbForwardRouter::~AdbForwardRouter() = default;

void AdbForwardRouter::addHandheld(const QString& serial, quint16 port) {
    m_handhelds.insert(serial, port);
}

bool AdbForwardRouter::listen(quint16 port) {
    return m_server->listen(QHostAddress(QHostAddress::LocalHost), port);
}

quint16 AdbForwardRouter::port() const {
    return m_server->serverPort();
}

QString AdbForwardRouter::forwardedSerial() const {
    QFile file(m_toolFolder + "/adb_calls.jsonl");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString serial;
    const QString local = "tcp:" + QString::number(port());
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QJsonArray args = QJsonDocument::fromJson(line).array();
        if (args.size() == 2 && args.at(0).toString() == "forward" && args.at(1).toString() == "--remove-all")
            serial.clear();
        else if (args.size() == 5 && args.at(0).toString() == "-s" && args.at(2).toString() == "forward" &&
                 args.at(3).toString() == local)
            serial = args.at(1).toString();
    }
    return serial;
}

void AdbForwardRouter::onNewConnection() {
    while (QTcpSocket* inbound = m_server->nextPendingConnection()) {
        const QString serial = forwardedSerial();
        if (!m_handhelds.contains(serial)) {
            inbound->abort();
            inbound->deleteLater();
            continue;
        }
        // Each side lives until its own link is down, so that bytes still
        // buffered when the other side closes are delivered first.
        auto* outbound = new QTcpSocket(this);
        inbound->setReadBufferSize(kInFlightBytes);
        outbound->setReadBufferSize(kInFlightBytes);
        QPointer<QTcpSocket> in(inbound);
        QPointer<QTcpSocket> out(outbound);
        connect(inbound, &QTcpSocket::readyRead, outbound, [in, out] { relay(in, out); });
        connect(outbound, &QTcpSocket::bytesWritten, outbound, [in, out] { relay(in, out); });
        connect(outbound, &QTcpSocket::connected, outbound, [in, out] {
            if (in && out) {
                relay(in, out);
                if (in->state() == QAbstractSocket::UnconnectedState)
                    out->disconnectFromHost();
            }
        });
        connect(outbound, &QTcpSocket::readyRead, outbound, [in, out] { relay(out, in); });
        connect(inbound, &QTcpSocket::bytesWritten, outbound, [in, out] { relay(out, in); });
        auto closeInbound = [in, out] {
            if (in && out && out->bytesAvailable() > 0 && in->state() == QAbstractSocket::ConnectedState)
                in->write(out->readAll());
            if (in)
                in->disconnectFromHost();
        };
        connect(outbound, &QTcpSocket::disconnected, outbound, closeInbound);
        connect(outbound, &QTcpSocket::errorOccurred, outbound, closeInbound);
        connect(outbound, &QTcpSocket::disconnected, outbound, &QObject::deleteLater);
        connect(inbound, &QTcpSocket::disconnected, inbound, [in, out] {
            if (out) {
                if (in && in->bytesAvailable() > 0 && out->state() == QAbstractSocket::ConnectedState)
                    out->write(in->readAll());
                if (out->state() == QAbstractSocket::ConnectedState)
                    out->disconnectFromHost();
            }
            if (in)
                in->deleteLater();
        });
        outbound->connectToHost(QHostAddress(QHostAddress::LocalHost), m_handhelds.value(serial));
    }
}
