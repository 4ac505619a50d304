#include "SocketService.h"

#include <LogInitializer.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include "TestRegistry.h"

#include <algorithm>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

// A file-like source of `size` bytes made up as they are read, so that the test
// holds no file; it fails from byte `failAt` on, and counts what has been taken.
class GeneratedSource : public QIODevice {
public:
    GeneratedSource(qint64 size, qint64 failAt, qint64* taken) : m_size(size), m_failAt(failAt), m_taken(taken) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    static char byteAt(qint64 position) { return char((position * 7 + (position >> 12)) & 0xff); }
    static QByteArray bytes(qint64 from, qint64 count) {
        QByteArray out(int(count), Qt::Uninitialized);
        for (qint64 i = 0; i < count; ++i)
            out[int(i)] = byteAt(from + i);
        return out;
    }
    qint64 size() const override { return m_size; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 at = pos();
        if (m_failAt >= 0 && at >= m_failAt) {
            setErrorString("Input/output error");
            return -1;
        }
        const qint64 end = m_failAt >= 0 ? std::min(m_size, m_failAt) : m_size;
        const qint64 n = std::min(maxSize, end - at);
        for (qint64 i = 0; i < n; ++i)
            data[i] = byteAt(at + i);
        *m_taken += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_size;
    qint64 m_failAt;
    qint64* m_taken;
};

// A destination that takes `room` bytes, as a filling disk does: the write that
// reaches the end is cut short without an error, the next ones fail.
class FailingSink : public QIODevice {
public:
    explicit FailingSink(qint64 room) : m_room(room) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }
    QByteArray taken;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        const qint64 n = std::min(size, m_room - taken.size());
        if (n <= 0) {
            setErrorString("No space left on device");
            return -1;
        }
        taken.append(data, int(n));
        return n;
    }

