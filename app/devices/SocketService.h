#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QTcpSocket;
class QTimer;

// The program's side of the TCP link to the handheld application: one connection
// at a time, NUL-terminated messages out, the incoming stream cut at each NUL (or
// into blocks of an announced size in files mode), and one timer guarding the
// connection, each answer and the closing.
class SocketService : public QObject {
    Q_OBJECT

public:
    static constexpr int kDefaultConnectTimeoutMs = 5000;
    static constexpr int kDefaultAnswerTimeoutMs = 30000;
    static constexpr int kDefaultDisconnectTimeoutMs = 5000;
    // Answers are short words; a peer that sends this much without a NUL is not
    // speaking the protocol, and holding its bytes any longer only costs memory.
    static constexpr int kMaxNormalMessageBytes = 64 * 1024;
    // A file that moves slower than this over a whole window, either way, ends with
    // the link's error, whatever the answer timer says: a trickle restarts that timer
    // at every chunk. Generous for a slow USB 2 link; "transfer_floor_bytes_per_second"
    // and "transfer_floor_window_ms" in tessaline.ini change it (0 turns it off).
    static constexpr int kDefaultFloorBytesPerSecond = 16 * 1024;
    static constexpr int kDefaultFloorWindowMs = 60000;
    static constexpr int kBlockHeadBytes = 64;

    enum TimerPurpose { Connecting = 0, Idle = 1, Disconnecting = 2, Closed = 3, AwaitingAnswer = 4 };

    explicit SocketService(QObject* parent = nullptr);
    ~SocketService() override;

    bool connectToDevice(const QString& host, int port);
    void clear();
    // Asks the peer to close and waits for it within the disconnection time-out;
    // the link's own failures end it the same way.
    void disconnect();
    void waitForDisconnect();
    void sendData(const QByteArray& data, bool waitAnswer);
    // As above, with its own answer time-out for an answer that may take long.
    void sendData(const QByteArray& data, bool waitAnswer, int answerTimeoutMs);
    // Sends what `source` holds from its position to its end, then one NUL: the
    // bytes sendData(source->readAll()) sends, read and written a block at a time
    // as the peer takes them, so that a file of any size costs the same memory.
    // A source that fails to read ends the connection after sendFailed(): the
    // peer could not tell the rest of the stream from the message.
    // While the stream is sent, the peer is held to what a file it sends is held
    // to: each chunk it takes (its system acknowledged it) gives it another answer
    // time-out, and the throughput floor applies, until it has taken the last byte.
    // `answerTimeoutMs` is the wait for its answer from then on.
    void sendStream(std::unique_ptr<QIODevice> source, bool waitAnswer, int answerTimeoutMs);
    void switchToFilesMode(int size);
    // Files mode whose next block goes into `sink` as it arrives instead of into
    // memory: the same bytes make the block and the same timers guard it, and
    // blockStored() tells once the last of them is in. The link owns nothing of
    // the sink; what the bytes become (committed, thrown away) is the caller's.
    // A sink that is not writable, or fails a write, takes no more bytes; the
    // block is still received whole, and blockStored() says why it is not stored.
    void switchToFilesMode(int size, QIODevice* sink);
    void switchToNormalMode();

