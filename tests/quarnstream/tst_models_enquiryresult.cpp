/*
 * Exercises the enquiry-result model, which reads and writes type '6' lines, with the same row
 * table as the definition test: a setup, then expected errors as (column, code) pairs, console
 * text, rebuilt line and toString fragments. The lines show the layout. A 1-char page number at
 * column 2 is followed by a 12-char serial and an 8-digit YYYYMMDD date at 15, read as local-time
 * seconds. Five 32-wide areas start at 23, 55, 87, 119 and 151, each a mode letter, a 1-char code
 * and a 30-char result.
 */
#include "EnquiryResultQuarnModel.h"

#include "ModelHarness.h"
#include "TestRegistry.h"

using harness::line;
using harness::num;
using M = EnquiryResultQuarnModel;

namespace {
harness::Table<M> table() {
    return {[](M& m) { return harness::toQ(m.toString()); }};
}
} // namespace

class EnquiryResultModelTest : public QObject {
    Q_OBJECT

private slots:
    void cases_data() {
        MODEL_COLUMNS();
        const auto t = table();
        const auto golden = line('6', {{2, L"3"},
                                       {3, L"MSN000000001"},
                                       {15, L"20241105"},
                                       {23, L"HaFirst result"},
                                       {87, L"N"},
                                       {151, L"UzLast result of thirty chars!"}});

        // A new line of this type starts from a blank one.
        QTest::newRow("blank line")
            << t.parsed(line('6'))
                   .expectParse({})
                   .expectSameLine()
                   .expectBuild({})
                   .expectMandatory({{2, 513}, {3, 513}})
                   .expectFields({"EnquiryResultQuarnModel[pageNumber:,meterSerialNumber:,lastModificationDate:0,"
                                  "area1Mode:!,area1Code:,area1Result:,area2Mode:!,area2Code:,area2Result:,"
                                  "area3Mode:!,area3Code:,area3Result:,area4Mode:!,area4Code:,area4Result:,"
                                  "area5Mode:!,area5Code:,area5Result:]"});
        // Area 3 holds only its mode, so its code and result read as empty. The blank areas 2 and
        // 4 raise no mandatory error.
        QTest::newRow("golden line")
            << t.parsed(golden).expectParse({}).expectSameLine().expectBuild({}).expectMandatory({}).expectFields(
                   {"pageNumber:3,meterSerialNumber:MSN000000001,lastModificationDate:" +
                        num(harness::localSeconds(2024, 11, 5)) + ",",
                    "area1Mode:H,area1Code:a,area1Result:First result,", "area3Mode:N,area3Code:,area3Result:,",
                    "area5Mode:U,area5Code:z,area5Result:Last result of thirty chars!]"});
        // Page number stays empty, so the line-type check runs before any field is read.
        QTest::newRow("definition line given to the result model")
            << t.parsed(line('5', {{2, L"3"}}))
                   .expectParse({{0, 515}})
                   .expectConsole("EnquiryResultQuarnModel : unvalidLineType(5 != 6), Parse failed\n")
                   .expectFields({"pageNumber:,"});
        // A negative date raises no build error and leaves the date column blank.
        QTest::newRow("date 0 or negative is not written")
            << t.parsed(line('6'), [](M& m) { m.setLastModificationDate(-86400); })
                   .expectBuild({})
                   .expectRebuilt(line('6'));
        // An unknown mode gives code 25 at the mode column and leaves the mode unset. Code and
        // result are still read, so the rebuilt line keeps "cresult" from column 24.
        QTest::newRow("unknown mode") << t.parsed(line('6', {{23, L"Xcresult"}, {55, L"R"}}))
                                             .expectParse({{23, 25}})
                                             .expectConsole("toEnquiryAreaMode (X), Parse failed")
                                             .expectFields({"area1Mode:!,area1Code:c,area1Result:result,area2Mode:R,"})
                                             .expectRebuilt(line('6', {{24, L"cresult"}, {55, L"R"}}));
        // 'Q' is no known mode, so building reports area 4's mode column, 119.
        QTest::newRow("mode value out of range")
            << t.parsed(line('6'), [](M& m) { m.setArea4Mode(static_cast<QF::EnquiryAreaMode>('Q')); })
                   .expectBuild({{119, 284}})
                   .expectRebuilt(line('6'));
        // Errors fall at each field's own column: serial 13 chars against 12 at 3, area 2 code at
        // 55+1, and a 31-char result at 151+2. A serial that was set but not written is not
        // counted as missing, so only page number remains.
        QTest::newRow("texts too long") << t.parsed(line('6'),
                                                    [](M& m) {
                                                        m.setArea2Code(L"ab");
                                                        m.setArea5Result(std::wstring(31, L'r'));
                                                        m.setMeterSerialNumber(L"1234567890123");
                                                    })
                                               .expectBuild({{3, 258}, {56, 258}, {153, 258}})
                                               .expectRebuilt(line('6'))
                                               .expectMandatory({{2, 513}});
        // Page number and serial are adjacent, giving "2SN". Area 3 writes mode, code and result
        // back to back as "Rkok".
        QTest::newRow("setters") << t.parsed(line('6'),
                                             [](M& m) {
                                                 m.setPageNumber(L"2");
                                                 m.setMeterSerialNumber(L"SN");
                                                 m.setLastModificationDate(harness::localSeconds(2024, 12, 14));
                                                 m.setArea3Mode(QF::EnquiryAreaMode::R);
                                                 m.setArea3Code(L"k");
                                                 m.setArea3Result(L"ok");
                                             })
                                        .expectRebuilt(line('6', {{2, L"2SN"}, {15, L"20241214"}, {87, L"Rkok"}}))
                                        .expectMandatory({});

        // Dates with seven digits or with day 32 are rejected with code 27. Modes "X", lowercase
        // "h" and "1" are rejected with code 25.
        harness::addGarbageRows(t, L'6',
                                {{15, L"2024110", {{15, 27}}},
                                 {15, L"20241132", {{15, 27}}},
                                 {23, L"X", {{23, 25}}},
                                 {87, L"h", {{87, 25}}},
                                 {151, L"1", {{151, 25}}}});
    }
    MODEL_CASES(cases)
};

TS_TEST(EnquiryResultModelTest)
#include "tst_models_enquiryresult.moc"
