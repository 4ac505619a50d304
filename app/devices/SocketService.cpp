#include "SocketService.h"

#include "FileWrites.h"
#include "ProgramFolder.h"
#include "ProgramSettings.h"
#include "log.h"

#include <QDir>
#include <QFileDevice>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#endif

namespace {
using Log = io::log::writer<SocketService>;
constexpr int kNormalMode = 0;
constexpr int kFilesMode = 1;
// A block announced by the peer is not trusted with a larger allocation up front.
constexpr int kMaxReserveBytes = 256 * 1024 * 1024;
// A stream is read in blocks of this size and the socket is topped up while it
// holds less than kMaxPendingStreamBytes: enough to keep a loopback or USB link
// busy between two turns of the event loop.
constexpr int kStreamBlockBytes = 128 * 1024;
constexpr qint64 kMaxPendingStreamBytes = 512 * 1024;
constexpr qint64 kMaxSinkReadBufferBytes = 1024 * 1024;
// While a stream is sent, how often within the answer time-out the link looks at
// what the peer has acknowledged: bytes seen at a look may have been taken just
// after the look before, so a peer that stops is given up between one time-out
// and this fraction more.
constexpr int kStreamLooksPerAnswerTimeout = 6;

QString duration(qint64 ms) {
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}
} // namespace

SocketService::SocketService(QObject* parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_timer(new QTimer), m_floorTimer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    m_floorTimer->setSingleShot(true);
    m_floorTimer->setTimerType(Qt::PreciseTimer);
    connect(m_socket, &QTcpSocket::connected, this, &SocketService::on_m_socket_connected, Qt::DirectConnection);
    connect(m_socket, &QTcpSocket::disconnected, this, &SocketService::on_m_socket_disconnected, Qt::DirectConnection);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &SocketService::on_m_socket_error, Qt::DirectConnection);
    connect(m_socket, &QTcpSocket::readyRead, this, &SocketService::on_m_socket_data, Qt::DirectConnection);
    connect(m_socket, &QTcpSocket::stateChanged, this, &SocketService::on_m_socket_stateChanged, Qt::DirectConnection);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &SocketService::on_m_socket_bytesWritten, Qt::DirectConnection);
    connect(m_timer, &QTimer::timeout, this, &SocketService::on_m_timer_timeout, Qt::DirectConnection);
    connect(m_floorTimer, &QTimer::timeout, this, [this] {
        if (m_streaming)
            noteStreamProgress();
        else
            keepsThroughputFloor(0);
    });
    const QString folder = programFolder();
    if (!folder.isEmpty()) {
        const ProgramSettings& settings = ProgramSettings::of(folder);
        m_floorBytesPerSecond =
            settings.value(QStringLiteral("transfer_floor_bytes_per_second"), kDefaultFloorBytesPerSecond).toInt();
        m_floorWindowMs = settings.value(QStringLiteral("transfer_floor_window_ms"), kDefaultFloorWindowMs).toInt();
    }
}

void SocketService::setThroughputFloor(int bytesPerSecond, int windowMs) {
    m_floorBytesPerSecond = bytesPerSecond;
    m_floorWindowMs = windowMs;
}

SocketService::~SocketService() {
    QObject::disconnect(m_socket, nullptr, this, nullptr);
    QObject::disconnect(m_timer, nullptr, this, nullptr);
    m_floorTimer->stop();
    m_socket->abort();
    m_socket->close();
    delete m_socket;
    m_timer->stop();
    delete m_timer;
}

void SocketService::setTimeouts(int connectMs, int answerMs, int disconnectMs) {
    m_connectTimeoutMs = connectMs;
    m_answerTimeoutMs = answerMs;
    m_disconnectTimeoutMs = disconnectMs;
}

bool SocketService::connectToDevice(const QString& host, int port) {
    clear();
    m_socket->connectToHost(host, static_cast<quint16>(port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_timerPurpose = Connecting;
        m_timer->start(m_connectTimeoutMs);
    }
    return true;
}

void SocketService::clear() {
    ++m_generation;
    stopSource();
    stopSink();
    m_socket->abort();
    m_socket->close();
    m_buffer.clear();
    m_mode = kNormalMode;
    m_expectedSize = 0;
    m_errorReported = false;
    m_connected = false;
    m_expectingDisconnect = false;
    m_failure.clear();
}

void SocketService::disconnect() {
    if (!m_connected)
        return;
    stopSource();
    m_timer->stop();
    m_socket->disconnectFromHost();
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_timerPurpose = Disconnecting;
        m_timer->start(m_disconnectTimeoutMs);
    }
}

