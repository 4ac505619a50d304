/*
 * Drives the AMR line model through table-driven cases. Each row starts from a default model or a
 * parsed type-'2' line and may change it through setters. It then checks the toString fields, the
 * rebuilt line, and the build, parse and mandatory error lists. Lines are given as column offsets
 * mapped to text, so the golden line fills every column and must come back unchanged. The rows pin
 * down the date rule for the previous reading block, the hexadecimal alarm words, numeric
 * formatting and width limits. Three plain slots then cover defaults, 32-bit truncation and values
 * that never reach the line.
 */
#include "AMRQuarnModel.h"

#include "ModelHarness.h"
#include "TestRegistry.h"

using harness::line;
using harness::num;

namespace {
// Every row shares this table; its one formatter turns the model's wide toString text into a
// QString so rows can match substrings of it.
harness::Table<AMRQuarnModel> table() {
    return {[](AMRQuarnModel& m) { return harness::toQ(m.toString()); }};
}

// Fills every column of a type-'2' line with well-formed text, so parsing must report no error and
// rebuilding must reproduce it character for character.
QuarnLine::quarnLine_t golden() {
    return line('2', {{2, L"20200115"},
                      {10, L"METERREF00000001"},
                      {26, L"MSN000000001"},
                      {38, L" 2"},
                      {40, L"    999999"},
                      {50, L"1.0000"},
                      {56, L"AMRREF0000000001"},
                      {72, L"AMRSN00000000001"},
                      {88, L"INTSN00000000001"},
                      {104, L"DATA-BLOCK"},
                      {232, L"  2.500000"},
                      {242, L"     99999"},
                      {252, L"20240101"},
                      {260, L"     1234.500000"},
                      {276, L"      4321"},
                      {286, L"0101"},
                      {290, L"STATUS PREV"},
                      {354, L"20240201"},
                      {362, L"     1240.250000"},
                      {378, L"      4400"},
                      {388, L"FF0F"},
                      {392, L"STATUS CUR"},
                      {456, L"1"},
                      {457, L"202402011230"},
                      {469, L" 3"}});
}
} // namespace

