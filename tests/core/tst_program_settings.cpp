#include "ProgramSettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "ScratchFilesystem.h"
#include "TestRegistry.h"

namespace {
bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

// The program folder's two settings files, read into one object.
class ProgramSettingsTest : public QObject {
    Q_OBJECT

private slots:
    void values_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArray>("velkarn");
        QTest::addColumn<QString>("configPath");
        QTest::addColumn<QString>("deployPath");
        QTest::addColumn<int>("lockWait");
        QTest::addColumn<bool>("utf16");
        QTest::newRow("no files") << QByteArray() << QByteArray() << "/script.txt"
                                  << "/log.txt" << 7 << false;
        QTest::newRow("own keys") << QByteArray("config_path=/in/s.txt\ndeploy_path=out.txt\nlock_wait_ms=300\n")
                                  << QByteArray() << "/in/s.txt"
                                  << "out.txt" << 300 << false;
        QTest::newRow("utf-16 line files")
            << QByteArray() << QByteArray("[Ruxa]\nDefaultOEMCodePage=65535\n") << "/script.txt"
            << "/log.txt" << 7 << true;
        QTest::newRow("another code page")
            << QByteArray() << QByteArray("[Ruxa]\nDefaultOEMCodePage=1252\n") << "/script.txt"
            << "/log.txt" << 7 << false;
    }
    void values() {
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, velkarn);
        QTemporaryDir dir;
        if (!ini.isEmpty())
            QVERIFY(write(dir.filePath("tessaline.ini"), ini));
        if (!velkarn.isEmpty())
            QVERIFY(write(dir.filePath("VELKARN.ini"), velkarn));
        const ProgramSettings& settings = ProgramSettings::of(dir.path());
        QTEST(settings.configPath(), "configPath");
        QTEST(settings.deployPath(), "deployPath");
        QTEST(settings.value("lock_wait_ms", 7).toInt(), "lockWait");
        QTEST(settings.utf16LineFiles(), "utf16");
    }

    // A settings file that is no regular file of a bounded size is refused at once,
    // named; the defaults serve, and the other file is still read.
    void filesThatAreNoSettings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("tessaline.ini a named pipe") << "tessaline.ini"
                                                    << "fifo"
                                                    << "tessaline.ini is a named pipe, not a regular file";
        QTest::newRow("tessaline.ini a device node") << "tessaline.ini"
                                                     << "device"
                                                     << "tessaline.ini is a device node, not a regular file";
        QTest::newRow("VELKARN.ini a named pipe") << "VELKARN.ini"
                                                  << "fifo"
                                                  << "VELKARN.ini is a named pipe, not a regular file";
        QTest::newRow("VELKARN.ini a folder") << "VELKARN.ini"
                                              << "folder"
                                              << "VELKARN.ini is a folder, not a regular file";
        QTest::newRow("tessaline.ini too large") << "tessaline.ini"
                                                 << "large"
                                                 << "tessaline.ini is larger than";
    }
    void filesThatAreNoSettings() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(write(dir.filePath(name == "VELKARN.ini" ? "tessaline.ini" : "VELKARN.ini"),
                      name == "VELKARN.ini" ? "lock_wait_ms=300\n" : "[Ruxa]\nDefaultOEMCodePage=65535\n"));
        if (kind == "large") {
            // Sparse: over the limit without the disk holding it.
            QFile large(path);
            QVERIFY(large.open(QIODevice::ReadWrite) && large.resize(64LL * 1024 * 1024));
        } else {
            const QString made = support::makeNode(kind, path);
            if (!made.isEmpty())
                QSKIP(qPrintable(made));
        }
        QElapsedTimer clock;
        clock.start();
        const ProgramSettings settings = ProgramSettings::read(dir.path());
        QVERIFY2(clock.elapsed() < 2000, "refused at once");
        QCOMPARE(settings.problems().size(), 1);
        QVERIFY2(settings.problems().first().contains(problem), qPrintable(settings.problems().first()));
        if (name == "VELKARN.ini") {
            QCOMPARE(settings.value("lock_wait_ms").toInt(), 300);
            QVERIFY(!settings.utf16LineFiles());
        } else {
            QCOMPARE(settings.configPath(), QString("/script.txt"));
            QVERIFY(settings.utf16LineFiles());
        }
    }

    // Every part of a run sees the same settings, even when the file changes meanwhile.
    void readOncePerFolder() {
        QTemporaryDir dir;
        QVERIFY(write(dir.filePath("tessaline.ini"), "lock_wait_ms=300\n"));
        QCOMPARE(ProgramSettings::of(dir.path()).value("lock_wait_ms").toInt(), 300);
        QVERIFY(write(dir.filePath("tessaline.ini"), "lock_wait_ms=900\n"));
        QCOMPARE(ProgramSettings::of(dir.path() + "/.").value("lock_wait_ms").toInt(), 300);
    }
};

TS_TEST(ProgramSettingsTest)
#include "tst_program_settings.moc"