void SocketService::waitForDisconnect() {
    m_expectingDisconnect = true;
}

void SocketService::sendData(const QByteArray& data, bool waitAnswer) {
    sendData(data, waitAnswer, m_answerTimeoutMs);
}

void SocketService::sendData(const QByteArray& data, bool waitAnswer, int answerTimeoutMs) {
    Log::write(io::log::Debug, "Sending data (device is %1connected)", std::string(m_connected ? "" : "not "));
    if (!m_connected)
        return;
    startAnswerWait(waitAnswer, answerTimeoutMs);
    // Two writes put the same bytes on the wire as one framed copy, without
    // doubling a whole database in memory.
    m_socket->write(data);
    m_socket->write("\0", 1);
    m_socket->flush();
}

void SocketService::sendStream(std::unique_ptr<QIODevice> source, bool waitAnswer, int answerTimeoutMs) {
    Log::write(io::log::Debug, "Sending data (device is %1connected)", std::string(m_connected ? "" : "not "));
    if (!m_connected || !source)
        return;
    startAnswerWait(waitAnswer, streamLookMs());
    m_source = std::move(source);
    m_streaming = true;
    m_streamProgressClock.start();
    // Whatever is still on its way from earlier messages is not the stream's.
    m_streamQueued = m_socket->bytesToWrite() + unacknowledgedBytes(m_socket->socketDescriptor());
    m_streamTaken = 0;
    m_streamAnswerTimeoutMs = answerTimeoutMs;
    armFloor();
    writeFromSource();
    noteStreamProgress();
}

void SocketService::startAnswerWait(bool waitAnswer, int answerTimeoutMs) {
    if (!waitAnswer)
        return;
    Log::write(io::log::Debug, "Waiting answer ...");
    m_timerPurpose = AwaitingAnswer;
    m_timer->start(answerTimeoutMs);
}

void SocketService::on_m_socket_bytesWritten(qint64) {
    writeFromSource();
    noteStreamProgress();
}

qint64 SocketService::unacknowledgedBytes(qintptr descriptor) {
#ifdef Q_OS_LINUX
    const int fd = static_cast<int>(descriptor);
    int protocol = 0;
    socklen_t length = sizeof protocol;
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &length) != 0 || protocol != IPPROTO_TCP)
        return 0;
    int unacknowledged = 0;
    if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0)
        return 0;
    return std::max(0, unacknowledged);
#else
    Q_UNUSED(descriptor)
    return 0;
#endif
}

void SocketService::noteStreamProgress() {
    // Inside a write of the stream the outer call looks once it is done. A byte is
    // taken once the peer's system has acknowledged it: neither what is queued in
    // the socket nor what our system still holds to send (its send buffer, a few
    // MiB on loopback) counts, so a peer that stops is seen wherever the rest of
    // the stream waits on this side. Only what the peer's own receive buffer took,
    // and what a relay beyond it took (a forward: its buffers, the link after it
    // and the far end's receive buffer), is not seen: a peer that stops with no
    // more than that left to take looks like one that has taken it all.
    // Acknowledgements raise no event of their own: they are looked at as the
    // socket hands bytes on, at each floor window's end, and at the answer timer,
    // which runs in steps of a fraction of its time-out while the stream is sent.
    if (!m_streaming || m_writingSource)
        return;
    const qint64 taken = m_streamQueued - m_socket->bytesToWrite() - unacknowledgedBytes(m_socket->socketDescriptor());
    const qint64 progress = std::max<qint64>(0, taken - m_streamTaken);
    m_streamTaken += progress;
    if (progress > 0)
        m_streamProgressClock.start();
    if (!m_source && m_streamTaken >= m_streamQueued) {
        // Every byte is taken: the floor has nothing left to judge, and what follows
        // is the peer's own work on the stream.
        m_streaming = false;
        stopFloor();
        Log::write(io::log::Debug, "The peer took all %1 bytes; waiting for the answer", m_streamTaken);
        if (m_timerPurpose == AwaitingAnswer)
            m_timer->start(m_streamAnswerTimeoutMs);
        return;
    }
    if (!keepsThroughputFloor(progress))
        return;
    if (progress > 0 && m_timerPurpose == AwaitingAnswer)
        m_timer->start(streamLookMs());
}

int SocketService::streamLookMs() const {
    return std::max(1, m_answerTimeoutMs / kStreamLooksPerAnswerTimeout);
}

