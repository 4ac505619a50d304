// ts_hub_sim: the synchro hub simulator, by hand.
//
//   ts_hub_sim --testbed DIR [--program-folder P] [knobs]
//       makes a throw-away PKI and logins in DIR, starts mosquitto on a free
//       port of 127.0.0.1, writes "deployment.ini" and "synchro_settings.ini"
//       into P (default DIR/program) and runs the hub until interrupted; the
//       broker is stopped with it.
//   ts_hub_sim --port N --cafile F --cert F --key F --user U --password-file F [knobs]
//       attaches the hub to a broker that is already running.
//
// Knobs: --device SERIAL[:STATUS] (repeatable; default SIM00001 online and
// SIM00002 offline; each holds the demo round DEMO#001), --gzip, --silent, --delay MS, --error WORD, --word WORD,
// --duplicate, --corrupt, --answer-as SERIAL (answer with that handheld's data and
// deviceId), --drop-quarn, --truncate BYTES, --only-for WORD (the knobs touch only
// that request word).
#include "broker/BrokerTestBed.h"
#include "hub/HubSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {
void quitOnSignal(int) {
    QCoreApplication::quit();
}
} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Synchro hub simulator");
    parser.addHelpOption();
    const QList<QCommandLineOption> options{
        {"testbed", "Make PKI, logins and broker in this folder.", "dir"},
        {"program-folder", "Where deployment.ini and synchro_settings.ini go (testbed).", "dir"},
        {"host", "Broker host.", "host", "127.0.0.1"},
        {"port", "Broker port.", "port"},
        {"cafile", "Authority of the broker's certificate.", "file"},
        {"cert", "Hub certificate.", "file"},
        {"key", "Hub key.", "file"},
        {"user", "Hub login.", "user", "hub"},
        {"password-file", "File holding the hub's password.", "file"},
        {"device", "A remote handheld SERIAL[:STATUS].", "device"},
        {"gzip", "Gzip frames instead of zlib."},
        {"silent", "Never answer."},
        {"delay", "Answer after this many ms.", "ms"},
        {"error", "Answer ERROR with this error word.", "word"},
        {"word", "Answer with this type word.", "word"},
        {"duplicate", "Answer twice."},
        {"corrupt", "Answer with a corrupt payload."},
        {"answer-as", "Answer as if this handheld had been asked.", "serial"},
        {"drop-quarn", "Answer without the quarn field."},
        {"truncate", "Send only this many bytes of each compressed answer.", "bytes"},
        {"only-for", "The knobs touch only requests of this word.", "word"}};
    parser.addOptions(options);
    parser.process(application);

    std::unique_ptr<BrokerTestBed> testbed;
    HubSimulator::Connection connection;
    QString error;
    if (parser.isSet("testbed")) {
        const QString folder = QDir(parser.value("testbed")).absolutePath();
        testbed = std::make_unique<BrokerTestBed>(folder);
        if (!testbed->setUp(&error)) {
            std::fprintf(stderr, "ts_hub_sim: %s\n", qPrintable(error));
            return 1;
        }
        const QString program =
            parser.isSet("program-folder") ? parser.value("program-folder") : QDir(folder).filePath("program");
        QDir().mkpath(program);
        if (!testbed->writeProgramFiles(program, QByteArray(), &error)) {
            std::fprintf(stderr, "ts_hub_sim: %s\n", qPrintable(error));
            return 1;
        }
        connection = testbed->hubConnection();
        std::printf("broker: %s (config %s)\nprogram files: %s\n", qPrintable(testbed->brokerUrl()),
                    qPrintable(testbed->broker().configurationPath()), qPrintable(program));
    } else {
        connection.host = parser.value("host");
        connection.port = static_cast<quint16>(parser.value("port").toUInt());
        connection.caFile = parser.value("cafile");
        connection.certificateFile = parser.value("cert");
        connection.keyFile = parser.value("key");
        connection.user = parser.value("user");
        QFile secret(parser.value("password-file"));
        if (secret.open(QIODevice::ReadOnly))
            connection.password = secret.readAll().trimmed();
    }

    HubSimulator hub;
    QList<HubSimulator::Device> devices;
    for (const QString& text : parser.values("device")) {
        HubSimulator::Device device;
        device.serial = text.section(':', 0, 0);
        if (text.contains(':'))
            device.status = text.section(':', 1);
        devices << device;
    }
    if (devices.isEmpty()) {
        devices << HubSimulator::Device() << HubSimulator::Device();
        devices[0].serial = "SIM00001";
        devices[1].serial = "SIM00002";
        devices[1].status = "offline";
    }
    hub.setDevices(devices);
    // Rounds loaded by hand get the time of their load, as on a handheld.
    hub.setLoadTime(static_cast<int>(QDateTime::currentSecsSinceEpoch()));
    hub.setFraming(parser.isSet("gzip") ? HubSimulator::Framing::Gzip : HubSimulator::Framing::Zlib);
    hub.faults().silent = parser.isSet("silent");
    hub.faults().delayMs = parser.value("delay").toInt();
    hub.faults().errorType = parser.value("error");
    hub.faults().otherWord = parser.value("word");
    hub.faults().duplicate = parser.isSet("duplicate");
    hub.faults().corrupt = parser.isSet("corrupt");
    hub.faults().answerAs = parser.value("answer-as");
    hub.faults().dropQuarn = parser.isSet("drop-quarn");
    hub.faults().truncateTo = parser.isSet("truncate") ? parser.value("truncate").toInt() : -1;
    hub.faults().onlyFor = parser.value("only-for");
    QObject::connect(&hub, &HubSimulator::ready, [] { std::printf("hub: subscribed\n"), std::fflush(stdout); });
    QObject::connect(&hub, &HubSimulator::requestReceived, [](const QString& type) {
        std::printf("hub: %s\n", qPrintable(type));
        std::fflush(stdout);
    });
    if (!hub.start(connection, &error)) {
        std::fprintf(stderr, "ts_hub_sim: %s\n", qPrintable(error));
        return 1;
    }
    std::signal(SIGINT, quitOnSignal);
    std::signal(SIGTERM, quitOnSignal);
    const int code = application.exec();
    hub.stop();
    return code;
}
