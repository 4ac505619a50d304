#include "SocketService.h"

#include <LogInitializer.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

Q_DECLARE_METATYPE(QList<QByteArray>)

// The link against a bare loopback peer that the test drives byte by byte.
class SocketServiceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTcpServer> m_server;
    QTcpSocket* m_peer = nullptr;

    // Connects the link to the test's peer and returns once both sides see it.
    bool connectLink(SocketService& link) {
        QSignalSpy connected(&link, &SocketService::connected);
        link.connectToDevice("127.0.0.1", m_server->serverPort());
        if (!connected.wait(5000) && connected.isEmpty())
            return false;
        if (!m_server->hasPendingConnections() && !m_server->waitForNewConnection(5000))
            return false;
        m_peer = m_server->nextPendingConnection();
        return m_peer != nullptr;
    }

    QByteArray peerReceives(int bytes) {
        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        while (received.size() < bytes && clock.elapsed() < 5000) {
            m_peer->waitForReadyRead(50);
            QCoreApplication::processEvents();
            received += m_peer->readAll();
        }
        return received;
    }

private slots:
    void initTestCase() { io::log::initializer::m_logFileName = "NO_LOG_FILE"; }

    void init() {
        m_server = std::make_unique<QTcpServer>();
        QVERIFY(m_server->listen(QHostAddress("127.0.0.1"), 0));
        m_peer = nullptr;
    }

    void cleanup() { m_server.reset(); }

    void framing_data() {
        QTest::addColumn<int>("filesSize");
        QTest::addColumn<QList<QByteArray>>("segments");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<int>("leftOver");
        const QByteArray nul(1, '\0');
        QTest::newRow("two messages in one segment")
            << 0 << QList<QByteArray>{"A" + nul + "B" + nul} << QList<QByteArray>{"A", "B"} << 0;
        QTest::newRow("one message over two segments")
            << 0 << QList<QByteArray>{"DVIN7.3", ".1;SER" + nul} << QList<QByteArray>{"DVIN7.3.1;SER"} << 0;
        QTest::newRow("lone NUL") << 0 << QList<QByteArray>{nul} << QList<QByteArray>{QByteArray()} << 0;
        QTest::newRow("bytes after the last NUL wait")
            << 0 << QList<QByteArray>{"WUOK" + nul + "UP"} << QList<QByteArray>{"WUOK"} << 2;
        QTest::newRow("files mode, 4 then 8 bytes")
            << 10 << QList<QByteArray>{"0123", "456789AB"} << QList<QByteArray>{"0123456789"} << 2;
        QTest::newRow("files mode keeps NULs")
            << 4 << QList<QByteArray>{nul + nul + "x", nul} << QList<QByteArray>{nul + nul + "x" + nul} << 0;
    }
    void framing() {
        QFETCH(int, filesSize);
        QFETCH(QList<QByteArray>, segments);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(int, leftOver);
        SocketService link;
        QVERIFY(connectLink(link));
        if (filesSize > 0)
            link.switchToFilesMode(filesSize);
        QSignalSpy data(&link, &SocketService::dataAvailable);
        QSignalSpy error(&link, &SocketService::error);
        int sent = 0;
        for (int i = 0; i < segments.size(); ++i) {
            m_peer->write(segments.at(i));
            m_peer->flush();
            sent += segments.at(i).size();
            if (i + 1 < segments.size()) {
                // The next segment leaves only once this one has been taken in whole.
                QTRY_COMPARE_WITH_TIMEOUT(link.bufferedBytes(), sent, 5000);
                QCOMPARE(data.count(), 0);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(data.count(), messages.size(), 5000);
        for (int i = 0; i < messages.size(); ++i)
            QCOMPARE(data.at(i).at(0).toByteArray(), messages.at(i));
        QTRY_COMPARE_WITH_TIMEOUT(link.bufferedBytes(), leftOver, 5000);
        QCOMPARE(error.count(), 0);
    }

    void sendFramesWithOneNul() {
        SocketService link;
        QSignalSpy connected(&link, &SocketService::connected);
        link.connectToDevice("127.0.0.1", m_server->serverPort());
        link.sendData("LOST", true); // before the connection: nothing leaves
        QVERIFY(connected.wait(5000));
        QVERIFY(m_server->hasPendingConnections() || m_server->waitForNewConnection(5000));
        m_peer = m_server->nextPendingConnection();
        link.sendData("IDRQ", true);
        link.sendData(QByteArray("a\0b", 3), false);
        QCOMPARE(peerReceives(9), QByteArray("IDRQ\0a\0b\0", 9));
    }

    void answerTimeOutReportsOnceAndCloses() {
        SocketService link;
        link.setTimeouts(2000, 150, 150);
        QVERIFY(connectLink(link));
        QSignalSpy error(&link, &SocketService::error);
        QSignalSpy closed(&link, &SocketService::disconnected);
        link.sendData("GDBI", true);
        QVERIFY(error.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
        QCOMPARE(error.count(), 1);
    }

    void partialAnswerRestartsTheWait() {
        SocketService link;
        link.setTimeouts(2000, 400, 150);
        QVERIFY(connectLink(link));
        QSignalSpy error(&link, &SocketService::error);
        QSignalSpy data(&link, &SocketService::dataAvailable);
        link.sendData("IDRQ", true);
        // Each partial arrival gives the peer another full wait.
        for (int i = 0; i < 4; ++i) {
            QTest::qWait(200);
            m_peer->write("x");
            m_peer->flush();
        }
        m_peer->write(QByteArray(1, '\0'));
        QVERIFY(data.wait(5000));
        QCOMPARE(data.first().first().toByteArray(), QByteArray("xxxx"));
        QCOMPARE(error.count(), 0);
    }

    void refusedConnection() {
        const quint16 port = m_server->serverPort();
        m_server->close();
        SocketService link;
        link.setTimeouts(200, 200, 200);
        QSignalSpy error(&link, &SocketService::error);
        QSignalSpy closed(&link, &SocketService::disconnected);
        link.connectToDevice("127.0.0.1", port);
        QVERIFY(error.wait(5000));
        QVERIFY(closed.wait(5000));
        QCOMPARE(error.count(), 1);
        QCOMPARE(closed.count(), 1);
    }

    void shortBlockInFilesModeTimesOut() {
        SocketService link;
        link.setTimeouts(2000, 200, 200);
        QVERIFY(connectLink(link));
        QSignalSpy error(&link, &SocketService::error);
        QSignalSpy data(&link, &SocketService::dataAvailable);
        link.switchToFilesMode(100);
        link.sendData("DWDB", true);
        m_peer->write(QByteArray("DWER\0", 5));
        QVERIFY(error.wait(5000));
        QCOMPARE(data.count(), 0);
    }

    void peerClose_data() {
        QTest::addColumn<bool>("expected");
        QTest::addColumn<int>("errors");
        QTest::newRow("unexpected close") << false << 1;
        QTest::newRow("close after waitForDisconnect") << true << 0;
    }
    void peerClose() {
        QFETCH(bool, expected);
        QFETCH(int, errors);
        SocketService link;
        QVERIFY(connectLink(link));
        QSignalSpy error(&link, &SocketService::error);
        QSignalSpy closed(&link, &SocketService::disconnected);
        if (expected)
            link.waitForDisconnect();
        m_peer->disconnectFromHost();
        QVERIFY(closed.wait(5000));
        QCOMPARE(error.count(), errors);
        QCOMPARE(closed.count(), 1);
    }

    void overlongAnswerIsALinkError() {
        SocketService link;
        QVERIFY(connectLink(link));
        QSignalSpy error(&link, &SocketService::error);
        QSignalSpy closed(&link, &SocketService::disconnected);
        QSignalSpy data(&link, &SocketService::dataAvailable);
        link.sendData("IDRQ", true);
        m_peer->write(QByteArray(SocketService::kMaxNormalMessageBytes + 1, 'x'));
        QVERIFY(error.wait(5000));
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
        QCOMPARE(data.count(), 0);
    }

    void reconnectAfterClose() {
        SocketService link;
        QVERIFY(connectLink(link));
        QSignalSpy closed(&link, &SocketService::disconnected);
        link.disconnect();
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
        QVERIFY(connectLink(link));
        QSignalSpy data(&link, &SocketService::dataAvailable);
        m_peer->write(QByteArray("CLOK\0", 5));
        QVERIFY(data.wait(5000));
        QCOMPARE(data.first().first().toByteArray(), QByteArray("CLOK"));
    }
};

TS_TEST(SocketServiceTest)
#include "tst_socket.moc"
