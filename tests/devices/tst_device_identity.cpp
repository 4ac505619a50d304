/*
 * Checks the static DeviceIdentity helpers. findWired and findRemote return the index of the
 * record a key picks in a fixed three-record list, or -1 when none matches, and isSafeSerial tells
 * which serial strings are accepted. The rows set down the matching rules: case is ignored, and a
 * key matches either a whole serial or, at exactly eight characters, a serial's last eight. The
 * first match in list order wins, and application serials count only for findWired.
 */
#include "DeviceIdentity.h"

#include <QtTest>

#include "TestRegistry.h"

namespace {
// Only serial and appSerial are set, and these are the only fields the rows below rely on.
Record record(const QString& serial, const QString& appSerial = QString()) {
    Record value;
    value.serial = serial;
    value.appSerial = appSerial;
    return value;
}

// Records 0 and 2 end in the same 8 characters; record 1 runs under another
// serial than its application's.
QList<Record> handhelds() {
    return {record("R58M12ABCDEF"), record("SER2", "APPSERIAL9X"), record("ZZ12ABCDEF")};
}
} // namespace

class DeviceIdentityTest : public QObject {
    Q_OBJECT

private slots:
    // The columns give the index expected from findWired and from findRemote. 12abcdef is the last
    // eight of both record 0 and record 2, and 0, the earlier record, comes back. M12ABCDEF has
    // nine characters and is no whole serial, so it gives -1.
    void match_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("wired");
        QTest::addColumn<int>("remote");
        QTest::newRow("whole serial") << "R58M12ABCDEF" << 0 << 0;
        QTest::newRow("whole serial, other case") << "r58m12abcdef" << 0 << 0;
        QTest::newRow("last 8, other case, first record wins") << "12abcdef" << 0 << 0;
        QTest::newRow("whole serial of the later record") << "ZZ12ABCDEF" << 2 << 2;
        QTest::newRow("a longer key must be a whole serial") << "M12ABCDEF" << -1 << -1;
        // appserial9x names record 1 only through its appSerial, which findRemote does not use,
        // hence -1 there.
        QTest::newRow("whole application serial: wired only") << "appserial9x" << 1 << -1;
        QTest::newRow("last 8 of application serial: wired only") << "SERIAL9X" << 1 << -1;
        QTest::newRow("short serial") << "SER2" << 1 << 1;
        QTest::newRow("all devices in lower case is a key") << "all_devices" << -1 << -1;
        QTest::newRow("empty key picks nothing") << "" << -1 << -1;
    }
    void match() {
        QFETCH(QString, key);
        QFETCH(int, wired);
        QFETCH(int, remote);
        QCOMPARE(DeviceIdentity::findWired(handhelds(), key), wired);
        QCOMPARE(DeviceIdentity::findRemote(handhelds(), key), remote);
    }

    // Rows refuse blanks, tabs, line feeds, other control characters and the empty string, while a
    // dash or a semicolon is accepted.
    void safeSerial_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "R58M12ABCDEF" << true;
        QTest::newRow("emulator") << "emulator-5554" << true;
        QTest::newRow("blank") << "AB CD" << false;
        QTest::newRow("shell words") << "X;reboot" << true;
        QTest::newRow("tab") << "AB\tCD" << false;
        QTest::newRow("line feed") << "AB\nreboot" << false;
        QTest::newRow("control") << QString("AB") + QChar(0x07) << false;
        QTest::newRow("empty") << "" << false;
    }
    void safeSerial() {
        QFETCH(QString, serial);
        QFETCH(bool, safe);
        QCOMPARE(DeviceIdentity::isSafeSerial(serial), safe);
    }
};

TS_TEST(DeviceIdentityTest)
#include "tst_device_identity.moc"
