#pragma once

#include "QmqttMessage.h"

#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;

// The connection side of QMQTT::Client, living in the client's worker thread:
// blocking connection attempts, then libmosquitto's read, write and housekeeping
// steps driven by notifiers on its socket, and reconnection on a timer of its
// own. It reports to the client through queued signals: one failed() per failed
// attempt, one lost() per lost connection.
class MosquittoWorker : public QObject {
    Q_OBJECT

public:
    struct Settings {
        QString host;
        quint16 port = 0;
        int keepAliveSeconds = 60;
        bool autoReconnect = false;
        int reconnectIntervalMs = 5000;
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
    void connected();
    void lost();
    // A QMQTT::ClientError value.
    void failed(int error);
    void received(const QMQTT::Message& message);

private:
    enum class Phase { Idle, Handshake, Connected };

    static void onConnect(mosquitto* session, void* self, int result);
    static void onMessage(mosquitto* session, void* self, const mosquitto_message* message);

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
};
