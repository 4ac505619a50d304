/*
 * Table-driven checks of the meter subscriber model for type 1 lines, covering parsing,
 * rebuilding, field defaults and the rules that link fields. Each row starts from an empty model
 * or a parsed line, may apply setters, and states the toString fragments, the parse, build and
 * mandatory errors as (column, code) pairs, and the rebuilt line. historySlots_data repeats the
 * slot rules for slots 1, 2 and 4 through historyColumn and a lambda over that slot's setters. The
 * two checksAreRepeatable tests check that reading the error lists has no side effect.
 */
#include "MeterSubscriberQuarnModel.h"

#include "ModelHarness.h"
#include "TestRegistry.h"

using harness::line;
using harness::num;
using M = MeterSubscriberQuarnModel;

namespace {
// Same toString adapter as the other model tables, so expectFields matches fragments of the
// model's text form.
harness::Table<M> table() {
    return {[](M& m) { return harness::toQ(m.toString()); }};
}

// A full line the model must give back unchanged. Each history slot spans 19 columns: a type
// letter, a YYYYMMDD date and a consumption right-aligned in ten, so slots start at 156, 175, 194
// and 213.
QuarnLine::quarnLine_t golden() {
    return line('1', {{2, L"  12"},
                      {6, L"SUBSCRIBER INFO"},
                      {156, L"R20230115       150"},
                      {175, L"E20230415       160"},
                      {194, L"R20230715       170"},
                      {213, L"R20231015       180"},
                      {232, L"METER INFO"},
                      {352, L"MSN000000001"},
                      {364, L" 5"},
                      {366, L"CSN000000001"},
                      {378, L" 6"},
                      {380, L"2015"},
                      {384, L"20231015"},
                      {392, L"     12345"},
                      {402, L"  100.500000"},
                      {414, L"  300.000000"},
                      {426, L"202401151030"},
                      {438, L"     12500"},
                      {448, L"1"},
                      {449, L"       155"},
                      {459, L"M"},
                      {460, L"SM"},
                      {462, L"MM"},
                      {464, L"METER MESSAGE"},
                      {494, L"202401151045"},
                      {506, L"0"},
                      {507, L"G"},
                      {508, L"USR01"}});
}

// What a model must also hold so that only the checked rule fires.
void wholeCard(M& m) {
    // Fills the four columns an empty model reports missing (6, 232, 352 and the change flag at
    // 506), so rows using it see only the rule they test.
    m.setSubscriberInformation(L"S");
    m.setMeterInformation(L"I");
    m.setMeterSerialNumber(L"N");
    m.setMeterAuthorizedChange(true);
}
} // namespace

