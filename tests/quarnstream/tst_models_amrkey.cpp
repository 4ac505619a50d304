/*
 * Checks the AMR key model built from a rapidjson document and from an AMRKeyLine record. The JSON
 * rows feed one data-driven slot that parses the text, builds the model, looks for substrings of
 * its toString and compares the mandatory error list, written as "(field,code)" pairs. The rows
 * show strict typing: a value of the wrong JSON type, with a fraction or beyond 32 bits, stays at
 * -1 and keeps code 513. Separate slots check that the three keys are masked in toString with one
 * '*' per character, and how a record's -1 or empty values map to mandatory errors.
 */
#include "AMRKeyQuarnModel.h"

#include "ModelHarness.h"
#include "TestRegistry.h"

#include <rapidjson/document.h>

using harness::Pairs;

namespace {
// All ten recognised names with well-formed values; the three key strings are 32, 32 and 16
// characters long, the lengths the masking slot counts.
const char* const ALL_KEYS = R"({"serialNumber":"SN-0042","hardwareVersion":"HW2","firmwareVersion":"FW1.3",
    "wmBusAddress_MeterId":12345678,"wmBusAddress_ManufacturerId":5317,"wmBusAddress_Version":1,
    "wmBusAddress_DeviceType":7,"wmBusKey_Mode5":"00112233445566778899AABBCCDDEEFF",
    "wmBusKey_Mode7":"FFEEDDCCBBAA99887766554433221100","wmBusKeyExchangeKey":"0123456789ABCDEF"})";

// Lists code 513 for each field index from first to 9, so unsetFrom(0) fits a model with nothing
// set and unsetFrom(1) one with only the serial number; unsetFrom(8) gives (8,513) (9,513).
Pairs unsetFrom(int first) {
    Pairs pairs;
    for (int field = first; field <= 9; ++field)
        pairs.emplace_back(field, 513);
    return pairs;
}
} // namespace

class AMRKeyModelTest : public QObject {
    Q_OBJECT

private slots:
    void fromJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("mandatory");

