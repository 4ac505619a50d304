/*
 * Exercises the extended AMR model, which reads and writes type '4' lines, through the row table
 * and a slot-by-slot loop. The golden line shows the layout. Three 16-char references and a
 * 12-char serial are followed by a 2-char port at 62 and a YYYYMMDDhhmm reading date at 64. Then
 * come two 9-wide indices with three decimals, six alarm flag digits at 94 and a 2-char reserved
 * alarm at 100. Eighteen 22-wide history slots start at 102 (102+22×(k-1)), each a 12-char date, a
 * 9-char index and one alarm digit. buildIsRepeatable checks that building twice does not change
 * the line or pile up errors.
 */
#include "ExtendedAMRQuarnModel.h"

#include "ModelHarness.h"
#include "TestRegistry.h"

using harness::line;
using harness::num;
using M = ExtendedAMRQuarnModel;

namespace {
harness::Table<M> table() {
    return {[](M& m) { return harness::toQ(m.toString()); }};
}

// What an empty model always writes.
const std::pair<int, std::wstring> EPOCH{64, L"197001010100    0.000    0.000000000"};

// Covers only slots 1, 9 and 18, the ones the historySlots loop uses.
void slot(M& m, int k, long date, double index, QF::AmrAlarms alarm) {
    switch (k) {
    case 1:
        m.setHistory1DateTime(date), m.setHistory1Index(index), m.setHistory1Alarms(alarm);
        break;
    case 9:
        m.setHistory9DateTime(date), m.setHistory9Index(index), m.setHistory9Alarms(alarm);
        break;
    case 18:
        m.setHistory18DateTime(date), m.setHistory18Index(index), m.setHistory18Alarms(alarm);
        break;
    default:
        QFAIL("slot not covered");
    }
}
} // namespace