class MeterSubscriberModelTest : public QObject {
    Q_OBJECT

private slots:
    void cases_data() {
        MODEL_COLUMNS();
        const auto t = table();
        // An empty model writes its authorised-change flag as "0", because that flag starts false,
        // as the empty row's toString shows.
        const auto changeFlag = std::make_pair(506, std::wstring(L"0"));

        // Unset fields print as markers: card order -1, installation year -2147483648, minimum
        // estimate -1.000000, and status and fluid '!'. Code 513 marks the four required columns.
        QTest::newRow("empty model")
            << t.empty()
                   .expectRebuilt(line('1', {changeFlag}))
                   .expectBuild({})
                   .expectParse({})
                   .expectMandatory({{6, 513}, {232, 513}, {352, 513}, {506, 513}})
                   .expectFields({"MeterSubscriberQuarnModel[subscriberCardOrder:-1,subscriberInformation:,"
                                  "subscriberMarkingCode:,meterHistory1ReadingType:,meterHistory1ReadingDate:0,"
                                  "meterHistory1Consumption:0,meterHistory2ReadingType:,",
                                  ",meterInstallationYear:-2147483648,", ",meterMinEstimatedConsumption:-1.000000,",
                                  ",meterReadingStatus:!,", ",meterAuthorizedChange:0,",
                                  ",meterFluidType:!,meterReadingUsierId:]"});
        // Years and dates read as local seconds at midnight, and the reading time keeps its hour
        // and minute, which is 10:30 here.
        QTest::newRow("golden line")
            << t.parsed(golden()).expectParse({}).expectSameLine().expectBuild({}).expectMandatory({}).expectFields(
                   {"subscriberCardOrder:12,",
                    "meterHistory3ReadingType:R,meterHistory3ReadingDate:" + num(harness::localSeconds(2023, 7, 15)) +
                        ",meterHistory3Consumption:170,",
                    "meterHistory4Consumption:180,meterInformation:METER INFO,",
                    "meterInstallationYear:" + num(harness::localSeconds(2015, 1, 1)) + ",",
                    "meterMinEstimatedConsumption:100.500000,",
                    "meterReadingDate:" + num(harness::localSeconds(2024, 1, 15, 10, 30)) + ",",
                    "meterReadingStatus:1,meterReadingConsumption:155,meterReadingMethod:M,",
                    "meterAuthorizedChange:0,meterFluidType:G,meterReadingUsierId:USR01]"});
        // Parsing a blank line sets the flag to true and the fluid to W, so both are written back
        // and column 506 is no longer missing. An empty model has the flag false and writes no
        // fluid.
        QTest::newRow("blank line authorises the change and reads water")
            << t.parsed(line('1'))
                   .expectParse({})
                   .expectFields({"meterAuthorizedChange:1,meterFluidType:W,"})
                   .expectRebuilt(line('1', {{506, L"1"}, {507, L"W"}}))
                   .expectMandatory({{6, 513}, {232, 513}, {352, 513}});
        // Only parsing decides the flag here: 'N' reads as false.
        QTest::newRow("change flag N") << t.parsed(line('1', {{506, L"N"}})).expectFields({"meterAuthorizedChange:0,"});
        // Calling the setter, even with false, counts as giving the flag, so 506 leaves the
        // mandatory list.
        QTest::newRow("setting the change flag makes it present")
            << t.empty([](M& m) {
                    m.setMeterAuthorizedChange(false);
                }).expectMandatory({{6, 513}, {232, 513}, {352, 513}});
        // An unknown fluid letter gives parse code 17 and stays '!', so it is not written, while
        // the blank-line flag "1" still is.
        QTest::newRow("unknown fluid") << t.parsed(line('1', {{507, L"X"}}))
                                              .expectParse({{507, 17}})
                                              .expectFields({"meterFluidType:!,"})
                                              .expectRebuilt(line('1', {{506, L"1"}}));
        // A non-numeric year gives code 1, keeps the unset marker and is not written.
        QTest::newRow("year that is not a number") << t.parsed(line('1', {{380, L"ABCD"}}))
                                                          .expectParse({{380, 1}})
                                                          .expectFields({"meterInstallationYear:-2147483648,"})
                                                          .expectRebuilt(line('1', {{506, L"1"}, {507, L"W"}}));
        // A bad wheels value at 364 is reported at column 352, the serial's column. The corrected
        // wheels value 3 is read but not written back.
        QTest::newRow("wheels") << t.parsed(line('1', {{364, L"x1"}, {378, L"3"}}))
                                       .expectParse({{352, 1}})
                                       .expectFields({"meterCorrectedWheels:3,"})
                                       .expectRebuilt(line('1', {{506, L"1"}, {507, L"W"}}));
        // Four corrected wheels are written as " 4", unlike the 3 read above.
        QTest::newRow("four corrected wheels are written")
            << t.empty([](M& m) { m.setMeterCorrectedWheels(4); }).expectRebuilt(line('1', {{378, L" 4"}, changeFlag}));
        // Method T parses without error, but building refuses it with code 275 and leaves column
        // 459 blank.
        QTest::newRow("method T is read but not written")
            << t.parsed(line('1', {{426, L"202401151030"}, {459, L"T"}}))
                   .expectParse({})
                   .expectFields({"meterReadingMethod:T,"})
                   .expectBuild({{459, 275}})
                   .expectRebuilt(line('1', {{426, L"202401151030"}, {506, L"1"}, {507, L"W"}}));
        // Without a reading date, index, status, consumption and method are all left out of the
        // line, and column 426 is flagged 514.
        QTest::newRow("new reading without its date")
            << t.empty([](M& m) {
                    wholeCard(m);
                    m.setMeterReadingIndex(10);
                    m.setMeterReadingStatus(QF::ReadStatus::Status2);
                    m.setMeterReadingConsumption(3);
                    m.setMeterReadingMethod(QF::ReadMethod::M);
                })
                   .expectRebuilt(line('1', {{6, L"S"}, {232, L"I"}, {352, L"N"}, {506, L"1"}}))
                   .expectMandatory({{426, 514}});
        // The rebuilt text is the date-time in 12 columns, index "        10" in columns 438 to
        // 447, and status "2" at 448. Consumption 3 is dropped because there is no previous
        // reading date, with no error.
        QTest::newRow("consumption needs a previous date")
            << t.empty([](M& m) {
                    wholeCard(m);
                    m.setMeterReadingDate(harness::localSeconds(2024, 1, 15, 10, 30));
                    m.setMeterReadingIndex(10);
                    m.setMeterReadingStatus(QF::ReadStatus::Status2);
                    m.setMeterReadingConsumption(3);
                    m.setMeterReadingMethod(QF::ReadMethod::A);
                })
                   .expectRebuilt(line('1', {{6, L"S"},
                                             {232, L"I"},
                                             {352, L"N"},
                                             {426, L"202401151030        102"},
                                             {459, L"A"},
                                             {506, L"1"}}))
                   .expectMandatory({});
        // With a previous index present, a new reading that lacks its consumption is flagged 514
        // at 426.
        QTest::newRow("new reading without consumption after a previous index")
            << t.empty([](M& m) {
                    wholeCard(m);
                    m.setMeterPreviousReadingDate(harness::localSeconds(2023, 10, 15));
                    m.setMeterPreviousReadingIndex(5);
                    m.setMeterReadingDate(harness::localSeconds(2024, 1, 15, 10, 30));
                    m.setMeterReadingIndex(10);
                    m.setMeterReadingStatus(QF::ReadStatus::Status2);
                    m.setMeterReadingMethod(QF::ReadMethod::A);
                }).expectMandatory({{426, 514}});
        // A previous index without its previous date is flagged at 384 and not written.
        QTest::newRow("previous index without its date")
            << t.empty([](M& m) {
                    wholeCard(m);
                    m.setMeterPreviousReadingIndex(5);
                })
                   .expectRebuilt(line('1', {{6, L"S"}, {232, L"I"}, {352, L"N"}, {506, L"1"}}))
                   .expectMandatory({{384, 514}});
        // Both bounds are written as twelve columns with six decimals, yet equal zero bounds still
        // get 514 at 402.
        QTest::newRow("estimated consumption bounds")
            << t.empty([](M& m) {
                    wholeCard(m);
                    m.setMeterMinEstimatedConsumption(0.0);
                    m.setMeterMaxEstimatedConsumption(0.0);
                })
                   .expectRebuilt(line(
                       '1', {{6, L"S"}, {232, L"I"}, {352, L"N"}, {402, L"    0.000000    0.000000"}, {506, L"1"}}))
                   .expectMandatory({{402, 514}});
        // Out-of-range enum values fail only at build time: status gives 274 and fluid gives 273.
        QTest::newRow("status out of range is not written")
            << t.empty([](M& m) {
                    m.setMeterReadingDate(harness::localSeconds(2024, 1, 15, 10, 30));
                    m.setMeterReadingStatus(static_cast<QF::ReadStatus>('9'));
                    m.setMeterFluidType(static_cast<QF::MeterFluid>('Z'));
                }).expectBuild({{448, 274}, {507, 273}});
        // Each text is one character longer than its field (12, 2 and 5 columns), so each gets 258
        // and stays blank.
        QTest::newRow("texts too long") << t.empty([](M& m) {
                                                m.setMeterSerialNumber(L"1234567890123");
                                                m.setSubscriberMarkingCode(L"ABC");
                                                m.setMeterReadingUserCode(L"USER01");
                                            })
                                               .expectBuild({{460, 258}, {352, 258}, {508, 258}})
                                               .expectRebuilt(line('1', {changeFlag}));
        // "12ab" gives no parse error but the year becomes -1, which building then refuses with
        // 277.
        QTest::newRow("year that reads as a number but not as a year")
            << t.parsed(line('1', {{380, L"12ab"}}))
                   .expectParse({})
                   .expectFields({"meterInstallationYear:-1,"})
                   .expectBuild({{380, 277}});
        // Year 0 is the epoch and is written as 1970, while the unset marker leaves the columns
        // blank.
        QTest::newRow("year unset is not written, year 0 is the epoch")
            << t.empty([](M& m) {
                    m.setMeterInstallationYear(0);
                }).expectRebuilt(line('1', {{380, L"1970"}, changeFlag}));

        // Columns 165 and 222 are consumption columns of slots 1 and 4. "20240115" at 426 is a
        // date without a time and gets 26. A flag 'N' is valid and gives no error.
        harness::addGarbageRows(t, L'1',
                                {{2, L"ab", {{2, 1}}},
                                 {157, L"2023x115", {{157, 27}}},
                                 {176, L"20231399", {{176, 27}}},
                                 {195, L"20231301", {{195, 27}}},
                                 {214, L"2023", {{214, 27}}},
                                 {165, L"x", {{165, 1}}},
                                 {222, L"x", {{222, 1}}},
                                 {364, L"x1", {{352, 1}}},
                                 {378, L"x", {{378, 1}}},
                                 {380, L"ABCD", {{380, 1}}},
                                 {380, L"2040", {{380, 27}}},
                                 {157, L"20400101", {{157, 27}}},
                                 {384, L"x", {{384, 27}}},
                                 {392, L"x", {{392, 1}}},
                                 {402, L"x", {{402, 4}}},
                                 {414, L"x", {{414, 4}}},
                                 {426, L"20240115", {{426, 26}}},
                                 {438, L"x", {{438, 1}}},
                                 {448, L"5", {{448, 18}}},
                                 {449, L"x", {{449, 1}}},
                                 {459, L"Z", {{459, 19}}},
                                 {494, L"x", {{494, 26}}},
                                 {506, L"N", {}},
                                 {507, L"X", {{507, 17}}}});
    }
    MODEL_CASES(cases)

