#pragma once

#include "QmqttMessage.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;
typedef struct ssl_ctx_st SSL_CTX;

// The connection side of QMQTT::Client, living in the client's worker thread:
// blocking connection attempts, then libmosquitto's read, write and housekeeping
// steps driven by notifiers on its socket, and reconnection on a timer of its
// own. It reports to the client through queued signals: one failed() per failed
// attempt, with the cause in words a person understands, one lost() per lost
// connection.
class MosquittoWorker : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString host;
        quint16 port = 0;
        int keepAliveSeconds = 60;
        bool autoReconnect = false;
        int reconnectIntervalMs = 5000;
        // The TLS context the session uses (the worker takes a reference of its
        // own), read after a failed handshake for the verification result.
        SSL_CTX* tlsContext = nullptr;
    };

    // Takes over `session` (created by the client) and destroys it at shutdown().
    MosquittoWorker(mosquitto* session, const Settings& settings);
    ~MosquittoWorker() override;

public slots:
    // Wants the connection from now on: attempts at once unless one is up.
    void start();
    // Packets were queued from another thread: write them.
    void wake();
    // Closes the connection cleanly and stops reconnecting.
    void stop();
    // stop(), destroys the session and ends the worker's thread.
    void shutdown();

signals:
    // `sessionPresent`: the broker kept the session (subscriptions, queued messages) of an earlier connection.
    void connected(bool sessionPresent);
    void lost();
    // A QMQTT::ClientError value and its cause in one line. `definitive`: trying
    // again cannot help (a refused certificate or login) until someone changes a setting.
    void failed(int error, QString cause, bool definitive);
    void received(const QMQTT::Message& message);

private:
    enum class Phase { Idle, Handshake, Connected };

    static void onConnect(mosquitto* session, void* self, int result, int flags);
    static void onMessage(mosquitto* session, void* self, const mosquitto_message* message);
    static void onLog(mosquitto* session, void* self, int level, const char* text);

    // Why a handshake under way failed, from the verification result and the TLS errors seen.
    QString handshakeCause(int result, bool* definitive);
    QString where() const;

    void attempt();
    void watch(int socket);
    void unwatch();
    void onReadable();
    void onWritable();
    void onHousekeeping();
    // After each libmosquitto step: notices a closed socket, keeps the write notifier right.
    void settle(int result);
    void closed(int result);

    mosquitto* m_session = nullptr;
    Settings m_settings;
    QSocketNotifier* m_reader = nullptr;
    QSocketNotifier* m_writer = nullptr;
    int m_socket = -1;
    QTimer* m_housekeeping = nullptr;
    QTimer* m_retry = nullptr;
    Phase m_phase = Phase::Idle;
    bool m_wanted = false;
    bool m_hostGiven = false;
    // The acknowledgement of the attempt under way already reported its refusal.
    bool m_attemptReported = false;
    SSL_CTX* m_tlsContext = nullptr;
    // The TLS errors libmosquitto reported during the attempt under way.
    QStringList m_tlsErrors;
};
