/*
 * Plays the handheld's request protocol over TCP, with one Session per accepted socket in
 * m_sessions. onReadyRead buffers each socket's bytes and splits them into NUL-terminated requests
 * for handleRequest. After an accepted "DBIS" announcement, it instead takes a file of the
 * announced size plus one terminator byte for handleFile. Downloads go through sendDatabase;
 * uploads go through handleFile and storeUpload, which replaces the database file. The fault and
 * plain modes steer these paths. write logs every step, and a session is erased on disconnect or
 * by close.
 */
#include "handheld/HandheldSimulator.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>

#include <sqlite3.h>

namespace {
// What the application reports before its serial; the program skips it.
constexpr const char* kAppVersion = "7.3.1";

// Anything over 80 bytes shows only as its length. Shorter input keeps printable ASCII and writes
// other bytes as \x plus unpadded hex, so byte 0x05 shows as "\x5".
QByteArray printable(const QByteArray& bytes) {
    if (bytes.size() > 80)
        return "<" + QByteArray::number(bytes.size()) + " bytes>";
    QByteArray text;
    for (char c : bytes)
        text += (c >= 0x20 && c < 0x7f) ? QByteArray(1, c) : "\\x" + QByteArray::number(uchar(c), 16);
    return text;
}
} // namespace

HandheldSimulator::HandheldSimulator(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &HandheldSimulator::onNewConnection);
}

HandheldSimulator::~HandheldSimulator() {
    close();
}

// Chunks are at least 1 byte and the interval is at least 0 ms.
void HandheldSimulator::setTrickle(int chunkBytes, int intervalMs) {
    m_trickleBytes = qMax(1, chunkBytes);
    m_trickleIntervalMs = qMax(0, intervalMs);
}

bool HandheldSimulator::listen(const QHostAddress& address, quint16 port) {
    const bool ok = m_server->listen(address, port);
    write(ok ? QString("listening on %1:%2 as %3").arg(address.toString()).arg(m_server->serverPort()).arg(m_serial)
             : QString("cannot listen on %1:%2: %3").arg(address.toString()).arg(port).arg(m_server->errorString()));
    return ok;
}

quint16 HandheldSimulator::port() const {
    return m_server->serverPort();
}

// Each socket is unhooked from this object before abort, so its disconnected handler does not run.
// Its session is not stored or erased one by one; the map is cleared after the loop.
void HandheldSimulator::close() {
    m_server->close();
    const auto sockets = m_sessions.keys();
    for (QTcpSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_sessions.clear();
}

void HandheldSimulator::clearRecords() {
    m_requests.clear();
    m_raw.clear();
    m_log.clear();
}

void HandheldSimulator::write(const QString& line) {
    const QString stamped = QDateTime::currentDateTime().toString("HH:mm:ss.zzz ") + line;
    m_log << stamped;
    if (m_echo)
        std::fprintf(stderr, "%s\n", qPrintable(stamped));
    emit logLine(stamped);
}

// Drains every pending connection, creating the session before the handlers are connected. In
// PlainSend mode the database goes out at once and closing is requested without waiting for a
// request. If the file cannot be read, the body is empty.
void HandheldSimulator::onNewConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        ++m_connectionCount;
        m_sessions.insert(socket, Session());
        if (m_receiveBufferBytes > 0)
            socket->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, m_receiveBufferBytes);
        write(QString("connection from %1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        // In PlainReceive mode with no size set, the peer's close marks the end of the file, so
        // what arrived is stored now.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            auto it = m_sessions.find(socket);
            if (it == m_sessions.end())
                return;
            if (m_plain == PlainReceive && m_plainSize < 0)
                handleFile(socket, it.value());
            if (it->trickle)
                it->trickle->deleteLater();
            m_sessions.erase(it);
            write("connection closed");
            socket->deleteLater();
            emit clientClosed();
        });
        if (m_plain == PlainSend) {
            bool ok = false;
            const QByteArray bytes = readDatabase(&ok);
            socket->write(bytes);
            socket->disconnectFromHost();
            write(QString("sent %1 bytes plainly").arg(bytes.size()));
        }
    }
}

