#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QTimer;

// Stands in for the reading application's TCP service on one handheld: it holds
// the handheld's identity and its database file, answers the requests word for
// word (NUL framing; the database sent raw, of the announced size), and logs every
// exchange. Fault knobs make it answer as a broken or slow handheld would.
class HandheldSimulator : public QObject {
    Q_OBJECT

public:
    enum Fault {
        NoFault,
        WrongSerial,  // "DVIN" carries another handheld's serial
        NoDvin,       // the identification is answered with another word
        NoAnswer,     // the request named by silentWord() is never answered
        Dwer,         // the database is refused: a block of the announced size beginning "DWER"
        CloseMidFile, // the connection is closed halfway through the database, either way
        Trickle,      // the database leaves in small chunks at intervals
        RefuseWuok,   // the upload announcement is refused
        NeverUpok,    // the uploaded file is received but never confirmed
        StallUpload,  // the upload is no longer read once setStallAfter()'s bytes of it are in
    };
    Q_ENUM(Fault)

    // Instead of the protocol, a bare copy for measuring the link against:
    // PlainSend writes the database and closes; PlainReceive stores everything
    // received until the peer closes.
    enum Plain { Protocol, PlainSend, PlainReceive };

    explicit HandheldSimulator(QObject* parent = nullptr);
    ~HandheldSimulator() override;

    void setSerial(const QString& serial) { m_serial = serial; }
    QString serial() const { return m_serial; }
    void setDatabasePath(const QString& path) { m_databasePath = path; }
    QString databasePath() const { return m_databasePath; }
    void setFault(Fault fault) { m_fault = fault; }
    void setSilentWord(const QByteArray& word) { m_silentWord = word; }
    QByteArray silentWord() const { return m_silentWord; }
    void setTrickle(int chunkBytes, int intervalMs);
    // The uploaded database is stored and confirmed only `ms` after its last byte
    // came, as by a handheld slow to write it (0: at once).
    void setConfirmDelay(int ms) { m_confirmDelayMs = qMax(0, ms); }
    void setStallAfter(qint64 bytes) { m_stallAfter = bytes; }
    // The system's receive buffer of each connection it accepts, in bytes (0: the
    // system's own, which grows with a fast transfer): what a stalled handheld's
    // system still takes in.
    void setReceiveBufferBytes(int bytes) { m_receiveBufferBytes = qMax(0, bytes); }
    // Replaces the answer to "GDBI" (without its NUL), to announce odd names or sizes.
    void setDatabaseAnnouncement(const QByteArray& answer) { m_announcement = answer; }
    void setPlain(Plain plain) { m_plain = plain; }
    // PlainReceive: once this many bytes are in, store them, answer one byte and close.
    void setPlainSize(qint64 bytes) { m_plainSize = bytes; }
    // Keeps every byte received, for checking the requests byte for byte.
    void setRecordRaw(bool record) { m_recordRaw = record; }
    // Log lines also go to standard error.
    void setEcho(bool echo) { m_echo = echo; }

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    void close();

    // The messages received, in order; a received database shows as "<file N bytes>".
    QList<QByteArray> requests() const { return m_requests; }
    QByteArray rawReceived() const { return m_raw; }
    QStringList log() const { return m_log; }
    int connectionCount() const { return m_connectionCount; }
    void clearRecords();
    // The codes of the rounds its database holds now, demonstration rounds aside,
    // in order; empty when the database cannot be read.
    QStringList roundCodes() const;

signals:
    void requestReceived(QByteArray request);
    void databaseStored();
    void clientClosed();
    void logLine(QString line);

private:
    struct Session {
        QByteArray buffer;
        bool receivingFile = false;
        qint64 fileSize = 0;
        QTimer* trickle = nullptr;
        QByteArray pending;
        // The upload is no longer read: what the program sends waits in the
        // system's buffers until they are full.
        bool stalled = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void handleRequest(QTcpSocket* socket, const QByteArray& request);
    void handleFile(QTcpSocket* socket, Session& session);
    // Stores an uploaded database and answers it on `socket`, if that is still open.
    void storeUpload(QTcpSocket* socket, const QByteArray& bytes);
    void answer(QTcpSocket* socket, const QByteArray& word);
    void sendDatabase(QTcpSocket* socket, Session& session);
    void write(const QString& line);
    QByteArray readDatabase(bool* ok) const;

    QTcpServer* m_server = nullptr;
    QHash<QTcpSocket*, Session> m_sessions;
    QString m_serial = QStringLiteral("SIM0001");
    QString m_databasePath;
    Fault m_fault = NoFault;
    QByteArray m_silentWord = "IDRQ";
    int m_trickleBytes = 4096;
    int m_trickleIntervalMs = 5;
    int m_confirmDelayMs = 0;
    qint64 m_stallAfter = 5 * 1024 * 1024;
    int m_receiveBufferBytes = 0;
    QByteArray m_announcement;
    Plain m_plain = Protocol;
    qint64 m_plainSize = -1;
    bool m_recordRaw = false;
    bool m_echo = false;
    QList<QByteArray> m_requests;
    QByteArray m_raw;
    QStringList m_log;
    int m_connectionCount = 0;
};
