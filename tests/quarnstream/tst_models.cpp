/*
 * Tests the line models for round headers, record information, tags and parameters. Each model
 * parses a fixed-width line into fields, reports parse, mandatory and build errors, and builds a
 * line back from its fields. Fixture files are read with iFileStream, parsed, rebuilt and written
 * with oFileStream, and the output must match the fixture byte for byte. Other tests change
 * columns of the round fixture's header, or fill lines by hand, then compare the parsed values,
 * the exact columns built and the expected errors, each a pair of a 1-based column and a code. The
 * round tests fix the time zone first, since import dates convert between date text and a time
 * value.
 */
#include "ParameterQuarnModel.h"
#include "QuarnTestUtil.h"
#include "RecordInformationQuarnModel.h"
#include "RoundQuarnModel.h"
#include "StrConv.h"
#include "TagQuarnModel.h"
#include "iFileStream.h"
#include "oFileStream.h"

#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

// Registers the round line type so whole lines can be QTest data.
Q_DECLARE_METATYPE(QuarnLine::quarnLine_t)

using namespace qtest;

namespace {
QByteArray readAll(const QString& path) {
    QFile f(path);
    // Empty when the file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString fixture(const QString& name) {
    return QString(TS_TEST_DATA_DIR) + "/quarnstream/" + name;
}

// Reads only the first line of the file, with the round size of 514.
QuarnLine::quarnLine_t firstLine(const QString& file, int encoding) {
    iFileStream in;
    in.open(file.toLocal8Bit().constData(), encoding);
    QuarnLine::quarnLine_t line;
    in.getline(514, line);
    return line;
}

// A line read from a file holds zero where LF was; the models build it back.
QuarnLine::quarnLine_t withLineFeed(QuarnLine::quarnLine_t line) {
    // Slot 513 is the last one of the 514-character line.
    line.line[513] = L'\n';
    return line;
}

// The round fixture's header line with some columns replaced.
QuarnLine::quarnLine_t roundLine(std::initializer_list<std::pair<int, QString>> changes) {
    QuarnLine::quarnLine_t line = withLineFeed(firstLine(fixture("round_ansi.txt"), StrConv::ENCODING_ANSI));
    for (const auto& change : changes)
        for (int k = 0; k < change.second.size(); ++k)
            line.line[change.first - 1 + k] = static_cast<wchar_t>(change.second.at(k).unicode());
    return line;
}

QString blanks(int n) {
    return QString(n, ' ');
}
} // namespace

class RoundQuarnModelTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void init() {
        // Set before every test and applied by tzset, because import dates are read and written in
        // local time.
        qputenv("TZ", "Europe/Paris");
        tzset();
    }

    // A whole file read, parsed, rebuilt and written again is the same bytes.
    void fileRoundTrip_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("encoding");
        QTest::newRow("ansi") << "round_ansi.txt" << StrConv::ENCODING_ANSI;
        QTest::newRow("utf16le") << "round_utf16le.txt" << StrConv::ENCODING_UTF16LE;
    }
    void fileRoundTrip() {
        QFETCH(QString, file);
        QFETCH(int, encoding);
        const QString out = m_dir.filePath(file);
        iFileStream in;
        in.open(fixture(file).toLocal8Bit().constData(), encoding);
        oFileStream writer(out.toLocal8Bit().constData(), encoding);
        QuarnLine::quarnLine_t line;
        // The fixture holds a round header followed by a record information line, each parsed and
        // rebuilt in turn.
        in.getline(514, line);
        RoundQuarnModel round(line);
        QCOMPARE(errors(round.getParseErrors()), ErrorList());
        QCOMPARE(errors(round.getMandatoryErrors()), ErrorList());
        writer.putLine(round.toQuarnLine(), 514);
        QCOMPARE(errors(round.getBuildErrors()), ErrorList());
        in.getline(514, line);
        RecordInformationQuarnModel info(line);
        QCOMPARE(errors(info.getParseErrors()), ErrorList());
        writer.putLine(info.toQuarnLine(), 514);
        writer.close();
        QCOMPARE(readAll(out), readAll(fixture(file)));
        // The model keeps the line it parsed; apart from the restored LF, the line it builds must
        // equal it.
        QVERIFY(round.toQuarnLine() == withLineFeed(round.getQuarnLine()));
    }

    void parsedFields() {
        RoundQuarnModel m(roundLine({}));
        // Expected values straight from the round fixture's header line.
        QCOMPARE(q(m.getCode()), QString("R0000123"));
        QCOMPARE(q(m.getName()), QString::fromUtf8("Tournée Nord"));
        QCOMPARE(m.getDefaultMeterWheels(), 12);
        QCOMPARE(q(m.getMessage()), QString::fromUtf8("Relevé avant midi, clés à l'accueil"));
        QCOMPARE(q(m.getConsumtionLimit()), QString::fromUtf8("Alerte au-delà de 150 m3"));
        QCOMPARE(q(m.getMeterInformationLabelArea1()), QString("Compteur"));
        QCOMPARE(m.getMeterInformationPositionArea1(), 1);
        QCOMPARE(m.getMeterInformationLenghtArea1(), 8);
        QCOMPARE(m.getMeterInformationTypeArea1(), QF::QuarnType::Code1);
        QCOMPARE(m.getMeterInformationTypeArea3(), QF::QuarnType::CodeB);
        QCOMPARE(q(m.getSubscriberInformationLabelArea5()), QString("Code porte"));
        QCOMPARE(m.getSubscriberInformationPositionArea5(), 106);
        QCOMPARE(m.getSubscriberInformationLenghtArea5(), 6);
        QCOMPARE(m.getSubscriberInformationTypeArea5(), QF::QuarnType::Code2);
        QCOMPARE(m.getSubscriberInformationTypeArea2(), QF::QuarnType::Code_d);
        QCOMPARE(m.getRoundImportDate(), 1705273200L);
        QCOMPARE(q(m.getReservedUserCode()), QString("AB"));
        QCOMPARE(m.getType(), QF::QuarnLineType::Round);
    }

    void badFields_data() {
        QTest::addColumn<QuarnLine::quarnLine_t>("line");
        QTest::addColumn<ErrorList>("expected");
        QTest::newRow("wheels letters") << roundLine({{30, "ab"}}) << ErrorList{{30, 1}};
        // "1x" and blank columns raise no parse error; only a field with no leading digit fails.
        QTest::newRow("wheels digit then letter") << roundLine({{30, "1x"}}) << ErrorList();
        QTest::newRow("blank fields") << roundLine({{30, "  "}, {272, "     "}, {499, blanks(8)}}) << ErrorList();
        QTest::newRow("meter 2 length letters") << roundLine({{297, "xx"}}) << ErrorList{{297, 1}};
        QTest::newRow("subscriber 4 position letters") << roundLine({{448, "abc"}}) << ErrorList{{448, 1}};
        QTest::newRow("subscriber 5 type") << roundLine({{475, "Z"}}) << ErrorList{{475, 20}};
        QTest::newRow("bad date") << roundLine({{499, "20241301"}}) << ErrorList{{499, 27}};
        QTest::newRow("date beyond 32 bits") << roundLine({{499, "20400101"}}) << ErrorList{{499, 27}};
        // The changes are given out of column order, but the errors must come back sorted by
        // column.
        QTest::newRow("several in column order")
            << roundLine({{499, "2024x101"}, {30, "-x"}, {277, "?"}}) << ErrorList{{30, 1}, {277, 20}, {499, 27}};
    }
    void badFields() {
        QFETCH(QuarnLine::quarnLine_t, line);
        QFETCH(ErrorList, expected);
        ConsoleCapture console;
        RoundQuarnModel m(line);
        QCOMPARE(errors(m.getParseErrors()), expected);
        // A field that fails falls back to its unset value (wheels -1, date 0, type NotSet) while
        // the rest of the line is still read.
        for (const auto& e : expected) {
            if (e.first == 30)
                QCOMPARE(m.getDefaultMeterWheels(), -1);
            if (e.first == 499)
                QCOMPARE(m.getRoundImportDate(), 0L);
            if (e.first == 475)
                QCOMPARE(m.getSubscriberInformationTypeArea5(), QF::QuarnType::NotSet);
        }
        // Other fields are still read.
        QCOMPARE(q(m.getCode()), QString("R0000123"));
    }

    void wrongLineType_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<ErrorList>("expected");
        QTest::addColumn<QString>("console");
        // '8' is no line type at all, so the type reader also prints and adds {0, 21}; '9' is a
        // valid type but not the round's '0', so only {0, 515} is reported.
        QTest::newRow("no such type") << "8" << ErrorList{{0, 21}, {0, 515}}
                                      << "toLineType (8), Parse failed\n\n"
                                         "RoundQuarnModel : unvalidLineType(8 != 0), Parse failed\n";
        QTest::newRow("another type") << "9" << ErrorList{{0, 515}}
                                      << "RoundQuarnModel : unvalidLineType(9 != 0), Parse failed\n";
    }
    void wrongLineType() {
        QFETCH(QString, type);
        QFETCH(ErrorList, expected);
        QFETCH(QString, console);
        const QuarnLine::quarnLine_t line = roundLine({{1, type}});
        ConsoleCapture capture;
        RoundQuarnModel m(line);
        QCOMPARE(errors(m.getParseErrors()), expected);
        QCOMPARE(capture.text(), console);
        // With the wrong type no field is read: every getter gives its unset value, but the line
        // itself is still kept.
        QCOMPARE(q(m.getCode()), QString());
        QCOMPARE(m.getDefaultMeterWheels(), -1);
        QCOMPARE(m.getRoundImportDate(), 0L);
        QCOMPARE(m.getMeterInformationPositionArea1(), -1);
        QVERIFY(m.getQuarnLine() == line);
    }

    // Each row: which areas to fill (meter k = 1..5, subscriber k = 6..10) with
    // position, length, type; whether the code is set.
    void mandatory_data() {
        QTest::addColumn<bool>("code");
        QTest::addColumn<QVector<QVector<int>>>("areas"); // {area, position, length, type}
        QTest::addColumn<ErrorList>("expected");
        // Mandatory errors are keyed by an area's first column. Areas are 22 columns wide from
        // 256, so meter 1 is at 256, meter 4 at 322, meter 5 at 344, subscriber 1 at 366 and
        // subscriber 5 at 454; a missing code is reported at column 2.
        QTest::newRow("empty model") << false << QVector<QVector<int>>() << ErrorList{{2, 513}};
        QTest::newRow("code only") << true << QVector<QVector<int>>() << ErrorList();
        QTest::newRow("position, no length, type A")
            << true << QVector<QVector<int>>{{1, 5, -1, 'A'}} << ErrorList{{256, 514}};
        QTest::newRow("subscriber 1 type N only")
            << true << QVector<QVector<int>>{{6, -1, -1, 'N'}} << ErrorList{{366, 514}};
        QTest::newRow("subscriber 1 type B only")
            << true << QVector<QVector<int>>{{6, -1, -1, 'B'}, {5, 1, 1, '!'}} << ErrorList{{344, 514}};
        QTest::newRow("zeros with type A complete") << true << QVector<QVector<int>>{{2, 0, 0, 'A'}} << ErrorList();
        // A type value of '!' stands for the unset type, as debugText shows.
        QTest::newRow("zeros without type empty") << true << QVector<QVector<int>>{{2, 0, 0, '!'}} << ErrorList();
        QTest::newRow("complete") << true << QVector<QVector<int>>{{3, 10, 4, 'Y'}} << ErrorList();
        QTest::newRow("two partial, code missing") << false << QVector<QVector<int>>{{10, 3, -1, 'd'}, {4, -1, 2, '!'}}
                                                   << ErrorList{{2, 513}, {322, 514}, {454, 514}};
    }
    void mandatory() {
        QFETCH(bool, code);
        QFETCH(QVector<QVector<int>>, areas);
        QFETCH(ErrorList, expected);
        // A default-constructed model starts with every field unset.
        RoundQuarnModel m;
        if (code)
            m.setCode(L"R1");
        for (const auto& a : areas) {
            const auto type = static_cast<QF::QuarnType>(a[3]);
            switch (a[0]) {
            case 1:
                m.setMeterInformationPositionArea1(a[1]);
                m.setMeterInformationLenghtArea1(a[2]);
                m.setMeterInformationTypeArea1(type);
                break;
            case 2:
                m.setMeterInformationPositionArea2(a[1]);
                m.setMeterInformationLenghtArea2(a[2]);
                m.setMeterInformationTypeArea2(type);
                break;
            case 3:
                m.setMeterInformationPositionArea3(a[1]);
                m.setMeterInformationLenghtArea3(a[2]);
                m.setMeterInformationTypeArea3(type);
                break;
            case 4:
                m.setMeterInformationPositionArea4(a[1]);
                m.setMeterInformationLenghtArea4(a[2]);
                m.setMeterInformationTypeArea4(type);
                break;
            case 5:
                m.setMeterInformationPositionArea5(a[1]);
                m.setMeterInformationLenghtArea5(a[2]);
                m.setMeterInformationTypeArea5(type);
                break;
            case 6:
                m.setSubscriberInformationPositionArea1(a[1]);
                m.setSubscriberInformationLenghtArea1(a[2]);
                m.setSubscriberInformationTypeArea1(type);
                break;
            case 10:
                m.setSubscriberInformationPositionArea5(a[1]);
                m.setSubscriberInformationLenghtArea5(a[2]);
                m.setSubscriberInformationTypeArea5(type);
                break;
            default:
                QFAIL("area not covered by the test");
            }
        }
        QCOMPARE(errors(m.getMandatoryErrors()), expected);
        // Recomputed, not accumulated.
        QCOMPARE(errors(m.getMandatoryErrors()), expected);
    }

    void emptyModelBuild() {
        RoundQuarnModel m;
        // An empty model builds a line holding just its type '0' in column 1, with no errors.
        QVERIFY(m.toQuarnLine() == makeLine({{1, "0"}}));
        QCOMPARE(errors(m.getBuildErrors()), ErrorList());
        QCOMPARE(errors(m.getParseErrors()), ErrorList());
        // Nothing was parsed, so the kept source line starts with NUL.
        QCOMPARE(m.getQuarnLine().line[0], L'\0');
    }

    void wheels_data() {
        QTest::addColumn<int>("wheels");
        QTest::addColumn<QString>("columns");
        // From the table: -1, 0 and 3 leave the two columns blank, 5 is right-aligned as " 5", and
        // 123 keeps only its first two digits.
        QTest::newRow("unset") << -1 << "  ";
        QTest::newRow("3 left blank") << 3 << "  ";
        QTest::newRow("0 left blank") << 0 << "  ";
        QTest::newRow("5") << 5 << " 5";
        QTest::newRow("12") << 12 << "12";
        QTest::newRow("123 cut") << 123 << "12";
    }
    void wheels() {
        QFETCH(int, wheels);
        QFETCH(QString, columns);
        RoundQuarnModel m;
        m.setDefaultMeterWheels(wheels);
        QCOMPARE(qtest::columns(m.toQuarnLine(), 30, 2), columns);
        QCOMPARE(errors(m.getBuildErrors()), ErrorList());
    }

    void buildErrors() {
        RoundQuarnModel m(roundLine({}));
        m.setCode(L"123456789");
        m.setName(std::wstring(21, L'n'));
        m.setDefaultMeterWheels(5);
        m.setMeterInformationLabelArea2(std::wstring(17, L'l'));
        m.setMessage(std::wstring(161, L'm'));
        m.setConsumtionLimit(std::wstring(65, L'c'));
        m.setReservedUserCode(L"XYZ");
        // 2147483648 is one past the largest 32-bit signed value, so it cannot be written as a
        // date.
        m.setRoundImportDate(2147483648L);
        const QuarnLine::quarnLine_t line = m.toQuarnLine();
        // Each over-long field is reported at its first column: code over 8 at 2, name over 20 at
        // 10, message over 160 at 32, limit over 64 at 192, area 2 label over 16 at 278, reserved
        // code over 2 at 511, and the date at 499 with its own code.
        QCOMPARE(errors(m.getBuildErrors()),
                 (ErrorList{{2, 258}, {10, 258}, {32, 258}, {192, 258}, {278, 258}, {499, 277}, {511, 258}}));
        // The code and name columns are left blank, but the wheels that fit are still written as "
        // 5".
        QCOMPARE(columns(line, 1, 31), "0" + blanks(28) + " 5");
        QCOMPARE(columns(line, 278, 22), blanks(16) + "  9202");
        // The date that cannot be written leaves all fourteen date and reserved-code columns
        // blank.
        QCOMPARE(columns(line, 499, 14), blanks(14));
        // Built twice: the same line and one set of errors.
        QVERIFY(m.toQuarnLine() == line);
        // Still seven errors after two builds, so build errors are reset on each build, not added
        // to.
        QCOMPARE(m.getBuildErrors().size(), std::size_t(7));
    }

    void areaBuild_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("length");
        QTest::addColumn<QChar>("type");
        QTest::addColumn<QString>("columns");
        // An area is 22 columns: label 16, position 3, length 2, type 1. With no position, even
        // the label stays blank.
        QTest::newRow("no position, nothing") << -1 << 4 << QChar('A') << blanks(22);
        // An unset length is written as "-1", and type A as '2', giving "  5-12".
        QTest::newRow("length unset written -1") << 5 << -1 << QChar('A') << "Label" + blanks(11) + "  5-12";
        QTest::newRow("N written 1") << 0 << 0 << QChar('N') << "Label" + blanks(11) + "  0 01";
        QTest::newRow("unset type blank") << 7 << 3 << QChar('!') << "Label" + blanks(11) + "  7 3 ";
        // 1234 keeps its first three digits, "123", and the 'n' type is written as itself.
        QTest::newRow("position cut") << 1234 << 99 << QChar('n') << "Label" + blanks(11) + "12399n";
    }
    void areaBuild() {
        QFETCH(int, position);
        QFETCH(int, length);
        QFETCH(QChar, type);
        QFETCH(QString, columns);
        RoundQuarnModel m;
        m.setSubscriberInformationLabelArea2(L"Label");
        m.setSubscriberInformationPositionArea2(position);
        m.setSubscriberInformationLenghtArea2(length);
        m.setSubscriberInformationTypeArea2(static_cast<QF::QuarnType>(type.unicode()));
        QCOMPARE(qtest::columns(m.toQuarnLine(), 388, 22), columns);
        QCOMPARE(errors(m.getBuildErrors()), ErrorList());
    }

    void typeReadAsNWrittenAs1() {
        RoundQuarnModel m(roundLine({{277, "N"}}));
        QCOMPARE(m.getMeterInformationTypeArea1(), QF::QuarnType::CodeN);
        // Type 'N' reads as CodeN but is written back as '1'.
        QCOMPARE(columns(m.toQuarnLine(), 277, 1), QString("1"));
    }

    void setterThenBuild() {
        const QuarnLine::quarnLine_t parsed = roundLine({});
        RoundQuarnModel m(parsed);
        m.setCode(L"NEWCODE");
        m.setRoundImportDate(1720994400L); // 2024-07-15 in Paris
        const QuarnLine::quarnLine_t built = m.toQuarnLine();
        QCOMPARE(columns(built, 2, 8), QString("NEWCODE "));
        QCOMPARE(columns(built, 499, 8), QString("20240715"));
        // Setters change only the built line; the parsed line the model keeps stays as it was.
        QVERIFY(m.getQuarnLine() == parsed);
        // A copy is independent.
        RoundQuarnModel copy = m;
        copy.setCode(L"OTHER");
        QCOMPARE(q(m.getCode()), QString("NEWCODE"));
    }

    void debugText() {
        RoundQuarnModel m;
        m.setCode(L"C1");
        m.setMeterInformationTypeArea2(QF::QuarnType::CodeB);
        // The expected text: unset numbers show as -1 and unset types as '!', with only meter area
        // 2 set to B.
        QString expected = "RoundQuarnModel[roundCode:C1,roundName:,roundDefaultMeterWheels:-1,roundMessage:,"
                           "roundConsumtionLimit:";
        for (const QString& kind : {QString("Meter"), QString("Subscriber")})
            for (int k = 1; k <= 5; ++k) {
                const QString n = QString::number(k);
                const QString p = ",round" + kind + "Information";
                expected += p + "LabelArea" + n + ":" + p + "PositionArea" + n + ":-1" + p + "LenghtArea" + n + ":-1" +
                            p + "TypeArea" + n + ":" + (kind == "Meter" && k == 2 ? "B" : "!");
            }
        expected += ",roundImportDate:0,roundReservedUserCode:]";
        QCOMPARE(q(m.toString()), expected);
    }
};