// A stalled session returns without reading, so the data stays in the socket.
void HandheldSimulator::onReadyRead(QTcpSocket* socket) {
    auto it = m_sessions.find(socket);
    if (it == m_sessions.end() || it->stalled)
        return;
    const QByteArray data = socket->readAll();
    if (m_recordRaw)
        m_raw.append(data);
    if (m_plain == PlainReceive) {
        it->buffer.append(data);
        // Once at least m_plainSize bytes are in, everything buffered is stored, which can be more
        // than that size. The reply is the single byte "K".
        if (m_plainSize >= 0 && it->buffer.size() >= m_plainSize) {
            handleFile(socket, it.value());
            it->buffer.clear();
            socket->write("K");
            socket->disconnectFromHost();
        }
        return;
    }
    it->buffer.append(data);
    // Handles every complete message in the buffer and returns at the first incomplete one. The
    // session is looked up again after each message, because a disconnect during a handler can
    // erase it and end the loop.
    while (it != m_sessions.end()) {
        Session& session = it.value();
        if (session.receivingFile) {
            // With an announced size of 1000, the connection aborts once 500 or more bytes are
            // buffered, and nothing is stored.
            if (m_fault == CloseMidFile && session.buffer.size() >= session.fileSize / 2) {
                write(QString("closing halfway through the upload (%1 bytes received)").arg(session.buffer.size()));
                socket->abort();
                return;
            }
            // Stalls only while the file is incomplete; fileSize + 1 counts the terminator byte.
            // setReadBufferSize(1) limits how much Qt itself takes in.
            if (m_fault == StallUpload && session.buffer.size() >= m_stallAfter &&
                session.buffer.size() < session.fileSize + 1) {
                // The bytes it holds are never stored: its database stays as it was.
                write(QString("stops taking the upload (%1 of %2 bytes received)")
                          .arg(session.buffer.size())
                          .arg(session.fileSize));
                session.stalled = true;
                socket->setReadBufferSize(1);
                return;
            }
            // Waits for the file plus one terminator byte, so an announced 1000 needs 1001
            // buffered.
            if (session.buffer.size() < session.fileSize + 1)
                return;
            handleFile(socket, session);
        } else {
            // The NUL is removed along with the request. Bytes after it stay buffered for the next
            // pass.
            const int nul = session.buffer.indexOf('\0');
            if (nul < 0)
                return;
            const QByteArray request = session.buffer.left(nul);
            session.buffer.remove(0, nul + 1);
            handleRequest(socket, request);
        }
        it = m_sessions.find(socket);
    }
}

// Every answer word is followed by one NUL byte.
void HandheldSimulator::answer(QTcpSocket* socket, const QByteArray& word) {
    write("-> " + QString::fromLatin1(printable(word)));
    socket->write(word);
    socket->write("\0", 1);
}

