// Round trips through the MQTT adapter, the real broker and the hub simulator
// (a separate process), against the same round trips made with libmosquitto
// directly in the same run; then the reconnection after a broker restart.
#include "broker/BrokerTestBed.h"

#include "QmqttClient.h"

#include <mosquitto.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kRoundTrips = 1000;
// Both clients send these same bytes, so the only difference in their timings is the path the
// message takes.
const QByteArray kRequest = R"({"type":"LISTDEVICE","content":{"idClient":42,"idSite":7,"token":"1"}})";
const QString kMachine = "BENCH";

// Takes the vector by value so it can sort a copy. Empty input gives 0. For 1,000 times it picks
// index 500, the upper middle.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Passed as userdata to mosquitto_new. onMessage sets the flag for any message on the session, and
// the timing loop clears it before each publish.
struct RawClient {
    bool received = false;
    static void onMessage(mosquitto*, void* self, const mosquitto_message*) {
        static_cast<RawClient*>(self)->received = true;
    }
};
} // namespace

// Steps run in this order: test bed, hub process, direct timings, adapter timings, broker restart.
// Exit code 1 means setup failed, 2 means a goal was missed, 0 means all goals were met.
int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QTemporaryDir dir;
    BrokerTestBed bed(dir.filePath("bed"));
    QString error;
    if (!bed.setUp(&error)) {
        std::fprintf(stderr, "test bed: %s\n", qPrintable(error));
        return 1;
    }
    const HubSimulator::Connection hub = bed.hubConnection();
    QProcess hubProcess;
    // The hub simulator runs as a separate process with the bed's port, TLS files, user and
    // password file.
    hubProcess.start(QStringLiteral(TS_HUB_SIM_PATH),
                     {"--port", QString::number(hub.port), "--cafile", hub.caFile, "--cert", hub.certificateFile,
                      "--key", hub.keyFile, "--user", hub.user, "--password-file",
                      QDir(bed.broker().folder()).filePath("hub.password")});
    QElapsedTimer wait;
    wait.start();
    // Waits up to 10 s for the hub to print "subscribed". If the word never appears, the run
    // carries on after the timeout.
    while (!hubProcess.readAllStandardOutput().contains("subscribed") && wait.elapsed() < 10000)
        hubProcess.waitForReadyRead(100);

    // The two topics mirror each other: requests go from tesl to hubtesl and replies come back the
    // other way, both for client 42, matching idClient in kRequest, and machine BENCH.
    const QString requestTopic = QString("tesl/42/hubtesl/%1").arg(kMachine);
    const QString replyTopic = QString("hubtesl/42/tesl/%1").arg(kMachine);

    // --- libmosquitto directly, one blocking loop ---------------------------
    mosquitto_lib_init();
    RawClient raw;
    mosquitto* session = mosquitto_new(nullptr, true, &raw);
    mosquitto_message_callback_set(session, &RawClient::onMessage);
    // Disabling Nagle's algorithm stops the small QoS 2 packets from being held back, which would
    // otherwise inflate the baseline.
    mosquitto_int_option(session, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_tls_set(session, bed.pki().certificatePath("ca").toUtf8().constData(), nullptr,
                      bed.pki().certificatePath("tessaline").toUtf8().constData(),
                      bed.pki().keyPath("tessaline").toUtf8().constData(), nullptr);
    mosquitto_username_pw_set(session, "tessaline", bed.clientPassword().constData());
    // A blocking connect with a 15 s keepalive, the same keepalive the adapter is given below.
    if (mosquitto_connect(session, "127.0.0.1", bed.broker().port(), 15) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "raw client cannot connect\n");
        return 1;
    }
    mosquitto_subscribe(session, nullptr, replyTopic.toUtf8().constData(), 2);
    // Up to 20 loop passes of 10 ms each let the subscription complete before any round trip is
    // timed.
    for (int i = 0; i < 20; ++i)
        mosquitto_loop(session, 10, 1);
    std::vector<double> rawTimes;
    for (int i = 0; i < kRoundTrips; ++i) {
        QElapsedTimer clock;
        clock.start();
        raw.received = false;
        // Publishes at QoS 2, not retained. The loop then waits in 100 ms slices; a reply missing
        // for 5 s ends that trip, which is recorded at about 5000 ms instead of being dropped.
        mosquitto_publish(session, nullptr, requestTopic.toUtf8().constData(), kRequest.size(), kRequest.constData(), 2,
                          false);
        while (!raw.received && clock.elapsed() < 5000)
            mosquitto_loop(session, 100, 1);
        // Nanoseconds are divided by 1e6, keeping fractional milliseconds.
        rawTimes.push_back(clock.nsecsElapsed() / 1e6);
    }
    mosquitto_disconnect(session);
    mosquitto_destroy(session);

    // --- the adapter ----------------------------------------------------------
    QSslConfiguration tls;
    // The adapter gets the same CA, certificate and key as the direct client. The key is read as
    // an elliptic-curve key.
    tls.setCaCertificates(QSslCertificate::fromPath(bed.pki().certificatePath("ca")));
    tls.setLocalCertificate(QSslCertificate::fromPath(bed.pki().certificatePath("tessaline")).value(0));
    QFile keyFile(bed.pki().keyPath("tessaline"));
    keyFile.open(QIODevice::ReadOnly);
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    QMQTT::Client client("127.0.0.1", bed.broker().port(), tls);
    client.setUsername("tessaline");
    client.setPassword(bed.clientPassword());
    client.setKeepAlive(15);
    client.setAutoReconnect(true);
    client.setAutoReconnectInterval(2000);
    QEventLoop loop;
    // One event loop is quit by a connection, a received message or the guard timer. Each exec
    // therefore returns on whichever comes first.
    QObject::connect(&client, &QMQTT::Client::connected, &loop, &QEventLoop::quit);
    QObject::connect(&client, &QMQTT::Client::received, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    client.connectToHost();
    guard.start(10000);
    loop.exec();
    // Checks the connection state itself, because the guard's timeout would also have ended the
    // loop.
    if (!client.isConnectedToHost()) {
        std::fprintf(stderr, "adapter cannot connect\n");
        return 1;
    }
    client.subscribe(replyTopic, 2);
    // One exchange to be sure the subscription is in place.
    client.publish(QMQTT::Message(0, requestTopic, kRequest, 2));
    guard.start(5000);
    loop.exec();
    std::vector<double> adapterTimes;
    for (int i = 0; i < kRoundTrips; ++i) {
        QElapsedTimer clock;
        clock.start();
        // Message id 0 at QoS 2. A missing reply ends the loop only through the 5 s guard, and
        // that time is recorded.
        client.publish(QMQTT::Message(0, requestTopic, kRequest, 2));
        guard.start(5000);
        loop.exec();
        adapterTimes.push_back(clock.nsecsElapsed() / 1e6);
    }

    // --- broker restart -------------------------------------------------------
    QEventLoop lostLoop;
    // A separate loop waits for the loss of connection. guard.disconnect() removes every
    // connection of the guard, so its timeout is pointed at lostLoop and then back at loop.
    QObject::connect(&client, &QMQTT::Client::disconnected, &lostLoop, &QEventLoop::quit);
    bed.broker().stop();
    guard.disconnect();
    QObject::connect(&guard, &QTimer::timeout, &lostLoop, &QEventLoop::quit);
    guard.start(5000);
    lostLoop.exec();
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    // With auto-reconnect every 2000 ms, the client should return within about one interval of the
    // broker starting again.
    if (!bed.broker().start(&error)) {
        std::fprintf(stderr, "broker restart: %s\n", qPrintable(error));
        return 1;
    }
    QElapsedTimer back;
    back.start();
    guard.start(10000);
    loop.exec();
    // A recovery of -1 means no connection within 10 s, which the goal check treats as a failure.
    const double recovery = client.isConnectedToHost() ? back.nsecsElapsed() / 1e6 : -1;

    const double rawMedian = median(rawTimes);
    const double adapterMedian = median(adapterTimes);
    std::printf("round trips: %d each (QoS 2 request, deflated reply from the hub simulator)\n", kRoundTrips);
    std::printf("libmosquitto directly: median %.3f ms\n", rawMedian);
    std::printf("QMQTT adapter:         median %.3f ms\n", adapterMedian);
    // Prints a ratio of 0 when the direct median is 0, avoiding a division by zero.
    std::printf("ratio adapter/direct:  %.2f (goal <= 1.5)\n", rawMedian > 0 ? adapterMedian / rawMedian : 0);
    std::printf("reconnection after the broker is back: %.0f ms (goal <= 3000)\n", recovery);
    hubProcess.terminate();
    hubProcess.waitForFinished(5000);
    // Both goals must hold: for example, a direct median of 2.0 ms allows an adapter median of up
    // to 3.0 ms, and reconnection must take from 0 to 3000 ms.
    const bool ok = recovery >= 0 && recovery <= 3000 && adapterMedian <= 1.5 * rawMedian;
    return ok ? 0 : 2;
}
