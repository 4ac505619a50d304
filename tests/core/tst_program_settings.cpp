#include "ProgramSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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