void SocketService::writeFromSource() {
    // Flushing reports bytesWritten from inside this loop; the loop itself goes on.
    if (!m_source || m_writingSource)
        return;
    m_writingSource = true;
    const quint64 generation = m_generation;
    bool failed = false;
    while (m_source && m_socket->state() == QAbstractSocket::ConnectedState &&
           m_socket->bytesToWrite() < kMaxPendingStreamBytes) {
        m_sourceBlock.resize(kStreamBlockBytes);
        const qint64 read = m_source->read(m_sourceBlock.data(), m_sourceBlock.size());
        if (read < 0) {
            Log::write(io::log::Err, "Cannot read the data to send: %1", m_source->errorString().toStdString());
            failed = true;
            break;
        }
        if (read == 0) {
            m_streamQueued += std::max<qint64>(0, m_socket->write("\0", 1));
            m_source.reset();
            m_sourceBlock = QByteArray();
        } else {
            m_streamQueued += std::max<qint64>(0, m_socket->write(m_sourceBlock.constData(), read));
        }
        m_socket->flush();
    }
    m_writingSource = false;
    if (!failed)
        return;
    stopSource();
    emit sendFailed();
    if (generation == m_generation && m_connected)
        m_socket->abort();
}

void SocketService::stopSource() {
    m_source.reset();
    m_sourceBlock = QByteArray();
    if (m_streaming) {
        m_streaming = false;
        stopFloor();
    }
}

void SocketService::switchToFilesMode(int size) {
    Log::write(io::log::Debug, "Switching to file mode. Size %1", size);
    stopSink();
    m_mode = kFilesMode;
    m_expectedSize = size;
    armFloor();
    if (m_buffer.isEmpty() && size > 0)
        m_buffer.reserve(std::min(size, kMaxReserveBytes));
}

void SocketService::switchToFilesMode(int size, QIODevice* sink) {
    Log::write(io::log::Debug, "Switching to file mode. Size %1", size);
    m_mode = kFilesMode;
    m_expectedSize = size;
    armFloor();
    m_sink = sink;
    m_sinking = true;
    m_sinkFailed = !sink || !sink->isWritable();
    m_sinkFailure = !sink ? QStringLiteral("no destination") : sink->isWritable() ? QString() : sink->errorString();
    if (m_sinkFailed && m_sinkFailure.isEmpty())
        m_sinkFailure = QStringLiteral("destination not open for writing");
    m_sunkBytes = 0;
    m_sinkHead.clear();
    // What the sink has not taken yet waits in the system's socket buffer, which
    // slows the peer down, instead of in ours.
    m_socket->setReadBufferSize(kMaxSinkReadBufferBytes);
}

void SocketService::stopSink() {
    if (m_sinking)
        m_socket->setReadBufferSize(0);
    m_sink.clear();
    m_sinking = false;
    m_sinkFailed = false;
    m_sinkFailure.clear();
    m_sunkBytes = 0;
    m_sinkHead.clear();
    m_sinkBlock = QByteArray();
}

qint64 SocketService::sinkBytes(const char* bytes, qint64 size) {
    const qint64 taken = std::min(m_expectedSize - m_sunkBytes, size);
    if (m_sinkHead.size() < kBlockHeadBytes)
        m_sinkHead.append(bytes, static_cast<int>(std::min<qint64>(taken, kBlockHeadBytes - m_sinkHead.size())));
    if (!m_sinkFailed && taken > 0) {
        // A file names the cause of a short write (a full disk), which Qt leaves unsaid.
        auto* file = qobject_cast<QFileDevice*>(m_sink.data());
        if (file) {
            m_sinkFailure = FileWrites::writeAll(*file, bytes, taken);
        } else if (!m_sink || m_sink->write(bytes, taken) != taken) {
            m_sinkFailure = m_sink ? m_sink->errorString() : QStringLiteral("no destination");
            if (m_sinkFailure.isEmpty())
                m_sinkFailure = QStringLiteral("short write");
        }
        // The rest of the block is still read off the link, so that the exchange
        // ends where the peer expects it to.
        m_sinkFailed = !m_sinkFailure.isEmpty();
    }
    m_sunkBytes += taken;
    return taken;
}