class ExtendedAMRModelTest : public QObject {
    Q_OBJECT

private slots:
    void cases_data() {
        MODEL_COLUMNS();
        const auto t = table();
        const auto golden = line('4', {{2, L"METERREF00000001"},
                                       {18, L"MSN000000001"},
                                       {30, L"AMRREF0000000001"},
                                       {46, L"AMRSN00000000001"},
                                       {62, L" 3"},
                                       {64, L"20240301120012345.678    0.000101010R1"},
                                       {102, L"202402011200  100.0001"},
                                       {278, L"202402091200  900.5007"},
                                       {476, L"202402181200 1800.2500"}});

        // The dump shows unset port and slot indices as -1 and unset alarms as '!', while the
        // meter index starts at 0.
        QTest::newRow("empty model") << t.empty()
                                            .expectRebuilt(line('4', {EPOCH}))
                                            .expectBuild({})
                                            .expectParse({})
                                            .expectMandatory({{18, 513}, {30, 513}, {46, 513}, {62, 513}, {64, 513}})
                                            .expectFields(
                                                {"ExtendedAMRQuarnModel[meterReference:,meterSerialNumber:,",
                                                 ",amrSensorPort:-1,readingDate:0,meterIndex:0.000000,",
                                                 ",history1DateTime:0,history1Index:-1.000000,history1Alarms:!,",
                                                 ",history18Alarms:!]"});
        // Flags "101010" map in order to fraud, leak, backflow, battery, module defect and clock
        // fault. Slot 9's last digit 7 becomes its alarm, and "900.500" its index.
        QTest::newRow("golden line")
            << t.parsed(golden).expectParse({}).expectSameLine().expectBuild({}).expectMandatory({}).expectFields(
                   {"amrSensorPort:3,readingDate:" + num(harness::localSeconds(2024, 3, 1, 12, 0)) +
                        ",meterIndex:12345.678000,backflowIndex:0.000000,fraudAlarm:1,leakAlarm:0,"
                        "backflowAlarm:1,battryAlarm:0,moduleDefectAlarm:1,clockFaultAlarm:0,"
                        "reservedAlarm:R1,",
                    "history9DateTime:" + num(harness::localSeconds(2024, 2, 9, 12, 0)) +
                        ",history9Index:900.500000,history9Alarms:7,",
                    "history18Index:1800.250000,history18Alarms:0]"});
        QTest::newRow("other line type") << t.parsed(line('2', {{18, L"MSN"}}))
                                                .expectParse({{0, 515}})
                                                .expectConsole(
                                                    "ExtendedAMRQuarnModel : unvalidLineType(2 != 4), Parse failed\n")
                                                .expectFields({",meterSerialNumber:,"});
        // Letters in a flag read as false without a parse error. The garbage rows for "Y" and "x"
        // expect none either.
        QTest::newRow("flag Y is false")
            << t.parsed(line('4', {{94, L"Y"}})).expectParse({}).expectFields({"fraudAlarm:0,"});
        // "123456.78" already fills the 9-wide backflow column and is kept. 1234567.891 is cut to
        // "1234567.8", which drops the digits that do not fit rather than rounding to .9.
        QTest::newRow("backflow index and meter index cut")
            << t.parsed(line('4', {{85, L"123456.78"}}), [](M& m) { m.setMeterIndex(1234567.891); })
                   .expectFields({"backflowIndex:123456.780000,"})
                   .expectRebuilt(line('4', {{64, L"1970010101001234567.8123456.78000000"}}));
        // A slot missing only its alarm digit parses cleanly with the alarm unset. Its date and
        // index are still written, but mandatory flags the slot's start column with code 514.
        QTest::newRow("slot without its alarm digit")
            << t.parsed(line('4', {{102, L"202402011200  100.000"}}))
                   .expectParse({})
                   .expectFields({"history1Alarms:!,"})
                   .expectMandatory({{18, 513}, {30, 513}, {46, 513}, {62, 513}, {64, 513}, {102, 514}})
                   .expectRebuilt(line('4', {EPOCH, {102, L"202402011200  100.000"}}));
        // Port 123 is written as "12" with no build error. The 13-char serial and the 3-char
        // reserved alarm are rejected and left blank.
        QTest::newRow("texts too long and a three-digit port") << t.empty([](M& m) {
                                                                       m.setMeterSerialNumber(L"1234567890123");
                                                                       m.setReservedAlarm(L"ABC");
                                                                       m.setAmrSensorPort(123);
                                                                   })
                                                                      .expectBuild({{18, 258}, {100, 258}})
                                                                      .expectRebuilt(line('4', {{62, L"12"}, EPOCH}));
        // Only the date is dropped, and the indices and flags are still written from column 76.
        QTest::newRow("negative reading date") << t.empty([](M& m) { m.setReadingDate(-60); })
                                                      .expectBuild({{64, 277}})
                                                      .expectRebuilt(line('4', {{76, L"    0.000    0.000000000"}}));
        // Meter index -1 leaves its column blank, while backflow -2.5 is written as "   -2.500".
        // Mandatory still flags both index columns, 76 and 85.
        QTest::newRow("negative meter index")
            << t.empty([](M& m) {
                    m.setMeterIndex(-1.0);
                    m.setBackflowIndex(-2.5);
                })
                   .expectRebuilt(line('4', {{64, L"197001010100            -2.500000000"}}))
                   .expectMandatory({{18, 513}, {30, 513}, {46, 513}, {62, 513}, {64, 513}, {76, 513}, {85, 513}});
        // Leak and clock fault are the second and sixth flag digits, so "000000" becomes "010001".
        QTest::newRow("flag setters") << t.empty([](M& m) {
                                              m.setLeakAlarm(true);
                                              m.setClockFaultAlarm(true);
                                          }).expectRebuilt(line('4', {{64, L"197001010100    0.000    0.000010001"}}));

        // Each entry places text in a blank '4' line and expects those parse errors. Bad meter and
        // backflow indices give code 4, but a bad slot index gives code 1. Bad slot dates give 26
        // and bad alarm digits give 23.
        harness::addGarbageRows(t, L'4',
                                {{62, L"x1", {{62, 1}}},
                                 {64, L"20240301", {{64, 26}}},
                                 {64, L"204001011200", {{64, 26}}},
                                 {76, L"abc", {{76, 4}}},
                                 {85, L"abc", {{85, 4}}},
                                 {94, L"Y", {}},
                                 {99, L"x", {}},
                                 {102, L"2024", {{102, 26}}},
                                 {114, L"abc", {{114, 1}}},
                                 {123, L"8", {{123, 23}}},
                                 {278, L"x", {{278, 26}}},
                                 {290, L"abc", {{290, 1}}},
                                 {299, L"A", {{299, 23}}},
                                 {476, L"202413011200", {{476, 26}}},
                                 {488, L"z", {{488, 1}}},
                                 {497, L"9", {{497, 23}}}});
    }
    MODEL_CASES(cases)

