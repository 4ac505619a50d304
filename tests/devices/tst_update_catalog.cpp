#include "DownloadManager.h"
#include "UpdateDeviceLogic.h"
#include "VersionCatalogDto.h"

#include <QDateTime>
#include <QtTest>

#include "TestRegistry.h"

// Reading the maker's update catalogue, and the checks on what it names.
class UpdateCatalogTest : public QObject {
    Q_OBJECT

private slots:
    void catalogue_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("lastversion");
        // "key: name, revision, filepath, drivers" of each version, in key order.
        QTest::addColumn<QStringList>("versions");

        QTest::newRow("one version") << QByteArray(R"({"lastversion": "3.2.15", "versions": [
            {"version": "3.2", "name": "Sorbenne", "major": 3, "minor": 2, "revision": 15,
             "filepath": "/a.apk", "drivers": []}]})")
                                     << "3.2.15" << QStringList{"3.2.15: Sorbenne, 15, /a.apk, 0"};
        QTest::newRow("revision as a string") << QByteArray(R"({"lastversion": "3.2.7",
            "versions": [{"version": "3.2", "name": "S", "revision": "7"}]})")
                                              << "3.2.7" << QStringList{"3.2.7: S, 7, , 0"};
        QTest::newRow("revision not a number") << QByteArray(R"({"versions": [{"version": "3.2", "revision": "7a"}]})")
                                               << "" << QStringList{"3.2.0: , 0, , 0"};
        QTest::newRow("numbers as text, rounded") << QByteArray(R"({"lastversion": 3.20,
            "versions": [{"version": 3.20, "name": true, "revision": 6.6, "filepath": null}]})")
                                                  << "3.2" << QStringList{"3.2.7: true, 7, , 0"};
        QTest::newRow("arrays and objects read as empty")
            << QByteArray(R"({"lastversion": ["3"], "versions": [{"version": {}, "name": [1], "revision": false}]})")
            << "" << QStringList{".0: , 0, , 0"};
        QTest::newRow("same key twice keeps the later") << QByteArray(R"({"lastversion": "3.2.15", "versions": [
                {"version": "3.2", "revision": 15, "name": "first"},
                {"version": "3.2", "revision": "15", "name": "second"}]})")
                                                        << "3.2.15" << QStringList{"3.2.15: second, 15, , 0"};
        QTest::newRow("keys ordered as texts")
            << QByteArray(R"({"versions": [{"version": "3.10", "revision": 1}, {"version": "3.9", "revision": 1}]})")
            << "" << QStringList{"3.10.1: , 1, , 0", "3.9.1: , 1, , 0"};
        QTest::newRow("an element that is not an object")
            << QByteArray(R"({"versions": [5]})") << "" << QStringList{".0: , 0, , 0"};
        QTest::newRow("versions not an array")
            << QByteArray(R"({"lastversion": "1.0.1", "versions": {"a": 1}})") << "1.0.1" << QStringList{};
        QTest::newRow("not JSON: up to date") << QByteArray("<html>gateway</html>") << "" << QStringList{};
        QTest::newRow("an array document") << QByteArray(R"([{"lastversion": "1.0.1"}])") << "" << QStringList{};
        QTest::newRow("empty lastversion")
            << QByteArray(R"({"lastversion": "", "versions": []})") << "" << QStringList{};
    }
    void catalogue() {
        QFETCH(QByteArray, json);
        QFETCH(QString, lastversion);
        QFETCH(QStringList, versions);
        const VersionCatalogDto catalog(json);
        QCOMPARE(catalog.lastversion, lastversion);
        QStringList read;
        for (auto it = catalog.versions.cbegin(); it != catalog.versions.cend(); ++it)
            read << QString("%1: %2, %3, %4, %5")
                        .arg(it.key(), it->name)
                        .arg(it->revision)
                        .arg(it->filepath)
                        .arg(it->drivers.size());
        QCOMPARE(read, versions);
    }

    void driversAndExtras() {
        const VersionCatalogDto catalog(R"({"versions": [{"version": "1", "revision": 2, "major": "4", "minor": 5.4,
            "drivers": [{"name": "scan", "filepath": "/scan.so", "extras": [{"name": "cfg", "filepath": "/scan.cfg"},
                                                                           7]},
                        {"name": "nfc", "filepath": "/nfc.so", "extras": "none"}]}]})");
        const VersionDto version = catalog.versions.value("1.2");
        QCOMPARE(version.major, 4);
        QCOMPARE(version.minor, 5);
        QCOMPARE(version.drivers.size(), 2);
        QCOMPARE(version.drivers[0].name, QString("scan"));
        QCOMPARE(version.drivers[0].filepath, QString("/scan.so"));
        QCOMPARE(version.drivers[0].extras.size(), 2);
        QCOMPARE(version.drivers[0].extras[0].filepath, QString("/scan.cfg"));
        QCOMPARE(version.drivers[0].extras[1].filepath, QString());
        QCOMPARE(version.drivers[1].extras.size(), 0);
    }

    void plainVersion_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("plain");
        QTest::newRow("key") << "3.2.15" << true;
        QTest::newRow("letters, dash, underscore") << "3.2.15-rc_1b" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot dot") << "3..2" << false;
        QTest::newRow("parent") << "../../etc" << false;
        QTest::newRow("slash") << "3.2/15" << false;
        QTest::newRow("blank") << "3.2 15" << false;
        QTest::newRow("shell") << "3.2;reboot" << false;
        QTest::newRow("quote") << "3'2" << false;
        QTest::newRow("leading dash") << "-rf" << false;
        QTest::newRow("a dot alone") << "." << false;
        QTest::newRow("not ASCII") << QString::fromUtf8("3.2.\xc3\xa9") << false;
        QTest::newRow("line break") << "3.2.15\n" << false;
    }
    void plainVersion() {
        QFETCH(QString, version);
        QFETCH(bool, plain);
        QCOMPARE(UpdateDeviceLogic::isPlainVersion(version), plain);
    }

    void lastUpdateNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("interactive");
        QTest::addColumn<qint32>("number");
        const qint32 known =
            static_cast<qint32>(QDateTime(QDate(2021, 3, 4), QTime(10, 11, 12), Qt::LocalTime).toSecsSinceEpoch());
        QTest::newRow("known time") << "2021-03-04 10:11:12" << false << known;
        QTest::newRow("interactive") << "2021-03-04 10:11:12" << true << qint32(0);
        QTest::newRow("unknown") << "" << false << qint32(0);
        QTest::newRow("no such day") << "2021-02-30 10:00:00" << false << qint32(-1);
        QTest::newRow("other pattern") << "04/03/2021 10:11" << false << qint32(-1);
        QTest::newRow("trailing text") << "2021-03-04 10:11:12 UTC" << false << qint32(-1);
    }
    void lastUpdateNumber() {
        QFETCH(QString, text);
        QFETCH(bool, interactive);
        QFETCH(qint32, number);
        QCOMPARE(UpdateDeviceLogic::lastUpdateNumber(text, interactive), number);
    }

    void belowRoot_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("below");
        QTest::newRow("file below the root") << "https://files.test:8443/root/v/app.apk" << true;
        QTest::newRow("the root's host in capitals") << "https://FILES.test:8443/root/app.apk" << true;
        QTest::newRow("another host") << "https://other.test:8443/root/app.apk" << false;
        QTest::newRow("another port") << "https://files.test:9443/root/app.apk" << false;
        QTest::newRow("plain HTTP") << "http://files.test:8443/root/app.apk" << false;
        QTest::newRow("a sibling folder") << "https://files.test:8443/rootkit/app.apk" << false;
        QTest::newRow("parent segment") << "https://files.test:8443/root/../etc/passwd" << false;
        QTest::newRow("encoded parent segment") << "https://files.test:8443/root/%2e%2e/x" << false;
        QTest::newRow("encoded slash") << "https://files.test:8443/root%2Fapp.apk" << false;
        QTest::newRow("a user part moves the host") << "https://files.test:8443@evil.test/root/x" << false;
        QTest::newRow("a relative URL") << "/root/app.apk" << false;
    }
    void belowRoot() {
        QFETCH(QString, url);
        QFETCH(bool, below);
        QCOMPARE(DownloadManager::isBelowRoot(QUrl(url, QUrl::TolerantMode), QUrl("https://files.test:8443/root")),
                 below);
    }
};

TS_TEST(UpdateCatalogTest)
#include "tst_update_catalog.moc"
