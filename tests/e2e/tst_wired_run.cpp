#include "TessalineProcessor.h"

#include "CabledTestBed.h"

#include <LogInitializer.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "Patience.h"
#include "ProgramRun.h"
#include "TestRegistry.h"

#include <memory>
#include <vector>

namespace {

// The program reaches cabled handhelds on this local port, and listed ones on
// this port at their address.
constexpr quint16 kHandheldPort = 8093;

// Another run on this machine may hold a port for a moment.
using support::listenWithPatience;

// A program folder with the fake debug bridge listing two cabled handhelds
// (served behind its forwards) and an IP list naming a third at 127.0.0.2, each
// a simulated handheld application; the script lists and closes them.
class WiredWorld : public QObject, public support::CabledTestBed {
public:
    QTemporaryDir dir;
    std::unique_ptr<HandheldSimulator> listed;
    QStringList exchanges;

    QString path(const QString& name) const { return dir.filePath(name); }

    bool write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
    }

    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Empty when ready, else what is missing.
    QString build() {
        if (!dir.isValid())
            return "no temporary folder";
        const QString cabled = startCabled(dir.path(), "R58M12ABCDEF");
        if (!cabled.isEmpty())
            return cabled;
        record(handheld.get(), "R58M12ABCDEF");
        HandheldSimulator* second = addCabledHandheld("SIMB0002");
        if (!second)
            return "cannot start a simulated handheld";
        record(second, "SIMB0002");
        listed = std::make_unique<HandheldSimulator>();
        listed->setSerial("LISTED01");
        record(listed.get(), "LISTED01");
        HandheldSimulator* raw = listed.get();
        if (!listenWithPatience([raw] { return raw->listen(QHostAddress("127.0.0.2"), kHandheldPort); }))
            return "127.0.0.2:8093 is taken";
        if (!write("manual_identification.csv", "LISTED01,127.0.0.2\n") ||
            !write("script.txt", "LISTDEVICE TOFILE devices.txt\r\nCLOSEDEVICE\r\n"))
            return "cannot write the program folder";
        return QString();
    }

    static QByteArray expectedStatus() {
        return ";0001|LISTDEVICE TOFILE devices.txt\n"
               "0001|READY|No error\n"
               ";0002|CLOSEDEVICE\n"
               "0002|READY|No error\n";
    }
    static QByteArray expectedDevices() {
        return "12ABCDEF        0000000000000000\r\n"
               "SIMB0002        0000000000000000\r\n"
               "LISTED01        0000000000000000\r\n";
    }
    // Identified once each by the discovery, then closed one after the other.
    static QStringList expectedExchanges() {
        return {"R58M12ABCDEF:IDRQ", "R58M12ABCDEF:RECO", "SIMB0002:IDRQ",     "SIMB0002:RECO",
                "LISTED01:IDRQ",     "LISTED01:RECO",     "R58M12ABCDEF:IDRQ", "R58M12ABCDEF:CLOS",
                "SIMB0002:IDRQ",     "SIMB0002:CLOS",     "LISTED01:IDRQ",     "LISTED01:CLOS"};
    }

    // The exchanges as the order of the run shows them: each handheld's own
    // requests in full, and across handhelds the requests the program waits an
    // answer to. "RECO" is answered by nothing: the program sends it and goes on
    // to the next handheld, whose first request can reach its simulator (behind
    // its own forward) before it.
    static QStringList inRunOrder(const QStringList& exchanges) {
        QStringList seen;
        for (const char* serial : {"R58M12ABCDEF", "SIMB0002", "LISTED01"})
            seen << QString(serial) + " " + exchanges.filter(QRegularExpression(QString("^") + serial + ":")).join(' ');
        seen << "answered: " + exchanges.filter(QRegularExpression(":(IDRQ|CLOS)$")).join(' ');
        return seen;
    }

private:
    void record(HandheldSimulator* simulator, const QString& serial) {
        connect(simulator, &HandheldSimulator::requestReceived, this,
                [this, serial](const QByteArray& request) { exchanges << serial + ":" + request; });
    }
};

} // namespace

class WiredRunTest : public QObject {
    Q_OBJECT

private slots:
    // The script processor in this process with the program's own Logics.
    void processorListsAndClosesSimulatedHandhelds() {
        WiredWorld world;
        const QString missing = world.build();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QString previousDir = QDir::currentPath();
        const std::string previousLog = io::log::initializer::m_logFileName;
        TessalineProcessor::setProgramFolder(world.dir.path());
        {
            TessalineProcessor processor;
            QSignalSpy finished(&processor, &TessalineProcessor::finished);
            processor.setup(world.path("script.txt"), world.path("status.txt"), false);
            processor.start();
            // The simulators and the forwards are served by this thread's event loop.
            QVERIFY(finished.wait(120000));
            QVERIFY(processor.wait(10000));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        TessalineProcessor::setProgramFolder(QString());
        QDir::setCurrent(previousDir);
        io::log::initializer::m_logFileName = previousLog;

        QCOMPARE(world.read("status.txt"), WiredWorld::expectedStatus());
        QCOMPARE(world.read("devices.txt"), WiredWorld::expectedDevices());
        QTRY_COMPARE(WiredWorld::inRunOrder(world.exchanges), WiredWorld::inRunOrder(WiredWorld::expectedExchanges()));
    }

    // The real program, started from elsewhere on its own program folder.
    void programListsAndClosesSimulatedHandhelds() {
        WiredWorld world;
        const QString missing = world.build();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const QString copied = support::copyProgramInto(world.dir.path());
        QVERIFY2(copied.isEmpty(), qPrintable(copied));

        const QString run = support::runProgramIn(world.dir.path(), 120000);
        QVERIFY2(run.isEmpty(), qPrintable(run));
        QVERIFY2(world.read("logs/tessaline.log").contains("STARTED AT"), "the program did not run the script");

        QCOMPARE(world.read("status.txt"), WiredWorld::expectedStatus());
        QCOMPARE(world.read("devices.txt"), WiredWorld::expectedDevices());
        QTRY_COMPARE(WiredWorld::inRunOrder(world.exchanges), WiredWorld::inRunOrder(WiredWorld::expectedExchanges()));
    }
};

TS_TEST(WiredRunTest)
#include "tst_wired_run.moc"