    // Slot arithmetic and rules at the first, a middle and the last slot.
    void historySlots_data() {
        MODEL_COLUMNS();
        const auto t = table();
        const long date = harness::localSeconds(2024, 2, 9, 12, 0);
        // Runs the same rules at the first, a middle and the last slot, with d its start column,
        // so slot arithmetic errors show at both ends.
        for (int k : {1, 9, 18}) {
            const int d = M::historyColumn(k);
            const QByteArray n = QByteArray::number(k);
            const QString label = "history" + QString::number(k);
            QTest::newRow("slot " + n + " read from its columns")
                << t.parsed(line('4', {{d, L"202402091200   42.5003"}}))
                       .expectParse({})
                       .expectFields({"," + label + "DateTime:" + num(date) + "," + label + "Index:42.500000," + label +
                                      "Alarms:3"})
                       .expectMandatory({{18, 513}, {30, 513}, {46, 513}, {62, 513}, {64, 513}})
                       .expectRebuilt(line('4', {EPOCH, {d, L"202402091200   42.5003"}}));
            // An index of 0.0 counts as set and is written as "    0.000", with alarm digit 5 at
            // d+21.
            QTest::newRow("slot " + n + " written from setters")
                << t.empty([=](M& m) { slot(m, k, date, 0.0, QF::AmrAlarms::Alarm5); })
                       .expectRebuilt(line('4', {EPOCH, {d, L"202402091200    0.0005"}}))
                       .expectBuild({});
            // Index -1 suppresses the whole slot, date included, and mandatory flags the slot with
            // code 514.
            QTest::newRow("slot " + n + " index -1 is not written")
                << t.empty([=](M& m) { slot(m, k, date, -1.0, QF::AmrAlarms::Alarm5); })
                       .expectRebuilt(line('4', {EPOCH}))
                       .expectBuild({})
                       .expectMandatory({{18, 513}, {30, 513}, {46, 513}, {62, 513}, {64, 513}, {d, 514}});
            // '9' is no known alarm, so building reports d+21 with code 281. The slot's date and
            // index are still written.
            QTest::newRow("slot " + n + " alarm digit out of range")
                << t.empty([=](M& m) { slot(m, k, date, 1.0, static_cast<QF::AmrAlarms>('9')); })
                       .expectRebuilt(line('4', {EPOCH, {d, L"202402091200    1.000"}}))
                       .expectBuild({{d + 21, 281}});
            // A negative slot date drops the whole slot, like index -1.
            QTest::newRow("slot " + n + " negative date")
                << t.empty([=](M& m) { slot(m, k, -5, 1.0, QF::AmrAlarms::Alarm1); })
                       .expectRebuilt(line('4', {EPOCH}))
                       .expectMandatory({{18, 513}, {30, 513}, {46, 513}, {62, 513}, {64, 513}, {d, 514}});
        }
    }
    MODEL_CASES(historySlots)

    void buildIsRepeatable() {
        M model(line('4', {{18, L"1234"}}));
        model.setReservedAlarm(L"TOO");
        // Building a second time yields the same line. The one "(100,258)" entry shows that build
        // errors are reset on each build rather than appended.
        const auto first = model.toQuarnLine();
        QVERIFY(model.toQuarnLine() == first);
        QCOMPARE(harness::describe(model.getBuildErrors()), QString("(100,258)"));
        const QString mandatory = harness::describe(model.getMandatoryErrors());
        QCOMPARE(harness::describe(model.getMandatoryErrors()), mandatory);
    }
};

TS_TEST(ExtendedAMRModelTest)
#include "tst_models_extendedamr.moc"
