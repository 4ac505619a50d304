// SIGTERM and SIGINT as the program takes them: the handler only notes the first
// one and wakes whoever waits; the main thread acts on it once, and a later
// signal is only noted.

#include "StopSignals.h"

#include <LogInitializer.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <csignal>
#include <string>

class StopSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void theFirstSignalIsActedOnOnce() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const std::string previousLog = io::log::initializer::m_logFileName;
        io::log::initializer::m_logFileName = folder.filePath("tessaline.log").toStdString();
        auto log = [&folder] {
            QFile file(folder.filePath("tessaline.log"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };

        QVERIFY(StopSignals::install());
        QCOMPARE(StopSignals::received(), 0);
        QList<int> stops;
        StopSignals watcher([&stops](int signal) { stops << signal; });

        // A wait without an event loop (the unattended run's wait for its program folder) wakes up.
        QCOMPARE(::raise(SIGTERM), 0);
        QVERIFY(StopSignals::waitFor(10000));
        QCOMPARE(StopSignals::received(), SIGTERM);
        QTRY_COMPARE(stops, QList<int>{SIGTERM});

        QCOMPARE(::raise(SIGINT), 0);
        QTRY_VERIFY(log().contains("SIGINT received while the program ends: it goes on ending"));
        QCOMPARE(stops, QList<int>{SIGTERM});
        QCOMPARE(StopSignals::received(), SIGTERM);
        QVERIFY(log().contains("SIGTERM received: the program ends as when its window is closed"));
        io::log::initializer::m_logFileName = previousLog;
    }
};

TS_TEST(StopSignalsTest)
#include "tst_stop_signals.moc"
