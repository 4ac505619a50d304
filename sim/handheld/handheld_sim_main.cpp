// Handheld application simulator: serves one handheld's TCP exchange on a
// loopback address, with its identity, its database file and a fault knob.
//
//   ts_handheld_sim --db /path/to/sorbenne.db [--address 127.0.0.1] [--port 8093]
//                   [--serial SIM0001] [--fault none|wrong-serial|no-dvin|no-answer|dwer|
//                    close-mid-file|trickle|refuse-wuok|never-upok|stall-upload] [--silent-word IDRQ]
//                   [--trickle-bytes 4096] [--trickle-ms 5] [--confirm-delay-ms 0] [--stall-after 5242880]
//                   [--plain send|receive [--plain-size N]]
//
// A missing database file is created as a small sample SQLite database.

#include "handheld/HandheldSimulator.h"
#include "handheld/SampleDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaEnum>

#include <cstdio>

// Parses the options and exits with 2 unless the address is IPv4 loopback and the fault name is
// known. It hands every setting to the simulator, creates a sample database when the file is
// missing, then listens and runs the event loop; runtime failures exit with 1.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated handheld application (TCP service).");
    parser.addHelpOption();
    const QCommandLineOption address("address", "Loopback address to listen on (127.0.0.x).", "address", "127.0.0.1");
    const QCommandLineOption port("port", "TCP port.", "port", "8093");
    const QCommandLineOption serial("serial", "Serial reported by the application.", "serial", "SIM0001");
    const QCommandLineOption db("db", "The handheld's database file (served and replaced).", "path", "sorbenne.db");
    const QCommandLineOption fault("fault",
                                   "Fault knob: none, wrong-serial, no-dvin, no-answer, dwer, close-mid-file, "
                                   "trickle, refuse-wuok, never-upok, stall-upload.",
                                   "fault", "none");
    const QCommandLineOption silent("silent-word", "Request left unanswered by --fault no-answer.", "word", "IDRQ");
    const QCommandLineOption trickleBytes("trickle-bytes", "Chunk size of --fault trickle.", "bytes", "4096");
    const QCommandLineOption trickleMs("trickle-ms", "Interval of --fault trickle.", "ms", "5");
    const QCommandLineOption confirmDelay(
        "confirm-delay-ms", "Stores and confirms an uploaded database only this long after it came.", "ms", "0");
    const QCommandLineOption stallAfter("stall-after",
                                        "With --fault stall-upload: bytes of the upload read before "
                                        "it is read no more.",
                                        "bytes", "5242880");
    const QCommandLineOption plain("plain", "Plain copy instead of the protocol: send or receive.", "mode");
    const QCommandLineOption plainSize("plain-size", "With --plain receive: bytes to store before answering.", "bytes");
    parser.addOptions({address, port, serial, db, fault, silent, trickleBytes, trickleMs, confirmDelay, stallAfter,
                       plain, plainSize});
    parser.process(app);

    const QHostAddress host(parser.value(address));
    if (host.isNull() || !host.isLoopback() || host.protocol() != QAbstractSocket::IPv4Protocol) {
        std::fprintf(stderr, "only 127.0.0.x addresses are served\n");
        return 2;
    }
    // Lower-cased so that --fault Trickle or NEVER-UPOK pick the same knob as the lower-case
    // spelling.
    const QString faultName = parser.value(fault).toLower();
    // Maps each accepted spelling to its enum value; these are the same ten names the help text
    // lists.
    static const QHash<QString, HandheldSimulator::Fault> faults{
        {"none", HandheldSimulator::NoFault},
        {"wrong-serial", HandheldSimulator::WrongSerial},
        {"no-dvin", HandheldSimulator::NoDvin},
        {"no-answer", HandheldSimulator::NoAnswer},
        {"dwer", HandheldSimulator::Dwer},
        {"close-mid-file", HandheldSimulator::CloseMidFile},
        {"trickle", HandheldSimulator::Trickle},
        {"refuse-wuok", HandheldSimulator::RefuseWuok},
        {"never-upok", HandheldSimulator::NeverUpok},
        {"stall-upload", HandheldSimulator::StallUpload},
    };
    if (!faults.contains(faultName)) {
        std::fprintf(stderr, "unknown fault %s\n", qPrintable(faultName));
        return 2;
    }

    HandheldSimulator simulator;
    simulator.setEcho(true);
    simulator.setSerial(parser.value(serial));
    // Resolved against the current directory at start-up, so the existence test below and the
    // simulator both see one absolute path.
    simulator.setDatabasePath(QFileInfo(parser.value(db)).absoluteFilePath());
    simulator.setFault(faults.value(faultName));
    simulator.setSilentWord(parser.value(silent).toLatin1());
    // QString::toInt gives 0 for text that is no number, so a malformed --trickle-bytes or
    // --trickle-ms reaches the simulator as 0.
    simulator.setTrickle(parser.value(trickleBytes).toInt(), parser.value(trickleMs).toInt());
    simulator.setConfirmDelay(parser.value(confirmDelay).toInt());
    simulator.setStallAfter(parser.value(stallAfter).toLongLong());
    // Only the exact word receive selects PlainReceive; any other mode, a typo included, becomes
    // PlainSend.
    if (parser.isSet(plain))
        simulator.setPlain(parser.value(plain) == "receive" ? HandheldSimulator::PlainReceive
                                                            : HandheldSimulator::PlainSend);
    // The size is passed only when given, so the simulator keeps its own value otherwise.
    if (parser.isSet(plainSize))
        simulator.setPlainSize(parser.value(plainSize).toLongLong());
    // A missing file becomes a sample of 512 KiB, about 256 rows with seed 1; a failed creation
    // exits with 1 before anything listens.
    if (!QFileInfo::exists(simulator.databasePath())) {
        QString reason;
        if (!SampleDatabase::create(simulator.databasePath(), 512 * 1024, 1, &reason)) {
            std::fprintf(stderr, "cannot create %s: %s\n", qPrintable(simulator.databasePath()), qPrintable(reason));
            return 1;
        }
        std::fprintf(stderr, "created a sample database in %s\n", qPrintable(simulator.databasePath()));
    }
    // A failed listen ends the program with 1 before the event loop starts.
    if (!simulator.listen(host, static_cast<quint16>(parser.value(port).toUInt())))
        return 1;
    return app.exec();
}