void SocketService::receiveIntoSink() {
    qint64 arrived = 0;
    // Bytes held from before the switch come first.
    if (!m_buffer.isEmpty()) {
        const qint64 taken = sinkBytes(m_buffer.constData(), m_buffer.size());
        m_buffer.remove(0, static_cast<int>(taken));
        arrived += taken;
    }
    while (m_sunkBytes < m_expectedSize && m_socket->bytesAvailable() > 0) {
        m_sinkBlock.resize(static_cast<int>(std::min<qint64>(kStreamBlockBytes, m_expectedSize - m_sunkBytes)));
        const qint64 read = m_socket->read(m_sinkBlock.data(), m_sinkBlock.size());
        if (read <= 0)
            break;
        sinkBytes(m_sinkBlock.constData(), read);
        arrived += read;
    }
    Log::write(io::log::Debug, "Receive object : %1 / %2", m_sunkBytes, m_expectedSize);
    if (m_sunkBytes < m_expectedSize) {
        if (keepsThroughputFloor(arrived))
            restartTimer();
        return;
    }
    stopFloor();
    // Surplus bytes stay, as they would after a block held in memory.
    m_buffer.append(m_socket->readAll());
    const QByteArray head = m_sinkHead;
    const QString failure = m_sinkFailure;
    stopSink();
    emit blockStored(head, failure);
}

void SocketService::on_m_socket_connected() {
    Log::write(io::log::Normal, "Connected");
    m_connected = true;
    m_timerPurpose = Idle;
    m_timer->stop();
    emit connected();
}

void SocketService::on_m_socket_disconnected() {
    if (m_timerPurpose == Closed)
        return;
    markClosed();
}

void SocketService::markClosed() {
    stopSource();
    stopSink();
    stopFloor();
    m_connected = false;
    m_timerPurpose = Closed;
    m_timer->stop();
    Log::write(io::log::Normal, "Connection closed");
    emit disconnected();
}

void SocketService::on_m_socket_error(QAbstractSocket::SocketError socketError) {
    if (m_timerPurpose == Closed || m_errorReported)
        return;
    m_errorReported = true;
    stopSource();
    Log::write(io::log::Warn, "Socket error: Connection lost (error code %1)", static_cast<int>(socketError));
    if (socketError == QAbstractSocket::RemoteHostClosedError && m_expectingDisconnect)
        return;
    const bool connecting = m_timerPurpose == Connecting && !m_connected;
    const quint64 generation = m_generation;
    emit error();
    // A refused connection or an unknown host is known now: the connection ends at
    // once instead of at the end of the connect timer. Deferred, as the socket is
    // still inside its own signal.
    if (connecting && generation == m_generation) {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation != m_generation || m_timerPurpose != Connecting || m_connected)
                    return;
                m_socket->abort();
                if (m_timerPurpose != Closed)
                    markClosed();
            },
            Qt::QueuedConnection);
    }
}

void SocketService::on_m_socket_stateChanged(QAbstractSocket::SocketState) {}

void SocketService::restartTimer() {
    m_timer->start();
}

void SocketService::on_m_socket_data() {
    m_timer->stop();
    m_timerPurpose = Idle;
    // The answer timer looks at a stream in short steps; an incomplete answer
    // waits the whole answer time-out as any other.
    if (m_streaming)
        m_timer->setInterval(m_answerTimeoutMs);
    if (m_mode == kFilesMode && m_sinking) {
        receiveIntoSink();
        return;
    }
    const QByteArray data = m_socket->readAll();

    if (m_mode == kNormalMode) {
        m_buffer.append(data);
        if (!m_buffer.contains('\0')) {
            if (m_buffer.size() > kMaxNormalMessageBytes) {
                Log::write(io::log::Warn, "Answer of %1 bytes without terminator", m_buffer.size());
                m_buffer.clear();
                reportError(0);
                disconnect();
                return;
            }
            restartTimer();
            return;
        }
        // A handler may start a new connection, which empties the buffer: look again each time.
        int nul;
        while ((nul = m_buffer.indexOf('\0')) >= 0) {
            const QByteArray message = m_buffer.left(nul);
            m_buffer.remove(0, nul + 1);
            emit dataAvailable(message);
        }
        return;
    }

    m_buffer.append(data);
    Log::write(io::log::Debug, "Receive object : %1 / %2", m_buffer.size(), m_expectedSize);
    if (m_expectedSize > m_buffer.size()) {
        if (!keepsThroughputFloor(data.size()))
            return;
        restartTimer();
        return;
    }
    stopFloor();
    QByteArray message;
    if (m_buffer.size() == m_expectedSize) {
        message = std::exchange(m_buffer, QByteArray());
    } else {
        message = m_buffer.left(m_expectedSize);
        m_buffer.remove(0, m_expectedSize);
    }
    emit dataAvailable(message);
}