class AMRModelTest : public QObject {
    Q_OBJECT

private slots:
    void cases_data() {
        MODEL_COLUMNS();
        const auto t = table();
        // A default model still writes its installation date 0 as 19700101 at column 2, so every
        // expected rebuilt line below starts with this pair.
        const auto epochDate = std::make_pair(2, std::wstring(L"19700101"));

        // A default model shows -1 for numbers and empty texts, and flags sixteen columns with
        // code 513; column 10 and every column from 354 on are absent from that list.
        QTest::newRow("empty model")
            << t.empty()
                   .expectFields({"AMR[amrInstallationDate:0,amrMeterReferance:,amrMeterSerialNumber:,amrSensorPort:-1,"
                                  "amrMeterMaxIndex:-1,amrMeterUnit:-1.000000,",
                                  ",amrCurrentAmrStatus:,isExternamAMR:0]"})
                   .expectRebuilt(line('2', {epochDate}))
                   .expectBuild({})
                   .expectParse({})
                   .expectMandatory({{2, 513},
                                     {26, 513},
                                     {38, 513},
                                     {40, 513},
                                     {50, 513},
                                     {56, 513},
                                     {72, 513},
                                     {88, 513},
                                     {104, 513},
                                     {232, 513},
                                     {242, 513},
                                     {252, 513},
                                     {260, 513},
                                     {276, 513},
                                     {286, 513},
                                     {290, 513}});
        // Round-trip check: the installation date is compared with harness::localSeconds, and the
        // alarm words 0101 and FF0F are split into their separate flag fields.
        QTest::newRow("golden line")
            << t.parsed(golden()).expectParse({}).expectSameLine().expectBuild({}).expectMandatory({}).expectFields(
                   {"amrInstallationDate:" + num(harness::localSeconds(2020, 1, 15)) + ",", "amrMeterMaxIndex:999999,",
                    "amrMeterUnit:1.000000,", "amrPulseWeight:2.500000,", "amrPreviousMeterIndex:1234.500000,",
                    "amrPreviousAlarmStr:0101,amrPreviousAlarm_Fraud_PastOrCurrent:1,"
                    "amrPreviousAlarm_Leak_PastOrCurrent:0,",
                    "amrPreviousAlarm_Backflow_Current:1,amrPreviousAlarm_MeterBlocked_PastOrCurrent:0,",
                    "amrCurrentAlarmStr:FF0F,", "LamrCurrentAlarm_ModuleDefect_Current:1,",
                    "amrCurrentAlarm_OverFlow_PastOrCurrent:1,amrCurrentAmrStatus:STATUS CUR,"
                    "isExternamAMR:1]"});

        // ffff sets all sixteen bits, yet the rebuilt word is FF0F: upper case and only twelve
        // flags, since 0xFF0F has eight bits in its high byte and four in its low nibble, leaving
        // bits 4 to 7 clear.
        QTest::newRow("lower-case alarm word sets all twelve")
            << t.parsed(line('2', {{252, L"20240101"}, {286, L"ffff"}}))
                   .expectParse({})
                   .expectFields(
                       {"amrPreviousAlarm_Fraud_PastOrCurrent:1,", "amrPreviousAlarm_OverFlow_PastOrCurrent:1,"})
                   .expectRebuilt(line('2', {epochDate, {252, L"20240101"}, {286, L"FF0F"}}));
        // A word that is not hexadecimal adds no parse error entry; the failure only goes to the
        // console, the text is kept and every flag stays 0.
        QTest::newRow("alarm word that is not hexadecimal")
            << t.parsed(line('2', {{286, L"ZZZZ"}}))
                   .expectParse({})
                   .expectConsole("hexStrToInt (ZZZZ), Parse failed")
                   .expectFields({"amrPreviousAlarmStr:ZZZZ,amrPreviousAlarm_Fraud_PastOrCurrent:0,",
                                  "amrPreviousAlarm_OverFlow_PastOrCurrent:0,"});
        // Leak and meter-blocked give 0x0202, bits 1 and 9 counting from 0; the reading date is
        // set because the previous block is written only when that date is not -1.
        QTest::newRow("previous flags 2 and 10")
            << t.empty([](AMRQuarnModel& m) {
                    m.setPreviousAlarmLeakPastOrCurrent(true);
                    m.setPreviousAlarmMeterBlockedPastOrCurrent(true);
                    m.setPreviousReadingDate(harness::localSeconds(2024, 1, 1));
                }).expectRebuilt(line('2', {epochDate, {252, L"20240101"}, {286, L"0202"}}));
        // The previous reading date keeps its default -1 here, so index, alarm and status are all
        // dropped and the line holds only the installation date.
        QTest::newRow("previous block skipped when its date is -1") << t.empty([](AMRQuarnModel& m) {
                                                                            m.setPreviousMeterIndex(12.0);
                                                                            m.setPreviousAmrIndex(5);
                                                                            m.setPreviousAlarmFraudCurrent(true);
                                                                            m.setPreviousAmrStatus(L"OK");
                                                                        }).expectRebuilt(line('2', {epochDate}));
        // Date 0 is not -1, so the block is written as 19700101 with the all-clear alarm word
        // 0000, and no build error arises.
        QTest::newRow("previous block written for date 0")
            << t.empty([](AMRQuarnModel& m) { m.setPreviousReadingDate(0); })
                   .expectRebuilt(line('2', {epochDate, {252, L"19700101"}, {286, L"0000"}}))
                   .expectBuild({});
        // The current meter index 0.0 is still written, padded to 16 characters as "
        // 0.000000", and the clock-fault flag alone gives the word 2000.
        QTest::newRow("current block and its index 0.0")
            << t.empty([](AMRQuarnModel& m) {
                    m.setCurrentReadingDate(harness::localSeconds(2024, 2, 1));
                    m.setCurrentMeterIndex(0.0);
                    m.setCurrentAlarmClockFaultCurrent(true);
                })
                   .expectRebuilt(
                       line('2', {epochDate, {354, L"20240201"}, {362, L"        0.000000"}, {388, L"2000"}}));
        // A parsed pulse weight is echoed as the text it came from, so 0 stays "0" rather than
        // being reformatted to ten characters.
        QTest::newRow("pulse weight 0 goes back as its text")
            << t.parsed(line('2', {{232, L"0"}})).expectParse({}).expectRebuilt(line('2', {epochDate, {232, L"0"}}));
        // The bad text gives parse error (232,4), yet it is kept and written back as it was.
        QTest::newRow("pulse weight that is not a number goes back unchanged")
            << t.parsed(line('2', {{232, L"abc"}}))
                   .expectParse({{232, 4}})
                   .expectRebuilt(line('2', {epochDate, {232, L"abc"}}));
        // The rebuilt line carries 0.0, so the comma does not survive into the output.
        QTest::newRow("pulse weight with a comma")
            << t.parsed(line('2', {{232, L"0,0"}})).expectRebuilt(line('2', {epochDate, {232, L"0.0"}}));
        // Set through setters, meter unit is written with four decimals and pulse weight
        // right-aligned in ten characters with six decimals.
        QTest::newRow("pulse weight 2.5 and meter unit 1.5")
            << t.empty([](AMRQuarnModel& m) {
                    m.setPulseWeight(2.5);
                    m.setMeterUnit(1.5);
                }).expectRebuilt(line('2', {epochDate, {50, L"1.5000"}, {232, L"  2.500000"}}));
        // Meter unit 0.0 writes nothing at column 50, yet it still removes column 50 from the
        // mandatory list that the default -1.0 puts it on.
        QTest::newRow("meter unit 0.0 is blank and passes") << t.empty([](AMRQuarnModel& m) { m.setMeterUnit(0.0); })
                                                                   .expectRebuilt(line('2', {epochDate}))
                                                                   .expectMandatory({{2, 513},
                                                                                     {26, 513},
                                                                                     {38, 513},
                                                                                     {40, 513},
                                                                                     {56, 513},
                                                                                     {72, 513},
                                                                                     {88, 513},
                                                                                     {104, 513},
                                                                                     {232, 513},
                                                                                     {242, 513},
                                                                                     {252, 513},
                                                                                     {260, 513},
                                                                                     {276, 513},
                                                                                     {286, 513},
                                                                                     {290, 513}});
        // A character other than 1 reads as false in toString, but the original character is kept
        // for the rebuilt line.
        QTest::newRow("external flag keeps its character") << t.parsed(line('2', {{456, L"X"}}))
                                                                  .expectFields({"isExternamAMR:0]"})
                                                                  .expectRebuilt(line('2', {epochDate, {456, L"X"}}));
        // Setting the flag through the setter replaces the kept character with 1.
        QTest::newRow("external flag set") << t.parsed(line('2', {{456, L"X"}}), [](AMRQuarnModel& m) {
                                                   m.setExternamAMR(true);
                                               }).expectRebuilt(line('2', {epochDate, {456, L"1"}}));
        // The failure date at column 457 is written only together with its count at column 469, so
        // parsing the date alone rebuilds without it.
        QTest::newRow("failure date without count is not written")
            << t.parsed(line('2', {{457, L"202402011230"}})).expectParse({}).expectRebuilt(line('2', {epochDate}));
        // A negative installation date gives build error (2,277) and the column is left out, so
        // the rebuilt line holds nothing but its type.
        QTest::newRow("negative installation date") << t.empty([](AMRQuarnModel& m) { m.setInstallationDate(-10); })
                                                           .expectBuild({{2, 277}})
                                                           .expectRebuilt(line('2'));
        // Each text is one character over its slot, measured up to the next column's offset:
        // serial 26 to 38 is 12, data 104 to 232 is 128, pulse weight 232 to 242 is 10, status 290
        // to 354 is 64. Each gives code 258. The previous date is set to 0 so that the status is
        // written at all.
        QTest::newRow("texts too long") << t.empty([](AMRQuarnModel& m) {
                                                m.setMeterSerialNumber(L"1234567890123");
                                                m.setData(std::wstring(129, L'd'));
                                                m.setPreviousReadingDate(0);
                                                m.setPreviousAmrStatus(std::wstring(65, L's'));
                                                m.setPulseWeightStr(L"12345678901");
                                            }).expectBuild({{26, 258}, {104, 258}, {232, 258}, {290, 258}});
        // A sensor port of 1 is written right-aligned in two characters and removes column 38 from
        // the mandatory list.
        QTest::newRow("setters with a sensor port") << t.empty([](AMRQuarnModel& m) { m.setSensorPort(1); })
                                                           .expectRebuilt(line('2', {epochDate, {38, L" 1"}}))
                                                           .expectMandatory({{2, 513},
                                                                             {26, 513},
                                                                             {40, 513},
                                                                             {50, 513},
                                                                             {56, 513},
                                                                             {72, 513},
                                                                             {88, 513},
                                                                             {104, 513},
                                                                             {232, 513},
                                                                             {242, 513},
                                                                             {252, 513},
                                                                             {260, 513},
                                                                             {276, 513},
                                                                             {286, 513},
                                                                             {290, 513}});
        // A line of type '1' is rejected as a whole with error (0,515) and a console message, so
        // no field is filled, not even the serial number at column 26.
        QTest::newRow("meter serial line given to the AMR model")
            << t.parsed(line('1', {{26, L"MSN"}}))
                   .expectParse({{0, 515}})
                   .expectConsole("AMR : unvalidLineType(1 != 2), Parse failed\n")
                   .expectFields({"amrMeterSerialNumber:,"});

        // Each entry puts one bad text into its column of a type-'2' line and lists the parse
        // errors expected. The alarm words at 286 and 388 expect none because a bad word is only
        // reported on the console.
        harness::addGarbageRows(t, L'2',
                                {{2, L"2020x115", {{2, 27}}},
                                 {38, L"ab", {{38, 1}}},
                                 {40, L"x", {{40, 1}}},
                                 {50, L"x", {{50, 4}}},
                                 {232, L"abc", {{232, 4}}},
                                 {242, L"z", {{242, 1}}},
                                 {252, L"2024", {{252, 27}}},
                                 {260, L"abc", {{260, 4}}},
                                 {276, L"abc", {{276, 1}}},
                                 {286, L"ZZZZ", {}},
                                 {354, L"x", {{354, 27}}},
                                 {362, L"x", {{362, 4}}},
                                 {378, L"x", {{378, 1}}},
                                 {388, L"QQ", {}},
                                 {457, L"2024020112", {{457, 26}}},
                                 {469, L"x", {{469, 1}}}});
    }
    MODEL_CASES(cases)

