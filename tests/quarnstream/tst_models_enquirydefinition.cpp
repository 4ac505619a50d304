/*
 * Exercises the enquiry-definition model, which reads and writes type '5' lines, through a table
 * of rows plus two direct slots. Each row starts from an empty model or a parsed line and may
 * apply a setup lambda. It then lists the expected parse, build and mandatory errors as (column,
 * code) pairs, the console text, the rebuilt line and fragments of the toString dump. The golden
 * line and the columns slot fix the layout: sixteen 20-wide labels from column 3, and five 27-wide
 * areas from column 323. Each area is a 16-char label, a type letter, a right-aligned 2-char size
 * and an 8-char list. Order sits at column 511.
 */
#include "EnquiryDefinitionQuarnModel.h"

#include "ModelHarness.h"
#include "TestRegistry.h"

using harness::line;
using M = EnquiryDefinitionQuarnModel;

namespace {
// The harness searches the toString text for the fragments given to expectFields.
harness::Table<M> table() {
    return {[](M& m) { return harness::toQ(m.toString()); }};
}

// Area 1 used, with what a complete area needs besides the parts a row changes.
harness::Table<M>::Setup area1(const std::wstring& label, QF::EnquiryAreaType type, int size,
                               const std::wstring& list) {
    // Captures by value because the setup runs after area1 has returned. Setting page number and
    // order clears their own mandatory errors, so a row sees only the area's.
    return [=](M& m) {
        m.setPageNumber(L"1");
        m.setOrder(1);
        m.setArea1Label(label);
        m.setArea1Type(type);
        m.setArea1Size(size);
        m.setArea1List(list);
    };
}
} // namespace