class RecordInformationQuarnModelTest : public QObject {
    Q_OBJECT

private slots:
    void lines_data() {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<int>("round");
        QTest::addColumn<int>("meter");
        QTest::addColumn<ErrorList>("parse");
        QTest::addColumn<ErrorList>("mandatory");
        QTest::addColumn<QString>("built");
        // The round number takes columns 2 to 6 and the meter number 7 to 11. Both may be
        // left-aligned when read but are right-aligned when built.
        QTest::newRow("both") << "   12  345" << 12 << 345 << ErrorList() << ErrorList() << "   12  345";
        QTest::newRow("left aligned") << "12   345  " << 12 << 345 << ErrorList() << ErrorList() << "   12  345";
        // A blank round reads as 1 but a blank meter as -1, which is a mandatory error at column 7
        // and is built blank.
        QTest::newRow("blank") << blanks(10) << 1 << -1 << ErrorList() << ErrorList{{7, 513}} << "    1     ";
        QTest::newRow("meter letters") << "   12abcde" << 12 << -1 << ErrorList{{7, 1}} << ErrorList{{7, 513}}
                                       << "   12     ";
        QTest::newRow("round letters") << "xx     678" << 1 << 678 << ErrorList{{2, 1}} << ErrorList() << "    1  678";
        // A negative round is read but counts as missing, is reported at column 2, and is left
        // blank when built.
        QTest::newRow("negative round") << "   -3    4" << -3 << 4 << ErrorList() << ErrorList{{2, 513}}
                                        << "         4";
        QTest::newRow("zeros") << "    0    0" << 0 << 0 << ErrorList() << ErrorList() << "    0    0";
    }
    void lines() {
        QFETCH(QString, columns);
        QFETCH(int, round);
        QFETCH(int, meter);
        QFETCH(ErrorList, parse);
        QFETCH(ErrorList, mandatory);
        QFETCH(QString, built);
        ConsoleCapture console;
        // Column 1 holds '9', the record information line type.
        RecordInformationQuarnModel m(makeLine({{1, "9" + columns}}));
        QCOMPARE(m.getRoundNumber(), round);
        QCOMPARE(m.getMeterNumber(), meter);
        QCOMPARE(errors(m.getParseErrors()), parse);
        QCOMPARE(errors(m.getMandatoryErrors()), mandatory);
        const QuarnLine::quarnLine_t line = m.toQuarnLine();
        QVERIFY(line == makeLine({{1, "9" + built}}));
        QCOMPARE(errors(m.getBuildErrors()), ErrorList());
    }