    void readingDateGetters() {
        AMRQuarnModel model;
        // Only the previous reading date starts at -1, the value that suppresses the previous
        // block when rebuilding.
        QCOMPARE(model.getCurrentReadingDate(), 0L);
        QCOMPARE(model.getPreviousReadingDate(), -1L);
        QCOMPARE(model.getLastReadFailDate(), 0L);
    }

    void maxIndexAccessorsAre32Bit() {
        // 4294967297 is 2^32 + 1, and the getter returns 1, the low 32 bits of that value; a
        // negative value set through the setter comes back unchanged.
        AMRQuarnModel model(line('2', {{40, L"4294967297"}}));
        QCOMPARE(model.getMeterMaxIndex(), 1);
        model.setMeterMaxIndex(-7);
        QCOMPARE(model.getMeterMaxIndex(), -7);
    }

    void manufacturerValuesStayOutOfTheLine() {
        AMRQuarnModel model;
        // These raw values live only in the model: neither the line nor toString changes when they
        // are set, since both compare equal to a default model.
        model.setPreviousManufacturerRawAlarm(0xFFFFu);
        model.setCurrentManufacturerRawStatus(7u);
        QCOMPARE(model.getPreviousManufacturerRawAlarm(), 0xFFFFu);
        QCOMPARE(model.getCurrentManufacturerRawStatus(), 7u);
        QVERIFY(model.toQuarnLine() == AMRQuarnModel().toQuarnLine());
        QVERIFY(model.toString() == AMRQuarnModel().toString());
    }
};

TS_TEST(AMRModelTest)
#include "tst_models_amr.moc"