class EnquiryDefinitionModelTest : public QObject {
    Q_OBJECT

private slots:
    void cases_data() {
        MODEL_COLUMNS();
        const auto t = table();
        // Areas 2 and 4 stay blank, and area 3 has an empty list, yet expectMandatory({}) passes.
        // Blank areas and numeric areas without a list are not required.
        const auto golden = line('5', {{2, L"1"},
                                       {3, L"Label A"},
                                       {143, L"Label H"},
                                       {303, L"Label P with 20 ch"},
                                       {323, L"Area one        C 5LISTONE"},
                                       {377, L"Area three      N12"},
                                       {431, L"Area five       A 0L5"},
                                       {511, L"07"}});

        // The dump shows '!' for an unset type and -1 for unset size and order.
        QTest::newRow("empty model")
            << t.empty()
                   .expectRebuilt(line('5'))
                   .expectMandatory({{2, 513}, {511, 513}})
                   .expectBuild({})
                   .expectFields({"EnquiryDefinitionQuarnModel[pageNumber:,labelA:,labelB:,",
                                  ",labelP:,area1Label:,area1Type:!,area1Size:-1,area1List:,area2Label:,",
                                  ",area5List:,order:-1]"});
        QTest::newRow("blank line") << t.parsed(line('5')).expectParse({}).expectSameLine().expectMandatory(
            {{2, 513}, {511, 513}});
        QTest::newRow("golden line")
            << t.parsed(golden).expectParse({}).expectSameLine().expectBuild({}).expectMandatory({}).expectFields(
                   {"pageNumber:1,labelA:Label A,", ",labelH:Label H,", ",labelP:Label P with 20 ch,",
                    ",area1Label:Area one,area1Type:C,area1Size:5,area1List:LISTONE,",
                    ",area3Label:Area three,area3Type:N,area3Size:12,area3List:,",
                    ",area5Label:Area five,area5Type:A,area5Size:0,area5List:L5,order:7]"});
        // Page number stays empty although column 2 holds "1", so a wrong line type stops the
        // parse before any field is read.
        QTest::newRow("result line given to the definition model")
            << t.parsed(line('6', {{2, L"1"}}))
                   .expectParse({{0, 515}})
                   .expectConsole("EnquiryDefinitionQuarnModel : unvalidLineType(6 != 5), Parse failed\n")
                   .expectFields({"pageNumber:,"});
        // Size "7 " is read as 7 and rewritten right-aligned as " 7", while order "5 " is written
        // back exactly as read.
        QTest::newRow("size and order keep their text") << t.parsed(line('5', {{340, L"7 "}, {511, L"5 "}}))
                                                               .expectFields({"area1Size:7,", "order:5]"})
                                                               .expectRebuilt(line('5', {{340, L" 7"}, {511, L"5 "}}));
        // 123 does not fit the 2-char size column, and the rebuilt line holds its first two
        // characters "12".
        QTest::newRow("size cut to two characters")
            << t.empty([](M& m) { m.setArea1Size(123); }).expectRebuilt(line('5', {{340, L"12"}}));
        // A bad type gives code 24 at the type column and leaves the type unset. Label and size
        // are still read, and the rebuilt line omits the X.
        QTest::newRow("unknown area type") << t.parsed(line('5', {{323, L"Label"}, {339, L"X"}, {340, L" 4"}}))
                                                  .expectParse({{339, 24}})
                                                  .expectConsole("toEnquryAreaType (X), Parse failed")
                                                  .expectFields({"area1Label:Label,area1Type:!,area1Size:4,"})
                                                  .expectRebuilt(line('5', {{323, L"Label"}, {340, L" 4"}}));
        // Once an area has both label and type, it must have a size, and type C also needs a list.
        // Failures are reported at the area's start column with code 514.
        QTest::newRow("choice area without list")
            << t.empty(area1(L"Q", QF::EnquiryAreaType::C, 5, L"")).expectMandatory({{323, 514}});
        QTest::newRow("numeric area needs no list")
            << t.empty(area1(L"Q", QF::EnquiryAreaType::N, 5, L"")).expectMandatory({});
        QTest::newRow("area without size")
            << t.empty(area1(L"Q", QF::EnquiryAreaType::A, -1, L"")).expectMandatory({{323, 514}});
        // With no label or no type the area is skipped entirely, even with size -1.
        QTest::newRow("area without label is not checked")
            << t.empty(area1(L"", QF::EnquiryAreaType::C, -1, L"")).expectMandatory({});
        QTest::newRow("area without type is not checked")
            << t.empty(area1(L"Q", QF::EnquiryAreaType::NotSet, -1, L"")).expectMandatory({});
        // Each too-long text is reported at its own column and left blank. Examples are a 9-char
        // list against 8 at 350+19, a 17-char label against 16, 21 chars against a 20-wide label,
        // and a 2-char page number against width 1.
        QTest::newRow("texts too long") << t.empty([](M& m) {
                                                m.setArea2List(L"123456789");
                                                m.setArea4Label(L"12345678901234567");
                                                m.setLabelP(std::wstring(21, L'p'));
                                                m.setPageNumber(L"12");
                                            })
                                               .expectBuild({{2, 258}, {303, 258}, {369, 258}, {404, 258}})
                                               .expectRebuilt(line('5'));
        // 'Z' is no known type, so building reports area 5's type column, 431+16 = 447.
        QTest::newRow("type value out of range")
            << t.empty([](M& m) { m.setArea5Type(static_cast<QF::EnquiryAreaType>('Z')); }).expectBuild({{447, 283}});
        QTest::newRow("setOrder pads to two digits") << t.empty([](M& m) { m.setOrder(5); })
                                                            .expectRebuilt(line('5', {{511, L"05"}}))
                                                            .expectMandatory({{2, 513}});
        // Order 123 is rejected at build and left blank, yet it no longer counts as missing.
        QTest::newRow("setOrder of three digits is too long") << t.empty([](M& m) { m.setOrder(123); })
                                                                     .expectBuild({{511, 258}})
                                                                     .expectRebuilt(line('5'))
                                                                     .expectMandatory({{2, 513}});
        // "ab" leaves order at -1, so mandatory flags it, but the rebuilt line still holds "ab".
        QTest::newRow("order that is not a number") << t.parsed(line('5', {{2, L"1"}, {511, L"ab"}}))
                                                           .expectParse({{511, 1}})
                                                           .expectFields({"order:-1]"})
                                                           .expectMandatory({{511, 513}})
                                                           .expectSameLine();
        // The text "12" is written, but mandatory still flags column 511, so that check does not
        // go by the order text.
        QTest::newRow("order text alone") << t.empty([](M& m) { m.setOrderStr(L"12"); })
                                                 .expectRebuilt(line('5', {{511, L"12"}}))
                                                 .expectMandatory({{2, 513}, {511, 513}});

        // Each entry puts the text at its column in a blank '5' line and expects those parse
        // errors. Lowercase "c" at area 5's type is rejected like "X", and "-" at area 3's size
        // (377+17) is rejected like "ab".
        harness::addGarbageRows(t, L'5',
                                {{339, L"X", {{339, 24}}},
                                 {447, L"c", {{447, 24}}},
                                 {340, L"ab", {{340, 1}}},
                                 {394, L"-", {{394, 1}}},
                                 {448, L"x", {{448, 1}}},
                                 {511, L"ab", {{511, 1}}}});
    }
    MODEL_CASES(cases)

    void setOrderTexts() {
        M model;
        // setOrder zero-pads to two characters: 7 gives "07" and 0 gives "00". For -1 the padding
        // goes in front of the sign, giving "0-1".
        for (auto [value, text] : {std::pair<int, const wchar_t*>{7, L"07"}, {0, L"00"}, {-1, L"0-1"}, {10, L"10"}}) {
            model.setOrder(value);
            QCOMPARE(model.getOrder(), value);
            QCOMPARE(model.getOrderStr(), std::wstring(text));
        }
    }

    // Label and area arithmetic at the first, a middle and the last one.
    void columns() {
        QCOMPARE(M::labelColumn(0), 3);
        QCOMPARE(M::labelColumn(7), 143);
        QCOMPARE(M::labelColumn(15), 303);
        const int starts[] = {323, 350, 377, 404, 431};
        // For each area the computed start matches, and a label, N and " 3" placed there parse
        // cleanly into that area's fields.
        for (int k = 1; k <= M::AREAS; ++k) {
            QCOMPARE(M::areaColumn(k), starts[k - 1]);
            M model(line('5', {{starts[k - 1], L"Area            N 3"}}));
            QCOMPARE(harness::describe(model.getParseErrors()), QString());
            QVERIFY(harness::toQ(model.toString())
                        .contains(QString(",area%1Label:Area,area%1Type:N,area%1Size:3,").arg(k)));
        }
    }
};

TS_TEST(EnquiryDefinitionModelTest)
#include "tst_models_enquirydefinition.moc"