// Opens the database read-only. A failed open or prepare gives an empty list. Rounds whose code
// begins "DEMO#" are left out, and the rest are sorted by code.
QStringList HandheldSimulator::roundCodes() const {
    QStringList codes;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(m_databasePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT RND_code FROM TBL_ROUNDS WHERE RND_code NOT LIKE 'DEMO#%' ORDER BY RND_code",
                               -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                codes << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return codes;
}

// ok reports whether the file opened; the result is empty otherwise.
QByteArray HandheldSimulator::readDatabase(bool* ok) const {
    QFile file(m_databasePath);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

// Every request is logged, recorded and signalled before any answer, including one silenced by
// NoAnswer. Dispatch uses the first four bytes.
void HandheldSimulator::handleRequest(QTcpSocket* socket, const QByteArray& request) {
    write("<- " + QString::fromLatin1(printable(request)));
    m_requests << request;
    emit requestReceived(request);
    const QByteArray word = request.left(4);
    if (m_fault == NoAnswer && word == m_silentWord) {
        write("(no answer, as asked)");
        return;
    }
    // The session exists, because handleRequest is reached only from onReadyRead for a session it
    // found.
    Session& session = m_sessions[socket];
    if (word == "IDRQ") {
        if (m_fault == NoDvin)
            answer(socket, "ERRO");
        else if (m_fault == WrongSerial)
            answer(socket, QByteArray("DVIN") + kAppVersion + ";" + "X" + m_serial.toUtf8() + "X");
        else
            answer(socket, QByteArray("DVIN") + kAppVersion + ";" + m_serial.toUtf8());
    } else if (word == "GDBI") {
        // By default answers "DBIS", the file name, ";" and the size, as in "DBISdata.db;4096".
        if (!m_announcement.isNull()) {
            answer(socket, m_announcement);
        } else {
            const QFileInfo info(m_databasePath);
            answer(socket, "DBIS" + info.fileName().toUtf8() + ";" + QByteArray::number(info.size()));
        }
    } else if (word == "DWDB") {
        sendDatabase(socket, session);
    } else if (word == "DBIS") {
        // For "DBISup.db;2048" the rest is "up.db;2048", the semicolon sits at 5, and the size is
        // 2048. A missing semicolon, an unparsable or negative size, or RefuseWuok gets "WUNO" and
        // leaves the session reading requests.
        const QByteArray rest = request.mid(4);
        const int semicolon = rest.indexOf(';', 1);
        bool ok = false;
        const qint64 size = semicolon < 0 ? -1 : rest.mid(semicolon + 1).toLongLong(&ok);
        if (m_fault == RefuseWuok || !ok || size < 0) {
            answer(socket, "WUNO");
            return;
        }
        session.receivingFile = true;
        session.fileSize = size;
        // Reserves room for the file and its terminator, capped at 512 MiB.
        session.buffer.reserve(static_cast<int>(qMin<qint64>(size + 1, 512 * 1024 * 1024)));
        answer(socket, "WUOK");
    } else if (word == "CLOS") {
        answer(socket, "CLOK");
        socket->disconnectFromHost();
    } else if (word == "RECO" || word == "UPDD") {
        // Nothing to answer: the program closes the connection itself.
    } else {
        write("(unknown request, not answered)");
    }
}

// With Dwer, or when the file cannot be read, "DWER" is padded with spaces to the file's size; a
// 4096-byte file gives "DWER" plus 4092 spaces. A size of 4 or less, including a missing file,
// sends just "DWER". No NUL follows in any case.
void HandheldSimulator::sendDatabase(QTcpSocket* socket, Session& session) {
    bool ok = false;
    QByteArray bytes = readDatabase(&ok);
    if (m_fault == Dwer || !ok) {
        // The program reads a block of the announced size, so the refusal is padded to it.
        const qint64 announced = QFileInfo(m_databasePath).size();
        QByteArray refusal = "DWER";
        if (announced > refusal.size())
            refusal.append(QByteArray(static_cast<int>(announced - refusal.size()), ' '));
        write(QString("-> DWER block of %1 bytes").arg(refusal.size()));
        socket->write(refusal);
        return;
    }
    // Sends the first half by integer division (1001 bytes gives 500), then asks to close.
    if (m_fault == CloseMidFile) {
        write(QString("-> %1 of %2 bytes, then closing").arg(bytes.size() / 2).arg(bytes.size()));
        socket->write(bytes.left(bytes.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    // A per-session timer sends m_trickleBytes at each interval and deletes itself once nothing is
    // pending. If the session is gone, a tick does nothing.
    if (m_fault == Trickle) {
        write(QString("-> %1 bytes in chunks of %2 every %3 ms")
                  .arg(bytes.size())
                  .arg(m_trickleBytes)
                  .arg(m_trickleIntervalMs));
        session.pending = bytes;
        session.trickle = new QTimer(this);
        connect(session.trickle, &QTimer::timeout, this, [this, socket] {
            auto it = m_sessions.find(socket);
            if (it == m_sessions.end())
                return;
            socket->write(it->pending.left(m_trickleBytes));
            it->pending.remove(0, m_trickleBytes);
            if (it->pending.isEmpty()) {
                it->trickle->stop();
                it->trickle->deleteLater();
                it->trickle = nullptr;
            }
        });
        session.trickle->start(m_trickleIntervalMs);
        return;
    }
    write(QString("-> database, %1 bytes").arg(bytes.size()));
    socket->write(bytes);
}

// In protocol mode the file is the first fileSize bytes. The byte after it should be NUL; any
// other byte is only noted in the log. The file and that byte are removed, and the session returns
// to reading requests. PlainReceive stores the whole buffer.
void HandheldSimulator::handleFile(QTcpSocket* socket, Session& session) {
    QByteArray bytes;
    if (m_plain == PlainReceive) {
        bytes = session.buffer;
    } else {
        bytes = session.buffer.left(static_cast<int>(session.fileSize));
        const bool terminated = session.buffer.at(static_cast<int>(session.fileSize)) == '\0';
        session.buffer.remove(0, static_cast<int>(session.fileSize) + 1);
        session.receivingFile = false;
        write(QString("<- file of %1 bytes%2").arg(bytes.size()).arg(terminated ? "" : " (no terminator)"));
        m_requests << "<file " + QByteArray::number(bytes.size()) + " bytes>";
    }
    // NeverUpok and the confirm delay apply only to protocol mode.
    if (m_fault == NeverUpok && m_plain == Protocol) {
        write("(file not confirmed, as asked)");
        return;
    }
    if (m_confirmDelayMs > 0 && m_plain == Protocol) {
        write(QString("(storing and confirming in %1 ms, as asked)").arg(m_confirmDelayMs));
        // The QPointer becomes null if the socket is deleted during the delay; storeUpload then
        // stores the file without answering. The bytes are captured by value.
        QPointer<QTcpSocket> link(socket);
        QTimer::singleShot(m_confirmDelayMs, this, [this, link, bytes] { storeUpload(link, bytes); });
        return;
    }
    storeUpload(socket, bytes);
}

// QSaveFile replaces the file only on commit, so a failed write leaves the old database. "UPOK" or
// "UPER" is sent only in protocol mode while the session exists, and databaseStored is emitted
// only on success.
void HandheldSimulator::storeUpload(QTcpSocket* socket, const QByteArray& bytes) {
    QSaveFile out(m_databasePath);
    const bool stored = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
    write(stored ? QString("database stored in %1").arg(m_databasePath) : QString("storing the database failed"));
    if (m_plain == Protocol && socket && m_sessions.contains(socket))
        answer(socket, stored ? "UPOK" : "UPER");
    if (stored)
        emit databaseStored();
}
