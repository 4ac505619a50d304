/*
 * Table-driven checks of the meter change model for type 3 lines. Each row starts from an empty
 * model or a parsed line, may apply setters, and states what toString must contain. It also states
 * the parse, build and mandatory errors as (column, code) pairs and the line toQuarnLine must
 * produce. The rows fix the layout: old serial in 12 columns from 2, new serial in 12 from 14,
 * wheels in 2 from 26, index right-aligned in 10 from 28, and installation date as YYYYMMDD from
 * 38.
 */
#include "MeterChangeQuarnModel.h"

#include "ModelHarness.h"
#include "TestRegistry.h"

using harness::line;
using harness::num;

namespace {
// The table turns a model into its toString text, and each row's expectFields fragments are
// checked against that text.
harness::Table<MeterChangeQuarnModel> table() {
    return {[](MeterChangeQuarnModel& m) { return harness::toQ(m.toString()); }};
}
} // namespace

class MeterChangeModelTest : public QObject {
    Q_OBJECT

private slots:
    void cases_data() {
        MODEL_COLUMNS();
        const auto t = table();
        // Seconds for 2024-03-15 in local time, the value a "20240315" date column parses to and
        // the value that writes back as that text.
        const long installed = harness::localSeconds(2024, 3, 15);

        // With nothing set, the rebuilt line still holds index 0, right-aligned so its "0" lands
        // at column 37, and date 0, written as 19700101. All five data columns are still reported
        // missing with code 513.
        QTest::newRow("empty model") << t.empty()
                                            .expectFields({"MeterChangeQuarnModel[oldMeterSerialNumber:,"
                                                           "newMeterSerialNumber:,newMeterWheelsNumber:-1,"
                                                           "newMeterIndex:0,newMeterInstallationDate:0]"})
                                            .expectParse({})
                                            .expectRebuilt(line('3', {{37, L"0"}, {38, L"19700101"}}))
                                            .expectBuild({})
                                            .expectMandatory({{2, 513}, {14, 513}, {26, 513}, {28, 513}, {38, 513}});

        // Wheels 5 is written as " 5" in its two columns, and index 1234567 is written as "
        // 1234567" in its ten.
        const auto golden = line(
            '3', {{2, L"OLD123456789"}, {14, L"NEW987654321"}, {26, L" 5"}, {28, L"   1234567"}, {38, L"20240315"}});
        QTest::newRow("golden line") << t.parsed(golden)
                                            .expectFields({"oldMeterSerialNumber:OLD123456789,",
                                                           "newMeterSerialNumber:NEW987654321,",
                                                           "newMeterWheelsNumber:5,", "newMeterIndex:1234567,",
                                                           "newMeterInstallationDate:" + num(installed) + "]"})
                                            .expectParse({})
                                            .expectSameLine()
                                            .expectBuild({})
                                            .expectMandatory({});

        // Wheels 3 is parsed, but the rebuilt line leaves the wheels columns blank, while 5 and 6
        // in other rows are written back.
        QTest::newRow("three wheels are not written back")
            << t.parsed(line('3', {{26, L"3"}, {38, L"20240315"}}))
                   .expectFields({"newMeterWheelsNumber:3,"})
                   .expectRebuilt(line('3', {{37, L"0"}, {38, L"20240315"}}));
        // A failed index reads as 0 with parse code 1 at column 28. Column 28 then drops out of
        // the mandatory list, while the other four stay.
        QTest::newRow("letters in the index") << t.parsed(line('3', {{28, L"abcdefghij"}}))
                                                     .expectParse({{28, 1}})
                                                     .expectFields({"newMeterIndex:0,"})
                                                     .expectRebuilt(line('3', {{37, L"0"}, {38, L"19700101"}}))
                                                     .expectMandatory({{2, 513}, {14, 513}, {26, 513}, {38, 513}});
        // A blank date column gives no parse error, yet the mandatory check still reports it with
        // 513.
        QTest::newRow("blank date is no error but mandatory")
            << t.parsed(line('3', {{2, L"A"}, {14, L"B"}, {26, L"4"}, {28, L"1"}}))
                   .expectParse({})
                   .expectMandatory({{38, 513}});
        // Thirteen characters do not fit the 12-column serial field, so building reports 258 at
        // column 14 and leaves the field blank.
        QTest::newRow("serial number too long")
            << t.empty([](MeterChangeQuarnModel& m) { m.setNewMeterSerialNumber(L"ABCDEFGHIJKLM"); })
                   .expectBuild({{14, 258}})
                   .expectRebuilt(line('3', {{37, L"0"}, {38, L"19700101"}}));
        // Although wheels and index are written (" 6" and "42", which ends at column 37), setting
        // them by setter does not clear their 513 entries. The serials and date do count as
        // present.
        QTest::newRow("setters alone leave wheels and index missing")
            << t.empty([installed](MeterChangeQuarnModel& m) {
                    m.setOldMeterSerialNumber(L"OLD");
                    m.setNewMeterSerialNumber(L"NEW");
                    m.setNewMeterWheelsNumber(6);
                    m.setNewMeterIndex(42);
                    m.setNewMeterInstallationDate(installed);
                })
                   .expectMandatory({{26, 513}, {28, 513}})
                   .expectBuild({})
                   .expectRebuilt(line('3', {{2, L"OLD"}, {14, L"NEW"}, {26, L" 6"}, {36, L"42"}, {38, L"20240315"}}));
        // 123456789012 has twelve digits and only the first ten reach the field, so the low digits
        // "12" are lost.
        QTest::newRow("index cut to its first ten characters")
            << t.empty([](MeterChangeQuarnModel& m) {
                    m.setNewMeterIndex(123456789012LL);
                }).expectRebuilt(line('3', {{28, L"1234567890"}, {38, L"19700101"}}));
        // 2147483648 is one past the largest signed 32-bit value. Building reports 277 at column
        // 38 and leaves the date blank, while index 0 is still written.
        QTest::newRow("date beyond 32 bits cannot be written")
            << t.empty([](MeterChangeQuarnModel& m) { m.setNewMeterInstallationDate(2147483648L); })
                   .expectBuild({{38, 277}})
                   .expectRebuilt(line('3', {{37, L"0"}}));
        // A negative date is refused with the same code 277, so no text is produced for times
        // before the epoch.
        QTest::newRow("negative date cannot be written")
            << t.empty([](MeterChangeQuarnModel& m) { m.setNewMeterInstallationDate(-5); })
                   .expectBuild({{38, 277}})
                   .expectRebuilt(line('3', {{37, L"0"}}));

        // A type 7 line is rejected as a whole with code 515 at column 0 and a console message
        // naming both digits, and its fields stay empty.
        QTest::newRow("extended data line given to the meter change model")
            << t.parsed(line('7', {{2, L"SERIAL"}}))
                   .expectParse({{0, 515}})
                   .expectConsole("MeterChangeQuarnModel : unvalidLineType(7 != 3), Parse failed\n")
                   .expectFields({"oldMeterSerialNumber:,"});
        // Digit 8 is not a known line type at all, so code 21 comes before the 515 that any wrong
        // type gives.
        QTest::newRow("line type 8")
            << t.parsed(line('8')).expectParse({{0, 21}, {0, 515}}).expectConsole("toLineType (8), Parse failed");

        // Each entry is a column, the text put there and the parse errors expected. The three date
        // failures share code 27: letters, 31 February, and a 2040 date beyond 32-bit seconds.
        harness::addGarbageRows(t, L'3',
                                {{26, L"x1", {{26, 1}}},
                                 {28, L"index", {{28, 1}}},
                                 {38, L"2024XX15", {{38, 27}}},
                                 {38, L"20240231", {{38, 27}}},
                                 {38, L"20400101", {{38, 27}}}});
        // A failed number parse also prints the text it could not convert.
        QTest::newRow("garbage console line")
            << t.parsed(line('3', {{26, L"x1"}})).expectConsole("toInt: x1 cannot be converted.\n");
    }
    MODEL_CASES(cases)

    void checksAreRepeatable() {
        // Asking for mandatory errors twice must give the same list. Rebuilding twice must give
        // the same line, and the build list must hold the serial error once. Building must leave
        // the parse errors untouched.
        MeterChangeQuarnModel model(line('3', {{2, L"A"}}));
        const QString first = harness::describe(model.getMandatoryErrors());
        QCOMPARE(harness::describe(model.getMandatoryErrors()), first);
        model.setNewMeterSerialNumber(L"ABCDEFGHIJKLM");
        const auto built = model.toQuarnLine();
        QVERIFY(model.toQuarnLine() == built);
        QCOMPARE(harness::describe(model.getBuildErrors()), QString("(14,258)"));
        QCOMPARE(harness::describe(model.getParseErrors()), QString());
    }
};

TS_TEST(MeterChangeModelTest)
#include "tst_models_meterchange.moc"