        QTest::newRow("all ten keys") << QByteArray(ALL_KEYS)
                                      << QStringList{"SerialNumberSN-0042,HardwareVersionHW2,FirmwareVersionFW1.3,"
                                                     "WmBusAddress_MeterId12345678,WmBusAddress_ManufacturerId5317,"
                                                     "WmBusAddress_Version1,WmBusAddress_DeviceType7,"}
                                      << QString();
        // "1" is a string, so the version stays -1 and all ten fields are still reported unset.
        QTest::newRow("version given as a string")
            << QByteArray(R"({"wmBusAddress_Version":"1"})") << QStringList{",WmBusAddress_Version-1,"}
            << harness::describe(unsetFrom(0));
        // 1.5 leaves the meter id at -1 while the integer -2 is accepted, so field 5 drops out of
        // the list: a negative number still counts as set.
        QTest::newRow("meter id with a fraction")
            << QByteArray(R"({"wmBusAddress_MeterId":1.5,"wmBusAddress_Version":-2})")
            << QStringList{",WmBusAddress_MeterId-1,", ",WmBusAddress_Version-2,"}
            << "(0,513) (1,513) (2,513) (3,513) (4,513) (6,513) (7,513) (8,513) (9,513)";
        // 4294967296 is 2^32, one past the largest unsigned 32-bit value, so it is rejected like
        // the fraction.
        QTest::newRow("meter id beyond 32 bits")
            << QByteArray(R"({"wmBusAddress_MeterId":4294967296})") << QStringList{",WmBusAddress_MeterId-1,"}
            << harness::describe(unsetFrom(0));
        QTest::newRow("empty object") << QByteArray("{}")
                                      << QStringList{"AMRKeyQuarnModel[SerialNumber,HardwareVersion,FirmwareVersion,"
                                                     "WmBusAddress_MeterId-1,WmBusAddress_ManufacturerId-1,"
                                                     "WmBusAddress_Version-1,WmBusAddress_DeviceType-1,"
                                                     "WmBusKey_Mode5,WmBusKey_Mode7,WmBusKeyExchangeKey]"}
                                      << harness::describe(unsetFrom(0));
        // A top-level array gives the same result as an empty object: nothing is read and all ten
        // fields stay unset.
        QTest::newRow("not an object") << QByteArray(R"(["serialNumber","x"])") << QStringList{"SerialNumber,"}
                                       << harness::describe(unsetFrom(0));
        // Neither spelling matches serialNumber exactly, so both are ignored.
        QTest::newRow("names are case-sensitive") << QByteArray(R"({"SerialNumber":"x","serialnumber":"y"})")
                                                  << QStringList{"SerialNumber,"} << harness::describe(unsetFrom(0));
        // The serial number stops at the escaped NUL, leaving "Zé", and the euro sign is decoded
        // from UTF-8; fields 0 and 1 are set and the rest give 513.
        QTest::newRow("text up to its first NUL, UTF-8 decoded")
            << QByteArray(R"({"serialNumber":"Z\u00e9\u0000hidden","hardwareVersion":"\u20ac"})")
            << QStringList{QString::fromUtf8("SerialNumberZ\xc3\xa9,HardwareVersion\xe2\x82\xac,")}
            << harness::describe(Pairs{{2, 513}, {3, 513}, {4, 513}, {5, 513}, {6, 513}, {7, 513}, {8, 513}, {9, 513}});
        QTest::newRow("serial number only")
            << QByteArray(R"({"serialNumber":"1234"})")
            << QStringList{"AMRKeyQuarnModel[SerialNumber1234,HardwareVersion,", "WmBusAddress_MeterId-1,"}
            << harness::describe(unsetFrom(1));
    }
    // Parses the row's JSON, failing at once on a syntax error, then requires every listed
    // fragment in toString. Mandatory errors are read twice, and both reads must match. No row may
    // yield parse errors, because bad JSON values only leave fields unset.
    void fromJson() {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, fields);
        QFETCH(QString, mandatory);
        rapidjson::Document document;
        document.Parse(json.constData(), static_cast<std::size_t>(json.size()));
        QVERIFY(!document.HasParseError());
        AMRKeyQuarnModel model(document);
        const QString text = harness::toQ(model.toString());
        for (const QString& field : fields)
            QVERIFY2(text.contains(field), qPrintable(text));
        QCOMPARE(harness::describe(model.getMandatoryErrors()), mandatory);
        QCOMPARE(harness::describe(model.getMandatoryErrors()), mandatory);
        QVERIFY(model.getParseErrors().empty());
    }

    // The public key field keeps the clear text, while toString replaces each character with '*'
    // and none of the key digits may appear.
    void keysAreMasked() {
        rapidjson::Document document;
        document.Parse(ALL_KEYS);
        AMRKeyQuarnModel model(document);
        QCOMPARE(model.wmBusKey_Mode5, std::wstring(L"00112233445566778899AABBCCDDEEFF"));
        const QString text = harness::toQ(model.toString());
        QVERIFY(text.endsWith(",WmBusKey_Mode5" + QString(32, '*') + ",WmBusKey_Mode7" + QString(32, '*') +
                              ",WmBusKeyExchangeKey" + QString(16, '*') + "]"));
        QVERIFY(!text.contains("0011"));
        QVERIFY(!text.contains("FFEE"));
        QVERIFY(!text.contains("0123456789"));
    }

    void fromRecord() {
        AMRKeyLine record;
        record.leading = L'K';
        // The model takes each value from its own record member, not from rawLine: rawLine says 3
        // for the version, yet -1 and the empty Mode7 key give (5,513) (8,513). Masks follow key
        // length: ten stars for SECRETKEY5, none for the empty key, seven for SECRETX.
        record.rawLine = L"SN-7;HW;FW;1;2;3;4;SECRETKEY5;SECRETKEY7;SECRETX";
        record.serialNumber = L"SN-7";
        record.hardwareVersion = L"HW";
        record.firmwareVersion = L"FW";
        record.wmbusMeterId = 1;
        record.wmbusManufacturerId = 2;
        record.wmbusVersion = -1;
        record.wmbusDeviceType = 4;
        record.wmbusMode5Key = L"SECRETKEY5";
        record.wmbusMode7Key = L"";
        record.wmbusKeyExchangeKey = L"SECRETX";
        AMRKeyQuarnModel model(record);
        QCOMPARE(model.serialNumber, std::wstring(L"SN-7"));
        QCOMPARE(model.wmBusAddress_DeviceType, 4);
        QCOMPARE(model.wmBusKeyExchangeKey, std::wstring(L"SECRETX"));
        QCOMPARE(harness::describe(model.getMandatoryErrors()), QString("(5,513) (8,513)"));
        QVERIFY(model.getParseErrors().empty());
        const QString text = harness::toQ(model.toString());
        QVERIFY2(!text.contains("SECRET"), qPrintable(text));
        QVERIFY(text.contains(",WmBusKey_Mode5**********,WmBusKey_Mode7,WmBusKeyExchangeKey*******]"));

        // A default-constructed record leaves all ten fields unset, matching unsetFrom(0).
        AMRKeyLine empty;
        AMRKeyQuarnModel fromEmpty(empty);
        QCOMPARE(harness::describe(fromEmpty.getMandatoryErrors()), harness::describe(unsetFrom(0)));
    }
};

TS_TEST(AMRKeyModelTest)
#include "tst_models_amrkey.moc"