    // Slot arithmetic and the slot rule, at the first, a middle and the last slot.
    void historySlots_data() {
        // Rows for the first, a middle and the last slot, each named after its number.
        MODEL_COLUMNS();
        const auto t = table();
        const long date = harness::localSeconds(2023, 5, 20);
        for (int k : {1, 2, 4}) {
            // Rows use historyColumn(k) as the slot's first column; type is at column, date at
            // column+1 and consumption at column+9.
            const int column = M::historyColumn(k);
            // Sets all three parts of slot k through that slot's own setters. Any k other than 1
            // or 2 goes to slot 4, so slot 3 has no rows here.
            auto slot = [k](M& m, const std::wstring& type, long d, long long c) {
                switch (k) {
                case 1:
                    m.setMeterHistory1ReadingType(type), m.setMeterHistory1ReadingDate(d),
                        m.setMeterHistory1Consumption(c);
                    break;
                case 2:
                    m.setMeterHistory2ReadingType(type), m.setMeterHistory2ReadingDate(d),
                        m.setMeterHistory2Consumption(c);
                    break;
                default:
                    m.setMeterHistory4ReadingType(type), m.setMeterHistory4ReadingDate(d),
                        m.setMeterHistory4Consumption(c);
                }
            };
            const QByteArray n = QByteArray::number(k);
            // A parsed blank line also writes the flag "1" and fluid "W", which is why they appear
            // in the rebuilt line.
            QTest::newRow("slot " + n + " read from its columns")
                << t.parsed(line('1', {{column, L"R20230520        42"}}))
                       .expectParse({})
                       .expectFields({"meterHistory" + QString::number(k) + "ReadingType:R,meterHistory" +
                                      QString::number(k) + "ReadingDate:" + num(date) + ",meterHistory" +
                                      QString::number(k) + "Consumption:42,"})
                       .expectRebuilt(line('1', {{column, L"R20230520        42"}, {506, L"1"}, {507, L"W"}}))
                       .expectMandatory({{6, 513}, {232, 513}, {352, 513}});
            // Consumption 0 is valid and is written as nine blanks and "0", and a complete slot
            // clears the mandatory list.
            QTest::newRow("slot " + n + " whole with consumption 0")
                << t.empty([=](M& m) { wholeCard(m), slot(m, L"E", date, 0); })
                       .expectRebuilt(line(
                           '1', {{6, L"S"}, {column, L"E20230520         0"}, {232, L"I"}, {352, L"N"}, {506, L"1"}}))
                       .expectMandatory({});
            // An empty type is flagged at the slot's first column, but the date and consumption
            // are still written from column+1.
            QTest::newRow("slot " + n + " without its reading type is flagged")
                << t.empty([=](M& m) { wholeCard(m), slot(m, L"", date, 7); })
                       .expectRebuilt(line(
                           '1',
                           {{6, L"S"}, {column + 1, L"20230520         7"}, {232, L"I"}, {352, L"N"}, {506, L"1"}}))
                       .expectMandatory({{column, 514}});
            // A type with date 0 makes the slot flagged and the whole slot, type included, left
            // out.
            QTest::newRow("slot " + n + " type without date is flagged and dropped")
                << t.empty([=](M& m) { wholeCard(m), slot(m, L"R", 0, 0); })
                       .expectRebuilt(line('1', {{6, L"S"}, {232, L"I"}, {352, L"N"}, {506, L"1"}}))
                       .expectMandatory({{column, 514}});
            // A consumption with no type or date is reported at the slot's first column, not at
            // the consumption's column.
            QTest::newRow("slot " + n + " consumption alone is flagged")
                << t.parsed(line('1', {{column + 9, L"         9"}}))
                       .expectMandatory({{6, 513}, {column, 514}, {232, 513}, {352, 513}});
            // Consumption -1 drops the slot and flags it, just as a missing date does.
            QTest::newRow("slot " + n + " negative consumption is not written")
                << t.empty([=](M& m) { wholeCard(m), slot(m, L"R", date, -1); })
                       .expectRebuilt(line('1', {{6, L"S"}, {232, L"I"}, {352, L"N"}, {506, L"1"}}))
                       .expectMandatory({{column, 514}});
        }
    }
    MODEL_CASES(historySlots)

    void checksAreRepeatable() {
        // The lone "R" at 156 is a slot type without a date, which produces the (156,514) entry
        // next to the three missing texts.
        M model(line('1', {{2, L"ab"}, {156, L"R"}}));
        const QString parse = harness::describe(model.getParseErrors());
        const QString first = harness::describe(model.getMandatoryErrors());
        QCOMPARE(first, QString("(6,513) (156,514) (232,513) (352,513)"));
        QCOMPARE(harness::describe(model.getMandatoryErrors()), first);
        QCOMPARE(harness::describe(model.getParseErrors()), parse);
    }
};

TS_TEST(MeterSubscriberModelTest)
#include "tst_models_metersubscriber.moc"