private:
    qint64 m_room;
};

} // namespace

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

    // The block goes into the destination as it arrives: nothing of it is
    // delivered as a message, and it is told once, when its last byte is in.
    void filesModeIntoASink_data() {
        QTest::addColumn<int>("filesSize");
        QTest::addColumn<QList<QByteArray>>("segments");
        QTest::addColumn<qint64>("room");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("leftOver");
        QTest::addColumn<bool>("whole");
        const QByteArray nul(1, '\0');
        const QByteArray big(3 * SocketService::kBlockHeadBytes, 'b');
        QTest::newRow("4 then 8 bytes, surplus stays")
            << 10 << QList<QByteArray>{"0123", "456789AB"} << qint64(1 << 20) << QByteArray("0123456789")
            << QByteArray("0123456789") << 2 << true;
        QTest::newRow("NULs are data") << 4 << QList<QByteArray>{nul + nul + "x", nul} << qint64(1 << 20)
                                       << QByteArray(nul + nul + "x" + nul) << QByteArray(nul + nul + "x" + nul) << 0
                                       << true;
        QTest::newRow("head is the first bytes only")
            << big.size() << QList<QByteArray>{"DWER" + big.mid(4)} << qint64(1 << 20)
            << QByteArray("DWER" + big.mid(4)) << QByteArray("DWER" + big.mid(4, SocketService::kBlockHeadBytes - 4))
            << 0 << true;
        QTest::newRow("destination full mid-block") << 12 << QList<QByteArray>{"0123", "4567", "89AB"} << qint64(6)
                                                    << QByteArray("012345") << QByteArray("0123456789AB") << 0 << false;
        QTest::newRow("destination not writable")
            << 6 << QList<QByteArray>{"012", "345"} << qint64(-1) << QByteArray() << QByteArray("012345") << 0 << false;
    }
    void filesModeIntoASink() {
        QFETCH(int, filesSize);
        QFETCH(QList<QByteArray>, segments);
        QFETCH(qint64, room);
        QFETCH(QByteArray, stored);
        QFETCH(QByteArray, head);
        QFETCH(int, leftOver);
        QFETCH(bool, whole);
        SocketService link;
        QVERIFY(connectLink(link));
        FailingSink sink(std::max<qint64>(room, 0));
        if (room < 0)
            sink.close();
        link.switchToFilesMode(filesSize, &sink);
        QSignalSpy data(&link, &SocketService::dataAvailable);
        QSignalSpy block(&link, &SocketService::blockStored);
        QSignalSpy error(&link, &SocketService::error);
        for (int i = 0; i < segments.size(); ++i) {
            m_peer->write(segments.at(i));
            m_peer->flush();
            if (i + 1 < segments.size()) {
                // Each segment is taken in before the next leaves; none of it is held here.
                QVERIFY(m_peer->waitForBytesWritten(5000) || m_peer->bytesToWrite() == 0);
                QTRY_VERIFY_WITH_TIMEOUT(link.receivedFileBytes() >= qint64(segments.at(i).size()) * (i + 1), 5000);
                QCOMPARE(block.count(), 0);
                QCOMPARE(link.bufferedBytes(), 0);
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(block.count(), 1, 5000);
        QCOMPARE(block.at(0).at(0).toByteArray(), head);
        QCOMPARE(block.at(0).at(1).toString().isEmpty(), whole);
        QCOMPARE(sink.taken, stored);
        QCOMPARE(data.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(link.bufferedBytes(), leftOver, 5000);
        QCOMPARE(error.count(), 0);
    }

    // A block much larger than what the link holds at once: the link keeps
    // taking it in whole blocks of its own until the last byte, with no pause
    // for the answer timer to end.
    void largeBlockIntoASinkArrivesWhole() {
        SocketService link;
        link.setTimeouts(2000, 1500, 500);
        QVERIFY(connectLink(link));
        const int size = 12 * 1024 * 1024;
        FailingSink sink(size);
        QSignalSpy block(&link, &SocketService::blockStored);
        QSignalSpy error(&link, &SocketService::error);
        link.switchToFilesMode(size, &sink);
        link.sendData("DWDB", true);
        const QByteArray bytes = GeneratedSource::bytes(0, size);
        m_peer->write(bytes);
        QTRY_VERIFY_WITH_TIMEOUT(block.count() == 1 || error.count() > 0, 20000);
        QCOMPARE(error.count(), 0);
        QCOMPARE(block.at(0).at(1).toString(), QString());
        QVERIFY(sink.taken == bytes);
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

    void streamWaitsForTheSlowPeer() {
        SocketService link;
        QVERIFY(connectLink(link));
        auto* socket = link.findChild<QTcpSocket*>();
        QVERIFY(socket);
        QSignalSpy error(&link, &SocketService::error);
        // The peer takes nothing for now: once the system's buffers are full, the
        // link stops reading its source instead of holding the rest itself.
        m_peer->setReadBufferSize(64 * 1024);
        const qint64 size = 32 * 1024 * 1024;
        qint64 taken = 0;
        link.sendStream(std::make_unique<GeneratedSource>(size, -1, &taken), true, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(socket->bytesToWrite() >= 256 * 1024, 10000);
        QVERIFY2(taken < size, qPrintable(QString::number(taken)));

        qint64 mostPending = 0;
        QByteArray received;
        QElapsedTimer clock;
        clock.start();
        while (received.size() < size + 1 && clock.elapsed() < 20000) {
            QCoreApplication::processEvents();
            mostPending = std::max(mostPending, socket->bytesToWrite());
            received += m_peer->readAll();
        }
        QVERIFY2(mostPending <= 1024 * 1024, qPrintable(QString::number(mostPending)));
        QCOMPARE(received.size(), int(size + 1));
        QVERIFY(received == GeneratedSource::bytes(0, size) + QByteArray(1, '\0'));
        QCOMPARE(taken, size);
        QCOMPARE(error.count(), 0);
    }

    // While a stream is sent the peer is held as a file it sends is held: one that
    // stops taking it is given up after the answer time-out, or at the end of the
    // floor's window; one that takes it below the floor, at the end of a window.
    // That holds as well once the link's system has been handed the last byte and
    // still holds what the peer has not taken. Each failure says what the peer did.
    void peerNotTakingTheStream_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("linkSendBuffer");
        QTest::addColumn<int>("answerMs");
        QTest::addColumn<int>("floorBytesPerSecond");
        QTest::addColumn<int>("floorWindowMs");
        QTest::addColumn<int>("peerReadsEvery50Ms");
        QTest::addColumn<QString>("failure");
        // Small system buffers on both sides: what the peer reads is taken from the
        // link as it reads, rather than in bursts of a large buffer's half.
        const int large = 64 * 1024 * 1024;
        const int small = 64 * 1024;
        QTest::newRow("stops taking it: the answer time-out")
            << large << small << 300 << 0 << 0 << 0 << "the handheld took nothing for 300 ms";
        QTest::newRow("stops taking it: the floor's window")
            << large << small << 60000 << 65536 << 500 << 0 << "the handheld took nothing for \\d+ ms";
        QTest::newRow("takes it below the floor") << large << small << 60000 << 1024 * 1024 << 1000 << 16 * 1024
                                                  << "the handheld took \\d+ bytes in \\d+ m?s, below 1048576 bytes/s";
        // The link's system takes the whole stream at once (its send buffer on
        // loopback grows to a few MiB), and holds what the peer has not taken.
        const int whole = 1024 * 1024;
        QTest::newRow("all handed over, stops taking it: the answer time-out")
            << whole << 0 << 300 << 0 << 0 << 0 << "the handheld took nothing for 300 ms";
        QTest::newRow("all handed over, stops taking it: the floor's window")
            << whole << 0 << 60000 << 65536 << 500 << 0 << "the handheld took nothing for \\d+ ms";
        QTest::newRow("all handed over, takes it below the floor")
            << whole << 0 << 60000 << 1024 * 1024 << 1000 << 16 * 1024
            << "the handheld took \\d+ bytes in \\d+ m?s, below 1048576 bytes/s";
    }
    void peerNotTakingTheStream() {
        QFETCH(int, size);
        QFETCH(int, linkSendBuffer);
        QFETCH(int, answerMs);
        QFETCH(int, floorBytesPerSecond);
        QFETCH(int, floorWindowMs);
        QFETCH(int, peerReadsEvery50Ms);
        QFETCH(QString, failure);
        SocketService link;
        link.setTimeouts(2000, answerMs, 200);
        link.setThroughputFloor(floorBytesPerSecond, floorWindowMs);
        QVERIFY(connectLink(link));
        QSignalSpy error(&link, &SocketService::error);
        QSignalSpy closed(&link, &SocketService::disconnected);
        auto* socket = link.findChild<QTcpSocket*>();
        qint64 unhandedAtError = -1;
        QObject::connect(&link, &SocketService::error, socket, [&] { unhandedAtError = socket->bytesToWrite(); });
        m_peer->setReadBufferSize(64 * 1024);
        m_peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        if (linkSendBuffer > 0)
            socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, linkSendBuffer);
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, m_peer, [this, peerReadsEvery50Ms] {
            if (peerReadsEvery50Ms > 0)
                m_peer->read(peerReadsEvery50Ms);
        });
        reader.start(50);
        qint64 taken = 0;
        QElapsedTimer clock;
        clock.start();
        // The answer once the stream is whole would come much later.
        link.sendStream(std::make_unique<GeneratedSource>(size, -1, &taken), true, 600000);
        QVERIFY(error.wait(10000));
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString("%1 ms").arg(clock.elapsed())));
        QVERIFY2(QRegularExpression("^" + failure + "$").match(link.failure()).hasMatch(), qPrintable(link.failure()));
        // A large stream stops before its end; a small one is all in the link's
        // system before the peer is given up.
        if (linkSendBuffer > 0) {
            QVERIFY(taken < size);
        } else {
            QCOMPARE(taken, qint64(size));
            QCOMPARE(unhandedAtError, qint64(0));
        }
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
        QCOMPARE(error.count(), 1);
    }

    // Once the peer has taken every byte, the wait for its answer is the one the
    // stream was sent with, not the link's answer time-out; a peer that takes the
    // rest slowly after the link's system has been handed all of it is not cut
    // short, and its wait starts once it has taken the last byte.
    void answerAfterAStreamHasItsOwnWait_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("peerReadsEvery50Ms");
        QTest::newRow("taken at once") << 4096 << 0;
        QTest::newRow("taken slowly, all handed over") << 1024 * 1024 << 32 * 1024;
    }
    void answerAfterAStreamHasItsOwnWait() {
        QFETCH(int, size);
        QFETCH(int, peerReadsEvery50Ms);
        SocketService link;
        link.setTimeouts(2000, 1000, 200);
        link.setThroughputFloor(65536, 500);
        QVERIFY(connectLink(link));
        QSignalSpy error(&link, &SocketService::error);
        m_peer->setReadBufferSize(64 * 1024);
        m_peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        // The peer's system acknowledges what its socket and its buffer hold before
        // the peer reads it: the wait may start once the peer has read all but that.
        const qint64 heldByThePeer = 192 * 1024;
        const qint64 waitFrom = std::max<qint64>(0, size + 1 - heldByThePeer);
        QElapsedTimer clock;
        if (waitFrom == 0)
            clock.start();
        qint64 received = 0;
        QTimer reader;
        QObject::connect(&reader, &QTimer::timeout, m_peer, [&] {
            received += m_peer->read(peerReadsEvery50Ms > 0 ? peerReadsEvery50Ms : 1024 * 1024).size();
            if (!clock.isValid() && received >= waitFrom)
                clock.start();
        });
        reader.start(50);
        qint64 taken = 0;
        link.sendStream(std::make_unique<GeneratedSource>(size, -1, &taken), true, 2500);
        QTRY_COMPARE_WITH_TIMEOUT(received, qint64(size) + 1, 5000);
        QVERIFY2(error.isEmpty(), qPrintable(link.failure()));
        QVERIFY(error.wait(6000));
        QVERIFY2(clock.elapsed() >= 2300, qPrintable(QString("%1 ms").arg(clock.elapsed())));
        QCOMPARE(link.failure(), QString());
    }

    // What the peer has not acknowledged is told only for TCP: a local socket's
    // system counts what its reader has not read yet, which no acknowledgement
    // follows; a socket that is not open tells nothing.
    void unacknowledgedBytesOnlyOfTcp() {
        QCOMPARE(SocketService::unacknowledgedBytes(-1), qint64(0));
        int local[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, local), 0);
        QCOMPARE(::write(local[0], "unread", 6), ssize_t(6));
        QCOMPARE(SocketService::unacknowledgedBytes(local[0]), qint64(0));
        ::close(local[0]);
        ::close(local[1]);

        QTcpSocket sender;
        sender.connectToHost(QHostAddress("127.0.0.1"), m_server->serverPort());
        QVERIFY(sender.waitForConnected(5000));
        QVERIFY(m_server->hasPendingConnections() || m_server->waitForNewConnection(5000));
        m_peer = m_server->nextPendingConnection();
        m_peer->setReadBufferSize(64 * 1024);
        m_peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 64 * 1024);
        QCOMPARE(SocketService::unacknowledgedBytes(sender.socketDescriptor()), qint64(0));
        // More than the peer's buffers hold, while it reads nothing.
        sender.write(QByteArray(1024 * 1024, 'x'));
        QTRY_VERIFY_WITH_TIMEOUT(sender.bytesToWrite() == 0, 5000);
        QVERIFY(SocketService::unacknowledgedBytes(sender.socketDescriptor()) > 0);
        while (m_peer->waitForReadyRead(200) || m_peer->bytesAvailable() > 0)
            m_peer->readAll();
        QTRY_COMPARE_WITH_TIMEOUT(SocketService::unacknowledgedBytes(sender.socketDescriptor()), qint64(0), 5000);
    }

    void unreadableStreamEndsTheConnection() {
        SocketService link;
        QVERIFY(connectLink(link));
        QSignalSpy failed(&link, &SocketService::sendFailed);
        QSignalSpy error(&link, &SocketService::error);
        QSignalSpy closed(&link, &SocketService::disconnected);
        const qint64 failAt = 300 * 1024;
        qint64 taken = 0;
        link.sendStream(std::make_unique<GeneratedSource>(1024 * 1024, failAt, &taken), true, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 5000);
        QCOMPARE(error.count(), 0);
        // The peer gets what was read before the failure and no terminator: it
        // cannot take the part for a whole message.
        QByteArray received;
        QTRY_VERIFY_WITH_TIMEOUT((received += m_peer->readAll(), m_peer->state() == QAbstractSocket::UnconnectedState),
                                 5000);
        received += m_peer->readAll();
        QVERIFY(received.size() <= failAt);
        QVERIFY(received == GeneratedSource::bytes(0, received.size()));
        link.sendData("RECO", false);
        QCOMPARE(error.count(), 0);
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

    void shortBlockInFilesModeTimesOut_data() {
        QTest::addColumn<bool>("intoSink");
        QTest::newRow("held in memory") << false;
        QTest::newRow("into a destination") << true;
    }
    void shortBlockInFilesModeTimesOut() {
        QFETCH(bool, intoSink);
        SocketService link;
        link.setTimeouts(2000, 200, 200);
        QVERIFY(connectLink(link));
        QSignalSpy error(&link, &SocketService::error);
        QSignalSpy data(&link, &SocketService::dataAvailable);
        QSignalSpy block(&link, &SocketService::blockStored);
        FailingSink sink(1 << 20);
        if (intoSink)
            link.switchToFilesMode(100, &sink);
        else
            link.switchToFilesMode(100);
        link.sendData("DWDB", true);
        m_peer->write(QByteArray("DWER\0", 5));
        QVERIFY(error.wait(5000));
        QCOMPARE(data.count(), 0);
        QCOMPARE(block.count(), 0);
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
