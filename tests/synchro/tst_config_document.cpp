/*
 * Builds ConfigDto from a table of JSON documents and checks every accessor against the row's
 * expected values, so each row records how a missing, mistyped or malformed member is read. The
 * read method passes the row's bytes and a fixed read time to the constructor. It then compares
 * the broker URL, login and password, the client id, the comma-joined site ids, the validity and
 * the web service URL. A last test contrasts a default-built ConfigDto with one read from empty
 * text.
 */
#include "ConfigDto.h"

#include <QtTest>

#include "TestRegistry.h"

namespace {
// Fixed read time: each expected validity is this instant plus the row's milliseconds, so an
// absent validity (0 ms) still gives kReadAt itself and not a null time.
const QDateTime kReadAt(QDate(2024, 3, 1), QTime(10, 0));

// Joins the idSite of each listed site with commas, in list order; no sites gives the empty
// string, which the rows expect for an absent or unusable sites member.
QString sites(const ClientConfigDto& client) {
    QStringList numbers;
    for (const SiteDto& site : client.listSites())
        numbers << QString::number(site.idSite());
    return numbers.join(',');
}
} // namespace

class ConfigDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void read_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("brokerUrl");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("client");
        QTest::addColumn<QString>("sites");
        QTest::addColumn<qint64>("validityMs");
        QTest::addColumn<QString>("webService");

        // All members present and well typed: ids arrive as decimal strings, so "42" reads as 42
        // and the two sites give "7,9"; 3600000 ms puts the validity one hour after kReadAt.
        QTest::newRow("complete")
            << QByteArray(
                   "{\"webService\":{\"url\":\"https://ws\"},\"MQTT\":{\"url\":\"ssl://broker:8883\",\"login\":\"L\","
                   R"("password":"P"},"client":{"idClient":"42","sites":[{"idSite":"7"},{"idSite":"9"}]},)"
                   R"("validity":3600000})")
            << "ssl://broker:8883"
            << "L" << QByteArray("P") << 42 << "7,9" << qint64(3600000) << "https://ws";
        // This row and the next three show the client id is read only from a string: a JSON number
        // gives 0, as do non-decimal text and 2147483648 (one past the largest int), while "-5" is
        // kept as -5.
        QTest::newRow("client as JSON number") << QByteArray(R"({"client":{"idClient":42}})") << ""
                                               << "" << QByteArray() << 0 << "" << qint64(0) << "";
        QTest::newRow("client not decimal") << QByteArray(R"({"client":{"idClient":"4a2","sites":[]}})") << ""
                                            << "" << QByteArray() << 0 << "" << qint64(0) << "";
        QTest::newRow("client out of range") << QByteArray(R"({"client":{"idClient":"2147483648"}})") << ""
                                             << "" << QByteArray() << 0 << "" << qint64(0) << "";
        QTest::newRow("negative client") << QByteArray(R"({"client":{"idClient":"-5"}})") << ""
                                         << "" << QByteArray() << -5 << "" << qint64(0) << "";
        // Each array element yields one site, usable or not: the bare string "7" is no object and
        // the numeric idSite 9 is no string, so both read as 0 and only "3" reads as 3, giving
        // "0,0,3".
        QTest::newRow("site elements not objects, site as number")
            << QByteArray(R"({"client":{"idClient":"1","sites":["7",{"idSite":9},{"idSite":"3"}]}})") << ""
            << "" << QByteArray() << 1 << "0,0,3" << qint64(0) << "";
        QTest::newRow("sites not an array") << QByteArray(R"({"client":{"idClient":"1","sites":{"idSite":"7"}}})") << ""
                                            << "" << QByteArray() << 1 << "" << qint64(0) << "";
        // A mistyped MQTT member leaves only the broker fields empty; the client beside it is
        // still read.
        QTest::newRow("MQTT as string, client still read")
            << QByteArray("{\"MQTT\":\"ssl://broker\",\"client\":{\"idClient\":\"3\"}}") << ""
            << "" << QByteArray() << 3 << "" << qint64(0) << "";
        QTest::newRow("mistyped broker members")
            << QByteArray(R"({"MQTT":{"url":5,"login":null,"password":["x"]}})") << ""
            << "" << QByteArray() << 0 << "" << qint64(0) << "";
        // A numeric string is accepted ("60000" gives one minute after kReadAt); non-numeric text
        // and an object both count as 0.
        QTest::newRow("validity as string") << QByteArray(R"({"validity":"60000"})") << ""
                                            << "" << QByteArray() << 0 << "" << qint64(60000) << "";
        QTest::newRow("validity as non-number string") << QByteArray(R"({"validity":"1h"})") << ""
                                                       << "" << QByteArray() << 0 << "" << qint64(0) << "";
        QTest::newRow("validity as object") << QByteArray(R"({"validity":{"ms":1}})") << ""
                                            << "" << QByteArray() << 0 << "" << qint64(0) << "";
        // 2592000000 ms is 30 days, above 2147483647, the largest 32-bit int (about 24.8 days);
        // the qint64 expectation shows the value is added without wrapping.
        QTest::newRow("validity beyond 24.8 days does not wrap")
            << QByteArray(R"({"validity":2592000000})") << ""
            << "" << QByteArray() << 0 << "" << qint64(2592000000LL) << "";
        QTest::newRow("negative validity") << QByteArray(R"({"validity":-1000})") << ""
                                           << "" << QByteArray() << 0 << "" << qint64(-1000) << "";
        QTest::newRow("extra members ignored") << QByteArray(R"({"other":1,"client":{"idClient":"8"}})") << ""
                                               << "" << QByteArray() << 8 << "" << qint64(0) << "";
        // Text that is not JSON, a top-level array and empty bytes all give defaults throughout,
        // with the validity still at kReadAt.
        QTest::newRow("not JSON") << QByteArray("[MQTT]\nurl=x\n") << ""
                                  << "" << QByteArray() << 0 << "" << qint64(0) << "";
        QTest::newRow("top-level array") << QByteArray(R"([{"client":{"idClient":"8"}}])") << ""
                                         << "" << QByteArray() << 0 << "" << qint64(0) << "";
        QTest::newRow("empty text") << QByteArray() << ""
                                    << "" << QByteArray() << 0 << "" << qint64(0) << "";
    }
    void read() {
        QFETCH(QByteArray, json);
        QFETCH(QString, brokerUrl);
        QFETCH(QString, login);
        QFETCH(QByteArray, password);
        QFETCH(int, client);
        QFETCH(QString, sites);
        QFETCH(qint64, validityMs);
        QFETCH(QString, webService);
        const ConfigDto config(json, kReadAt);
        QCOMPARE(config.mqttConfig().url(), brokerUrl);
        QCOMPARE(config.mqttConfig().login(), login);
        QCOMPARE(config.mqttConfig().password(), password);
        QCOMPARE(config.clientConfig().idClient(), client);
        // Qualified with :: because the fetched column variable named sites hides the helper of
        // the same name.
        QCOMPARE(::sites(config.clientConfig()), sites);
        QCOMPARE(config.validity(), kReadAt.addMSecs(validityMs));
        QCOMPARE(config.webServiceConfig().url(), webService);
    }

    // A default-built ConfigDto has a null validity and no broker or sites, whereas even empty
    // text read at kReadAt yields a non-null validity.
    void defaultConfigurationHasANullValidity() {
        const ConfigDto config;
        QVERIFY(config.validity().isNull());
        QVERIFY(config.mqttConfig().url().isEmpty());
        QVERIFY(config.clientConfig().listSites().isEmpty());
        QVERIFY(!ConfigDto(QByteArray(), kReadAt).validity().isNull());
    }
};

TS_TEST(ConfigDocumentTest)
#include "tst_config_document.moc"