    void setTimeouts(int connectMs, int answerMs, int disconnectMs);
    void setThroughputFloor(int bytesPerSecond, int windowMs);
    bool isConnected() const { return m_connected; }
    // Bytes received and not yet delivered.
    int bufferedBytes() const { return m_buffer.size(); }
    // Files mode into a sink: bytes of the block received so far.
    qint64 receivedFileBytes() const { return m_sunkBytes; }
    // Why the link gave up on the current connection, when it is more than a lost
    // or silent peer: a stream the peer stopped taking, a transfer below the
    // floor. Empty otherwise.
    QString failure() const { return m_failure; }
    // Bytes a TCP socket's system has been given and the peer has not yet
    // acknowledged; 0 where the system does not tell (another kind of socket).
    static qint64 unacknowledgedBytes(qintptr descriptor);

signals:
    void error();
    void connected();
    void disconnected();
    void dataAvailable(QByteArray data);
    // The block of files mode has been received; `failure` is empty when the sink
    // took every byte of it, else why it did not ("No space left on device").
    // `head` holds its first bytes (up to kBlockHeadBytes), for the caller to tell
    // an error word from data.
    void blockStored(QByteArray head, QString failure);
    void sendFailed();

private slots:
    void on_m_timer_timeout();
    void on_m_socket_connected();
    void on_m_socket_disconnected();
    void on_m_socket_error(QAbstractSocket::SocketError socketError);
    void on_m_socket_stateChanged(QAbstractSocket::SocketState);
    void on_m_socket_data();
    void on_m_socket_bytesWritten(qint64 bytes);

private:
    void reportError(int code);
    void markClosed();
    void restartTimer();
    void startAnswerWait(bool waitAnswer, int answerTimeoutMs);
    // Tops the socket's outgoing buffer up from the source being sent.
    void writeFromSource();
    void stopSource();
    void stopSink();
    // Files mode into a sink: reads what has arrived of the block into it.
    void receiveIntoSink();
    // Puts what belongs to the block of `size` bytes into the sink; answers how many.
    qint64 sinkBytes(const char* bytes, qint64 size);
    // Bytes of the stream the peer has taken since the last look: the answer wait
    // starts again and the floor counts them, and once every byte is taken the wait
    // for the answer begins.
    void noteStreamProgress();
    // A file moving either way: false (and the link failed) when the last window
    // fell below the floor. The first window opens with the first bytes (until
    // then the answer time-out holds the peer); each is checked as bytes move and
    // at its end, so that a transfer that stops altogether is caught too.
    bool keepsThroughputFloor(qint64 movedBytes);
    // The answer timer's interval while a stream is sent.
    int streamLookMs() const;
    void armFloor();
    void startFloorWindow();
    void stopFloor();
    void failWith(const QString& failure);

    QTcpSocket* m_socket = nullptr;
    bool m_errorReported = false;
    bool m_connected = false;
    bool m_expectingDisconnect = false;
    QByteArray m_buffer;
    int m_mode = 0;
    int m_expectedSize = 0;
    int m_timerPurpose = Closed;
    QTimer* m_timer = nullptr;
    QTimer* m_floorTimer = nullptr;

    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    int m_answerTimeoutMs = kDefaultAnswerTimeoutMs;
    int m_disconnectTimeoutMs = kDefaultDisconnectTimeoutMs;
    int m_floorBytesPerSecond = kDefaultFloorBytesPerSecond;
    int m_floorWindowMs = kDefaultFloorWindowMs;
    // The stream being sent, and the one block read from it at a time.
    std::unique_ptr<QIODevice> m_source;
    QByteArray m_sourceBlock;
    bool m_writingSource = false;
    // From sendStream until the peer has taken the stream's last byte: what has
    // been put into the socket, what of it the peer has acknowledged, and the wait
    // for its answer afterwards.
    bool m_streaming = false;
    qint64 m_streamQueued = 0;
    qint64 m_streamTaken = 0;
    QElapsedTimer m_streamProgressClock;
    int m_streamAnswerTimeoutMs = 0;
    QString m_failure;
    // Files mode into a sink: where the block goes, its bytes received so far and
    // its first ones.
    QPointer<QIODevice> m_sink;
    bool m_sinking = false;
    bool m_sinkFailed = false;
    QString m_sinkFailure;
    qint64 m_sunkBytes = 0;
    QByteArray m_sinkHead;
    QByteArray m_sinkBlock;
    bool m_floorArmed = false;
    QElapsedTimer m_windowClock;
    qint64 m_windowBytes = 0;
    // Tells a failed connection's deferred close from a later connection.
    quint64 m_generation = 0;
};
