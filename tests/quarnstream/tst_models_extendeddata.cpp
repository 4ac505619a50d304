/*
 * Exercises the extended-data model, which reads and writes type '7' lines. The model has no
 * toString, so dump assembles the field text the harness searches from getters, with decimals
 * through QuarnModelSupport::decimal. The lines show the layout. A 12-char serial at 2 is followed
 * by a 16-wide latitude and longitude, an 8-wide altitude and accuracy, a YYYYMMDD date at 62, a
 * 2-char score type and an 8-char score value. Rows check that unset decimals are left blank, that
 * decimals shrink to their width, that a decimal comma is accepted, and that overlong or negative
 * values are rejected.
 */
#include "ExtendedDataQuarnModel.h"

#include "ModelHarness.h"
#include "TestRegistry.h"

#include "QuarnModelSupport.h"

using harness::line;
using harness::num;

namespace {
// The model has no debug text: the harness looks for fields in this one.
QString dump(ExtendedDataQuarnModel& m) {
    // Expected fragments such as "latitude:48.856600" show this text has six decimals.
    auto d = [](double v) { return harness::toQ(QuarnModelSupport::decimal(v)); };
    return QString("serial:%1,latitude:%2,longitude:%3,altitude:%4,accuracy:%5,updateDate:%6,scoreType:%7,"
                   "scoreValue:%8")
        .arg(harness::toQ(m.getMeterSerialNumber()), d(m.getLatitude()), d(m.getLongitude()), d(m.getAltitude()),
             d(m.getAccuracy()), num(m.getUpdateDate()), harness::toQ(m.getScoreType()),
             harness::toQ(m.getScoreValue()));
}

harness::Table<ExtendedDataQuarnModel> table() {
    return {dump};
}
} // namespace

class ExtendedDataModelTest : public QObject {
    Q_OBJECT

private slots:
    void cases_data() {
        MODEL_COLUMNS();
        const auto t = table();

        // Only the serial is required, and unset decimals and dates are left blank.
        QTest::newRow("empty model")
            << t.empty().expectRebuilt(line('7')).expectBuild({}).expectParse({}).expectMandatory({{2, 513}});
        const auto golden = line('7', {{2, L"SN0001234567"},
                                       {14, L" 48.856600000000"},
                                       {30, L"-123.45600000000"},
                                       {46, L"  35.500"},
                                       {54, L"   4.250"},
                                       {62, L"20241201"},
                                       {70, L"A1"},
                                       {72, L"SCORE 99"}});
        QTest::newRow("golden line")
            << t.parsed(golden).expectParse({}).expectSameLine().expectBuild({}).expectMandatory({}).expectFields(
                   {"latitude:48.856600,", "longitude:-123.456000,", "altitude:35.500000,",
                    "updateDate:" + num(harness::localSeconds(2024, 12, 1)) + ",", "scoreType:A1,",
                    "scoreValue:SCORE 99"});
        // An explicit 0.0 is written with twelve decimals, so zero is kept apart from unset.
        QTest::newRow("latitude 0.0 set is written") << t.empty([](ExtendedDataQuarnModel& m) {
                                                             m.setLatitude(0.0);
                                                         }).expectRebuilt(line('7', {{14, L"  0.000000000000"}}));
        // Decimals lose places to fit the column. 48.8566 keeps twelve, -123.456 keeps eleven in
        // 16 chars and -12345.5 keeps one in 8. 1234.5678 becomes "1234.568", rounded in the last
        // kept place.
        QTest::newRow("decimals cut to their width")
            << t.empty([](ExtendedDataQuarnModel& m) {
                    m.setLatitude(48.8566);
                    m.setLongitude(-123.456);
                    m.setAccuracy(1234.5678);
                    m.setAltitude(-12345.5);
                })
                   .expectRebuilt(line(
                       '7',
                       {{14, L" 48.856600000000"}, {30, L"-123.45600000000"}, {46, L"-12345.5"}, {54, L"1234.568"}}))
                   .expectBuild({});
        // "12,5" is read as 12.5 and written back with a point as "  12.500", three decimals
        // right-aligned in 8.
        QTest::newRow("decimal comma") << t.parsed(line('7', {{2, L"S"}, {46, L"12,5"}}))
                                              .expectParse({})
                                              .expectFields({"altitude:12.500000,"})
                                              .expectRebuilt(line('7', {{2, L"S"}, {46, L"  12.500"}}));
        // Unreadable decimal text gives code 4 at its column and is left blank on rebuild.
        QTest::newRow("letters in the latitude")
            << t.parsed(line('7', {{14, L"north"}})).expectParse({{14, 4}}).expectRebuilt(line('7'));
        QTest::newRow("score type too long") << t.empty([](ExtendedDataQuarnModel& m) { m.setScoreType(L"ABC"); })
                                                    .expectBuild({{70, 258}})
                                                    .expectRebuilt(line('7'));
        // Both texts are rejected at build, but a serial that was set is not counted as missing.
        QTest::newRow("score value too long and serial too long") << t.empty([](ExtendedDataQuarnModel& m) {
                                                                          m.setMeterSerialNumber(L"ABCDEFGHIJKLM");
                                                                          m.setScoreValue(L"123456789");
                                                                      })
                                                                         .expectBuild({{2, 258}, {72, 258}})
                                                                         .expectMandatory({});
        // A negative update date is rejected with code 277, the same code the AMR model gives for
        // a negative reading date.
        QTest::newRow("negative update date cannot be written")
            << t.empty([](ExtendedDataQuarnModel& m) { m.setUpdateDate(-1); }).expectBuild({{62, 277}});

        // "--" and "." are not numbers, and a 7-digit date and month 13 are both rejected with
        // code 27.
        harness::addGarbageRows(t, L'7',
                                {{14, L"abc", {{14, 4}}},
                                 {30, L"x", {{30, 4}}},
                                 {46, L"--", {{46, 4}}},
                                 {54, L".", {{54, 4}}},
                                 {62, L"2024131", {{62, 27}}},
                                 {62, L"20241301", {{62, 27}}}});
    }
    MODEL_CASES(cases)
};

TS_TEST(ExtendedDataModelTest)
#include "tst_models_extendeddata.moc"