    void wrongType() {
        ConsoleCapture console;
        RecordInformationQuarnModel m(makeLine({{1, "0   12  345"}}));
        QCOMPARE(errors(m.getParseErrors()), (ErrorList{{0, 515}}));
        // Under the wrong type the fields keep their unset values: round 1, meter -1.
        QCOMPARE(m.getRoundNumber(), 1);
        QCOMPARE(m.getMeterNumber(), -1);
        QCOMPARE(console.text(), QString("RecordInformationQuarnModel : unvalidLineType(0 != 9), Parse failed\n"));
    }

    void wideNumberCutAndText() {
        RecordInformationQuarnModel m(makeLine({{1, "9"}}));
        m.setRoundNumber(1234567);
        m.setMeterNumber(42);
        // 1234567 keeps only its first five digits, while toString shows the full value.
        QCOMPARE(columns(m.toQuarnLine(), 1, 11), QString("912345   42"));
        QCOMPARE(q(m.toString()), QString("RecordInformationQuarnModel[roundNumber:1234567,meterNumber:42]"));
    }
};

class TagAndParameterQuarnModelTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Blanks the whole line, then copies the text from the start; no line end is added.
    template <typename Line> static Line fill(const QString& text) {
        Line line;
        for (auto& c : line.line)
            c = L' ';
        for (int k = 0; k < text.size(); ++k)
            line.line[k] = static_cast<wchar_t>(text.at(k).unicode());
        return line;
    }