bool SocketService::keepsThroughputFloor(qint64 movedBytes) {
    if (!m_floorArmed || m_floorBytesPerSecond <= 0 || m_floorWindowMs <= 0)
        return true;
    if (!m_windowClock.isValid()) {
        if (movedBytes > 0) {
            startFloorWindow();
            m_windowBytes = movedBytes;
        } else if (m_streaming && !m_floorTimer->isActive()) {
            // The first bytes a stream's peer takes raise no event once the system
            // holds the whole stream: look for them at the window's pace.
            m_floorTimer->start(m_floorWindowMs);
        }
        return true;
    }
    m_windowBytes += movedBytes;
    const qint64 elapsed = m_windowClock.elapsed();
    if (elapsed < m_floorWindowMs) {
        if (!m_floorTimer->isActive())
            m_floorTimer->start(static_cast<int>(m_floorWindowMs - elapsed));
        return true;
    }
    if (m_windowBytes * 1000 >= qint64(m_floorBytesPerSecond) * elapsed) {
        startFloorWindow();
        return true;
    }
    Log::write(io::log::Warn, "Transfer too slow: %1 bytes in %2 ms, below %3 bytes/s", m_windowBytes, elapsed,
               m_floorBytesPerSecond);
    const QString moved = m_streaming ? QStringLiteral("took") : QStringLiteral("sent");
    failWith(m_windowBytes == 0 ? QStringLiteral("the handheld %1 nothing for %2").arg(moved, duration(elapsed))
                                : QStringLiteral("the handheld %1 %2 bytes in %3, below %4 bytes/s")
                                      .arg(moved)
                                      .arg(m_windowBytes)
                                      .arg(duration(elapsed))
                                      .arg(m_floorBytesPerSecond));
    return false;
}

void SocketService::armFloor() {
    stopFloor();
    m_floorArmed = true;
}

void SocketService::startFloorWindow() {
    m_windowClock.start();
    m_windowBytes = 0;
    if (m_floorBytesPerSecond > 0 && m_floorWindowMs > 0)
        m_floorTimer->start(m_floorWindowMs);
}

void SocketService::stopFloor() {
    m_floorArmed = false;
    m_floorTimer->stop();
    m_windowClock.invalidate();
    m_windowBytes = 0;
}

void SocketService::failWith(const QString& failure) {
    m_failure = failure;
    stopFloor();
    m_buffer.clear();
    stopSink();
    reportError(0);
    disconnect();
}

void SocketService::reportError(int code) {
    if (m_errorReported)
        return;
    m_errorReported = true;
    stopSource();
    Log::write(io::log::Warn, "Socket error: Connection lost (error code %1)", code);
    emit error();
}

void SocketService::on_m_timer_timeout() {
    if (m_streaming && m_timerPurpose == AwaitingAnswer && !m_errorReported) {
        // A look: the peer is silent only once it has taken nothing for a whole
        // answer time-out; the last byte it takes starts the wait for its answer.
        noteStreamProgress();
        if (m_errorReported || !m_streaming)
            return;
        const qint64 quiet = m_streamProgressClock.elapsed();
        if (quiet < m_answerTimeoutMs) {
            m_timer->start(static_cast<int>(std::min<qint64>(streamLookMs(), m_answerTimeoutMs - quiet)));
            return;
        }
    }
    Log::write(io::log::Warn, "Connection timeout");
    if (!m_errorReported) {
        if (m_timerPurpose == Closed)
            return;
        if (m_streaming && m_timerPurpose == AwaitingAnswer) {
            Log::write(io::log::Warn, "Sending stalled: %1 bytes taken, none for %2 ms", m_streamTaken,
                       m_streamProgressClock.elapsed());
            m_failure = QStringLiteral("the handheld took nothing for %1").arg(duration(m_answerTimeoutMs));
        }
        reportError(0);
    }
    switch (m_timerPurpose) {
    case Connecting:
        // A connection that completes after its time-out would reach an owner
        // that has already given up on it.
        m_socket->abort();
        if (m_timerPurpose != Closed)
            markClosed();
        break;
    case Idle:
    case AwaitingAnswer:
        disconnect();
        break;
    case Disconnecting:
        m_socket->abort();
        if (m_timerPurpose == Closed)
            break;
        markClosed();
        break;
    default:
        break;
    }
}
