#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

struct mosquitto;

// The maker's synchro hub as the program meets it: an MQTT client of the
// broker that takes every request on "tesl/+/hubtesl/+" and answers on
// "hubtesl/<client>/tesl/<machine>" with a deflated envelope (zlib or gzip
// frame). It keeps a model of remote handhelds (serial, status, rounds with
// their line files, parameters) and answers from it as the
// hub does: with the rounds a handheld holds, removed or sent, and under the
// handheld's own id, never by copying the request. It has fault knobs. It speaks through
// libmosquitto's own threaded loop; every request is handled in the thread that
// owns the simulator.
class HubSimulator : public QObject {
    Q_OBJECT

public:
    struct Connection {
        QString host = QStringLiteral("127.0.0.1");
        quint16 port = 0;
        QString caFile;
        QString certificateFile;
        QString keyFile;
        QString user;
        QByteArray password;
    };

    struct Round {
        QString code;
        QString name;
        int update = 0;
        QString quarn;
    };

    // The demo round a handheld application ships with.
    static Round demoRound() {
        return {QStringLiteral("DEMO#001"), QStringLiteral("Demo"), 0, QStringLiteral("0DEMO#001Demo\r\n")};
    }

    struct Device {
        QString serial;
        QString status = QStringLiteral("online");
        // A handheld fresh from its maker holds the demo round.
        QList<Round> rounds{demoRound()};
        QString parameters;
    };

    struct Request {
        QString topic;
        QString client;
        QString machine;
        QString type;
        QJsonObject content;
        QByteArray payload;
    };

    enum class Framing { Zlib, Gzip };

    // Fault knobs; the defaults answer every request once, at once, correctly.
    struct Faults {
        bool silent = false;    // no answer at all
        int delayMs = 0;        // answer this late
        QString errorType;      // answer "ERROR" with this error word instead
        QString otherWord;      // answer with this type word instead of the right one
        bool duplicate = false; // answer twice
        bool corrupt = false;   // answer with bytes that are no deflate stream
        QString answerAs;       // answer as if this handheld had been asked: its data, its deviceId
        bool dropQuarn = false; // answer without the "quarn" field
        int truncateTo = -1;    // >= 0: send only this many bytes of the compressed answer
        QString onlyFor;        // the knobs above touch only requests of this word (empty: all)
    };

    explicit HubSimulator(QObject* parent = nullptr);
    ~HubSimulator() override;

    // Connects (blocking for the TCP part) and subscribes; false with the reason in `error`.
    bool start(const Connection& connection, QString* error = nullptr);
    void stop();
    // True once subscribed.
    bool isReady() const { return m_ready; }

    QList<Device>& devices() { return m_devices; }
    void setDevices(const QList<Device>& devices) { m_devices = devices; }
    Device* device(const QString& serial);

    Faults& faults() { return m_faults; }
    // The update time (seconds since 1970) the model gives a round it loads.
    void setLoadTime(int seconds) { m_loadTime = seconds; }
    void setFraming(Framing framing) { m_framing = framing; }

    QList<Request> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }

    // A message nobody asked for, to "hubtesl/<client>/tesl/<machine>".
    void sendUnsolicited(const QString& client, const QString& machine, const QString& type,
                         const QJsonObject& content);
    // Raw bytes on any topic.
    void publishRaw(const QString& topic, const QByteArray& payload);

    // The envelope's JSON text deflated in the given frame.
    static QByteArray compress(const QByteArray& text, Framing framing);
    // The answer the model gives to a request: {type, content}.
    QJsonObject answerFor(const Request& request);

signals:
    void ready();
    void requestReceived(const QString& type);

private:
    static void onConnect(mosquitto* session, void* self, int result);
    static void onMessage(mosquitto* session, void* self, const struct mosquitto_message* message);
    void handle(const QString& topic, const QByteArray& payload);
    void reply(const Request& request);
    void send(const QString& topic, const QJsonObject& envelope, bool faulty = true);

    mosquitto* m_session = nullptr;
    bool m_ready = false;
    QList<Device> m_devices;
    Faults m_faults;
    Framing m_framing = Framing::Zlib;
    int m_loadTime = 0;
    QList<Request> m_requests;
};