private slots:
    void fileRoundTrip_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("tags") << "tags_ansi.txt";
        QTest::newRow("parameters") << "parameters_ansi.txt";
    }
    void fileRoundTrip() {
        QFETCH(QString, file);
        const QString out = m_dir.filePath(file);
        iFileStream in;
        in.open(fixture(file).toLocal8Bit().constData(), StrConv::ENCODING_ANSI);
        oFileStream writer(out.toLocal8Bit().constData(), StrConv::ENCODING_ANSI);
        while (!in.eof()) {
            if (file.startsWith("tags")) {
                TagLine::tagLine_t line;
                // A tag line is read at 25 characters, 23 of them text plus CR LF, and a parameter
                // line at 42, 40 plus CR LF.
                in.getline(25, line);
                TagQuarnModel m(line);
                QCOMPARE(errors(m.getMandatoryErrors()), ErrorList());
                const TagLine::tagLine_t built = m.toTagLine();
                std::wstring text(built.line, TagLine::LENGTH);
                // The built tag line is written as a wide string, with false as the second
                // argument.
                writer.putLine(text, false);
            } else {
                ParameterLine::parameterLine_t line;
                in.getline(42, line);
                ParameterQuarnModel m(line);
                QCOMPARE(errors(m.getMandatoryErrors()), ErrorList());
                writer.putLine(m.toParameterLine(), 42);
            }
        }
        writer.close();
        QCOMPARE(readAll(out), readAll(fixture(file)));
    }

    void tagFields() {
        const auto line = fill<TagLine::tagLine_t>("ABGate code 12");
        TagQuarnModel m(line);
        // The code is the first two columns, and the label is the rest without its trailing
        // blanks.
        QCOMPARE(q(m.getCode()), QString("AB"));
        QCOMPARE(q(m.getLabel()), QString("Gate code 12"));
        QCOMPARE(errors(m.getParseErrors()), ErrorList());
        QVERIFY(m.getTagLine() == line);
        QCOMPARE(q(m.toString()), QString("TagQuarnModel[code:AB,label:Gate code 12]"));
    }

    void tagBuild_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("built");
        QTest::addColumn<ErrorList>("buildErrors");
        QTest::addColumn<ErrorList>("mandatory");
        QTest::newRow("fits") << "AB"
                              << "Gate code 12"
                              << "ABGate code 12" + blanks(9) << ErrorList() << ErrorList();
        // A value that does not fit is reported at its first column and its columns are left
        // blank, while the other field is still written.
        QTest::newRow("label 21") << "AB" << QString(21, 'x') << "AB" + blanks(21) << ErrorList{{3, 258}}
                                  << ErrorList();
        QTest::newRow("code 3") << "ABC"
                                << "L"
                                << "  L" + blanks(20) << ErrorList{{1, 258}} << ErrorList();
        QTest::newRow("empty") << ""
                               << "" << blanks(23) << ErrorList() << ErrorList{{1, 513}, {3, 513}};
    }
    void tagBuild() {
        QFETCH(QString, code);
        QFETCH(QString, label);
        QFETCH(QString, built);
        QFETCH(ErrorList, buildErrors);
        QFETCH(ErrorList, mandatory);
        TagQuarnModel m(fill<TagLine::tagLine_t>(""));
        m.setCode(w(code));
        m.setLabel(w(label));
        const TagLine::tagLine_t line = m.toTagLine();
        QCOMPARE(q(std::wstring(line.line, TagLine::LENGTH)), built + "\r\n");
        QCOMPARE(errors(m.getBuildErrors()), buildErrors);
        QCOMPARE(errors(m.getMandatoryErrors()), mandatory);
    }

    void parameterFields() {
        ParameterQuarnModel m(fill<ParameterLine::parameterLine_t>("SEUILBAS  10.5"));
        QCOMPARE(q(m.getKey()), QString("SEUILBAS"));
        // The key is the first eight columns without trailing blanks, while the value from column
        // 9 keeps its leading blanks.
        QCOMPARE(q(m.getValue()), QString("  10.5"));
        QCOMPARE(q(m.toString()), QString("ParameterQuarnModel[key:SEUILBAS,value:  10.5]"));
        QCOMPARE(errors(m.getParseErrors()), ErrorList());
    }

    void parameterBuild_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("built");
        QTest::addColumn<ErrorList>("buildErrors");
        QTest::addColumn<ErrorList>("mandatory");
        QTest::newRow("empty model") << ""
                                     << "" << blanks(40) << ErrorList() << ErrorList{{1, 513}, {9, 513}};
        QTest::newRow("fits") << "K"
                              << "V"
                              << "K" + blanks(7) + "V" + blanks(31) << ErrorList() << ErrorList();
        // The key holds at most 8 characters and the value 32; longer ones are reported at columns
        // 1 and 9 and left blank.
        QTest::newRow("key 9") << "KKKKKKKKK"
                               << "V" << blanks(8) + "V" + blanks(31) << ErrorList{{1, 258}} << ErrorList();
        QTest::newRow("value 33") << "K" << QString(33, 'v') << "K" + blanks(39) << ErrorList{{9, 258}} << ErrorList();
    }
    void parameterBuild() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, built);
        QFETCH(ErrorList, buildErrors);
        QFETCH(ErrorList, mandatory);
        ParameterQuarnModel m;
        m.setKey(w(key));
        m.setValue(w(value));
        const ParameterLine::parameterLine_t line = m.toParameterLine();
        QCOMPARE(q(std::wstring(line.line, ParameterLine::LENGTH)), built + "\r\n");
        QCOMPARE(errors(m.getBuildErrors()), buildErrors);
        QCOMPARE(errors(m.getMandatoryErrors()), mandatory);
    }
};

TS_TEST(RoundQuarnModelTest)
TS_TEST(RecordInformationQuarnModelTest)
TS_TEST(TagAndParameterQuarnModelTest)
#include "tst_models.moc"
