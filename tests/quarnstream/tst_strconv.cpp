/*
 * Checks the StrConv helpers that move values between fixed-width wide-character fields and
 * numbers, booleans, texts and local-time dates. Writers are given a Field so that the guard
 * characters on both sides show any write beyond the width. Date tests set TZ with setZone before
 * each conversion and reset it to Europe/Paris afterwards, because results are local-time seconds.
 * ConsoleCapture collects what a failing reader prints, so rows can check the exact message or
 * that nothing was printed.
 */
#include "QuarnTestUtil.h"
#include "StrConv.h"

#include <QtTest>

#include "TestRegistry.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

using namespace qtest;

namespace {
// A field of `width` blanks inside a line of 'x' guards, so writes beyond the
// field show.
struct Field {
    // The buffer holds width+4 'x' characters, and the middle width of them become blanks, leaving
    // two guards on each side.
    explicit Field(int width) : m_buffer(static_cast<std::size_t>(width) + 4, L'x') {
        for (int k = 0; k < width; ++k)
            m_buffer[2 + k] = L' ';
    }
    // Pointer to the first blank, the start of the field a writer fills.
    wchar_t* at() { return &m_buffer[2]; }
    QString field(int width) const { return q(m_buffer.substr(2, static_cast<std::size_t>(width))); }
    // Two leading and two trailing guards; "xxxx" after a write means the writer stayed inside its
    // width.
    QString guards() const { return q(m_buffer.substr(0, 2) + m_buffer.substr(m_buffer.size() - 2)); }
    std::wstring m_buffer;
};

// tzset makes the C library reread TZ, so later local-time conversions in this process use the new
// zone.
void setZone(const char* zone) {
    qputenv("TZ", zone);
    tzset();
}
} // namespace

class StrConvTest : public QObject {
    Q_OBJECT

private slots:
    // Encoding codes 0 to 3 and strftime-style formats for dates, date-times and years.
    void constants() {
        QCOMPARE(StrConv::ENCODING_ANSI, 0);
        QCOMPARE(StrConv::ENCODING_UTF8BOM, 1);
        QCOMPARE(StrConv::ENCODING_UTF16LE, 2);
        QCOMPARE(StrConv::ENCODING_UTF16BE, 3);
        QCOMPARE(q(StrConv::DATEFORMAT), QString("%Y%m%d"));
        QCOMPARE(q(StrConv::DATETIMEFORMAT), QString("%Y%m%d%H%M"));
        QCOMPARE(q(StrConv::YEARFORMAT), QString("%Y"));
    }

    // The right column is the rtrim result and the left column the ltrim result. Only the six
    // ASCII white-space characters are removed; NUL and no-break space stay.
    void trim_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("right");
        QTest::addColumn<QString>("left");
        QTest::newRow("blanks and tab") << "ab  \t"
                                        << "ab"
                                        << "ab  \t";
        QTest::newRow("all six") << " \t\n\v\f\rx \t\n\v\f\r"
                                 << " \t\n\v\f\rx"
                                 << "x \t\n\v\f\r";
        QTest::newRow("only blanks") << "   "
                                     << ""
                                     << "";
        QTest::newRow("nul kept") << QString("ab") + QChar(0) + QChar(0) << QString("ab") + QChar(0) + QChar(0)
                                  << QString("ab") + QChar(0) + QChar(0);
        QTest::newRow("nbsp not white") << QString("a") + QChar(0xA0) << QString("a") + QChar(0xA0)
                                        << QString("a") + QChar(0xA0);
    }
    void trim() {
        QFETCH(QString, input);
        QFETCH(QString, right);
        QFETCH(QString, left);
        std::wstring r = w(input);
        // The second compare of each pair shows the string is trimmed in place as well as
        // returned.
        QCOMPARE(q(StrConv::rtrim(r)), right);
        QCOMPARE(q(r), right);
        std::wstring l = w(input);
        QCOMPARE(q(StrConv::ltrim(l)), left);
        QCOMPARE(q(l), left);
    }

    void resize() {
        // The line has a NUL at index 5. resize(data, 5, true) takes " ab  " and trims the right
        // to " ab". Asking for 8 keeps the NUL and the blanks after it. Starting at data+3 with 2
        // characters gives two blanks that trim to nothing.
        const std::wstring line = std::wstring(L" ab  ") + L'\0' + L"  ";
        QCOMPARE(q(StrConv::resize(line.data(), 5, true)), QString(" ab"));
        QCOMPARE(q(StrConv::resize(line.data(), 5, false)), QString(" ab  "));
        QCOMPARE(StrConv::resize(line.data(), 8, false).size(), std::size_t(8));
        QCOMPARE(q(StrConv::resize(line.data() + 3, 2, true)), QString());
    }

    // Integer readers: name, text, 32/64-bit results (ok flag and value).
    void toInteger_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok32");
        QTest::addColumn<qlonglong>("value32");
        QTest::addColumn<bool>("ok64");
        QTest::addColumn<qlonglong>("value64");
        // Readers take leading digits and stop at the first other character, so "12ab" gives 12. A
        // failure leaves the target at its 99 marker.
        QTest::newRow("plain") << "42" << true << 42LL << true << 42LL;
        QTest::newRow("trailing letters") << "12ab" << true << 12LL << true << 12LL;
        QTest::newRow("blank minus") << " -7" << true << -7LL << true << -7LL;
        QTest::newRow("plus") << "+5" << true << 5LL << true << 5LL;
        QTest::newRow("empty") << "" << false << 99LL << false << 99LL;
        QTest::newRow("blanks") << "   " << false << 99LL << false << 99LL;
        QTest::newRow("letters") << "abc" << false << 99LL << false << 99LL;
        QTest::newRow("sign only") << "-" << false << 99LL << false << 99LL;
        QTest::newRow("int max") << "2147483647" << true << 2147483647LL << true << 2147483647LL;
        // toLong is held to the same 32-bit range as toInt, so 2147483648 fails for both and
        // succeeds only for toLongLong.
        QTest::newRow("int max+1") << "2147483648" << false << 99LL << true << 2147483648LL;
        QTest::newRow("int min") << "-2147483648" << true << -2147483648LL << true << -2147483648LL;
        QTest::newRow("int min-1") << "-2147483649" << false << 99LL << true << -2147483649LL;
        QTest::newRow("ll max") << "9223372036854775807" << false << 99LL << true << 9223372036854775807LL;
        QTest::newRow("ll max+1") << "9223372036854775808" << false << 99LL << false << 99LL;
        QTest::newRow("ll min") << "-9223372036854775808" << false << 99LL << true << (-9223372036854775807LL - 1);
        QTest::newRow("huge") << "99999999999999999999999" << false << 99LL << false << 99LL;
        // A NUL ends the number, so "3", NUL, "4" reads as 3.
        QTest::newRow("nul ends") << QString("3") + QChar(0) + "4" << true << 3LL << true << 3LL;
        QTest::newRow("arabic digit") << QString(QChar(0x0661)) << false << 99LL << false << 99LL;
    }
    void toInteger() {
        QFETCH(QString, text);
        QFETCH(bool, ok32);
        QFETCH(qlonglong, value32);
        QFETCH(bool, ok64);
        QFETCH(qlonglong, value64);
        {
            // toInt and toLong share one capture, and a failing row must show both messages in
            // call order.
            ConsoleCapture console;
            std::wstring t = w(text);
            int i = 99;
            QCOMPARE(StrConv::toInt(t, i), ok32);
            QCOMPARE(static_cast<qlonglong>(i), value32);
            long l = 99;
            QCOMPARE(StrConv::toLong(t, l), ok32);
            QCOMPARE(static_cast<qlonglong>(l), value32);
            const QString expected =
                ok32 ? QString()
                     : "toInt: " + text + " cannot be converted.\ntoLong: " + text + " cannot be converted.\n";
            QCOMPARE(console.text().toUtf8(), expected.toUtf8());
        }
        // toLongLong gets its own capture so its message is checked alone.
        ConsoleCapture console;
        std::wstring t = w(text);
        long long ll = 99;
        QCOMPARE(StrConv::toLongLong(t, ll), ok64);
        QCOMPARE(static_cast<qlonglong>(ll), value64);
        QCOMPARE(console.text(), ok64 ? QString() : "toLongLong: " + text + " cannot be converted.\n");
    }

    // A comma is accepted as the decimal mark and is rewritten to a point in the caller's string,
    // as the after column shows. Failures keep the -1 marker.
    void toDouble_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("after");
        QTest::newRow("point") << "12.5" << true << 12.5 << "12.5";
        QTest::newRow("comma") << "12,5" << true << 12.5 << "12.5";
        QTest::newRow("blank sign exp") << " -1.5e2x" << true << -150.0 << " -1.5e2x";
        QTest::newRow("integer") << "7" << true << 7.0 << "7";
        QTest::newRow("letters") << "abc" << false << -1.0 << "abc";
        QTest::newRow("empty") << "" << false << -1.0 << "";
        QTest::newRow("overflow") << "1e999" << false << -1.0 << "1e999";
        // The comma is replaced even when parsing then fails, and the message shows the rewritten
        // ".x".
        QTest::newRow("comma failure keeps point") << ",x" << false << -1.0 << ".x";
    }
    void toDouble() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        QFETCH(QString, after);
        ConsoleCapture console;
        std::wstring t = w(text);
        double d = -1.0;
        QCOMPARE(StrConv::toDouble(t, d), ok);
        QCOMPARE(d, value);
        QCOMPARE(q(t), after);
        QCOMPARE(console.text(), ok ? QString() : "toDouble: " + after + " cannot be converted.\n");
    }

    // A process locale with a decimal comma changes nothing, and is left as it was.
    void numbersIgnoreProcessLocale() {
        // setlocale with a null name only queries, and may return null, hence the "C" fallback.
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        const std::string saved = previous ? previous : "C";
        // Tries a French and then a German locale, which both use a decimal comma. If neither
        // exists the test is skipped.
        if (!std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            QSKIP("no locale with a decimal comma on this machine");
        const std::string switched = std::setlocale(LC_NUMERIC, nullptr);
        std::wstring t = L"3.25";
        double d = 0;
        QVERIFY(StrConv::toDouble(t, d));
        QCOMPARE(d, 3.25);
        Field f(6);
        StrConv::fromDouble(2.5, f.at(), 6, 2);
        // Both conversions must leave the process locale as they found it.
        QCOMPARE(QString::fromStdString(std::setlocale(LC_NUMERIC, nullptr)), QString::fromStdString(switched));
        // The locale is restored before the last compare, so that compare failing cannot leave the
        // process in the comma locale.
        std::setlocale(LC_NUMERIC, saved.c_str());
        QCOMPARE(f.field(6), QString("  2.50"));
    }

    // Numbers are right-aligned and, when too long, cut to their leading characters: -12345 in
    // width 3 gives "-12". Decimals -1 gives six decimals before the cut, so 12.5 becomes
    // "12.500000" and then "12.50000".
    void fromNumber_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("expected");
        QTest::newRow("int 42 w5") << "int" << 42.0 << 5 << 0 << "   42";
        QTest::newRow("int -12345 w3") << "int" << -12345.0 << 3 << 0 << "-12";
        QTest::newRow("int w0") << "int" << 7.0 << 0 << 0 << "";
        QTest::newRow("int exact") << "int" << 123.0 << 3 << 0 << "123";
        QTest::newRow("long") << "long" << -5.0 << 4 << 0 << "  -5";
        QTest::newRow("longlong") << "longlong" << 1e15 << 17 << 0 << " 1000000000000000";
        QTest::newRow("double 12.5 d2 w10") << "double" << 12.5 << 10 << 2 << "     12.50";
        QTest::newRow("double 2.5 d-1 w8") << "double" << 2.5 << 8 << -1 << "2.500000";
        QTest::newRow("double 12.5 d-1 w8") << "double" << 12.5 << 8 << -1 << "12.50000";
        // Cutting is by characters, not rounding: 1234.567 with three decimals is "1234.567", and
        // the first six characters are "1234.5".
        QTest::newRow("double cut") << "double" << 1234.567 << 6 << 3 << "1234.5";
        QTest::newRow("double 1e300") << "double" << 1e300 << 16 << -1 << "1000000000000000";
        QTest::newRow("double d0") << "double" << 2.5 << 3 << 0 << "  2";
        QTest::newRow("double negative") << "double" << -0.125 << 7 << 2 << "  -0.12";
    }
    void fromNumber() {
        QFETCH(QString, kind);
        QFETCH(double, value);
        QFETCH(int, width);
        QFETCH(int, decimals);
        QFETCH(QString, expected);
        Field f(width);
        // The writers take the width unsigned.
        const unsigned int uw = static_cast<unsigned int>(width);
        bool ok = false;
        if (kind == "int")
            ok = StrConv::fromInt(static_cast<int>(value), f.at(), uw);
        else if (kind == "long")
            ok = StrConv::fromLong(static_cast<long>(value), f.at(), uw);
        else if (kind == "longlong")
            ok = StrConv::fromLongLong(static_cast<long long>(value), f.at(), uw);
        else
            ok = StrConv::fromDouble(value, f.at(), uw, decimals);
        // Every row succeeds, including the cut ones, so a number that does not fit is shortened
        // rather than refused.
        QVERIFY(ok);
        QCOMPARE(f.field(width), expected);
        QCOMPARE(f.guards(), QString("xxxx"));
    }

    // Values are seconds since the epoch for local midnight in the zone. 20240115 in Paris is
    // 1705276800 minus 3600 = 1705273200, and in New York it is plus 18000 = 1705294800.
    void dates_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qlonglong>("value");
        // Europe/Paris is UTC+1 in winter, +2 in summer.
        QTest::newRow("date") << "Europe/Paris"
                              << "date"
                              << "20240115" << true << 1705273200LL;
        QTest::newRow("date summer") << "Europe/Paris"
                                     << "date"
                                     << "20240715" << true << 1720994400LL;
        QTest::newRow("datetime") << "Europe/Paris"
                                  << "datetime"
                                  << "202401151230" << true << 1705318200LL;
        QTest::newRow("date west") << "America/New_York"
                                   << "date"
                                   << "20240115" << true << 1705294800LL;
        QTest::newRow("bad day") << "Europe/Paris"
                                 << "date"
                                 << "20240231" << false << 77LL;
        QTest::newRow("letters") << "Europe/Paris"
                                 << "date"
                                 << "2024ab15" << false << 77LL;
        QTest::newRow("too short") << "Europe/Paris"
                                   << "date"
                                   << "202401" << false << 77LL;
        QTest::newRow("datetime as date") << "Europe/Paris"
                                          << "date"
                                          << "202401151230" << false << 77LL;
        // Midnight 1970-01-01 in Paris is -3600 seconds and is refused, while 19700102 in New York
        // is 86400 + 18000 = 104400 and accepted.
        QTest::newRow("before 1970 east") << "Europe/Paris"
                                          << "date"
                                          << "19700101" << false << 77LL;
        QTest::newRow("epoch west ok") << "America/New_York"
                                       << "date"
                                       << "19700102" << true << 104400LL;
        QTest::newRow("beyond 2038") << "Europe/Paris"
                                     << "date"
                                     << "20400101" << false << 77LL;
        // 2147483640 is just below 2147483647, the 32-bit limit that makes the 2040 and 2100 rows
        // fail.
        QTest::newRow("last 32-bit day") << "UTC"
                                         << "datetime"
                                         << "203801190314" << true << 2147483640LL;
        // Only the low byte of each character counts: 0x132 has low byte 0x32, which is '2', so
        // the text reads as 20240115.
        QTest::newRow("low 8 bits") << "Europe/Paris"
                                    << "date" << QString(QChar(0x132)) + "0240115" << true << 1705273200LL;
        QTest::newRow("year") << "Europe/Paris"
                              << "year"
                              << "2024" << true << 1704063600LL;
        // A year with no match still returns true but stores -1, which the subscriber model later
        // refuses to write.
        QTest::newRow("year no match stores -1") << "Europe/Paris"
                                                 << "year"
                                                 << "20x4" << true << -1LL;
        QTest::newRow("year beyond 32-bit") << "Europe/Paris"
                                            << "year"
                                            << "2100" << false << 77LL;
    }
    void dates() {
        QFETCH(QString, zone);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(qlonglong, value);
        setZone(zone.toLatin1().constData());
        ConsoleCapture console;
        std::wstring t = w(text);
        long v = 77;
        bool result = false;
        if (kind == "date")
            result = StrConv::toDate(t, v);
        else if (kind == "datetime")
            result = StrConv::toDateTime(t, v);
        else
            result = StrConv::toYear(t, v);
        // The zone is reset before the compares so that a failing row cannot leave a foreign zone
        // for later tests.
        setZone("Europe/Paris");
        QCOMPARE(result, ok);
        QCOMPARE(static_cast<qlonglong>(v), value);
        QCOMPARE(console.text(), QString());
    }

    // The field is 12 wide, so a date leaves its last four blanks as they were. A refused value
    // writes nothing.
    void fromDate_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << "Europe/Paris" << 1705273200LL << "%Y%m%d" << true << "20240115    ";
        QTest::newRow("datetime") << "Europe/Paris" << 1705318200LL << "%Y%m%d%H%M" << true << "202401151230";
        QTest::newRow("year") << "Europe/Paris" << 1705318200LL << "%Y" << true << "2024        ";
        QTest::newRow("epoch east") << "Europe/Paris" << 0LL << "%Y%m%d" << true << "19700101    ";
        // The same epoch second is 1969-12-31 in New York, so only negative values are refused,
        // not dates before 1970.
        QTest::newRow("epoch west") << "America/New_York" << 0LL << "%Y%m%d" << true << "19691231    ";
        QTest::newRow("negative") << "Europe/Paris" << -1LL << "%Y%m%d" << false << "            ";
        QTest::newRow("beyond 32-bit") << "Europe/Paris" << 2147483648LL << "%Y%m%d" << false << "            ";
    }
    void fromDate() {
        QFETCH(QString, zone);
        QFETCH(qlonglong, value);
        QFETCH(QString, format);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        setZone(zone.toLatin1().constData());
        Field f(12);
        const std::wstring fmt = w(format);
        const bool result = StrConv::fromDate(static_cast<long>(value), f.at(), fmt.c_str());
        setZone("Europe/Paris");
        QCOMPARE(result, ok);
        QCOMPARE(f.field(12), expected);
        QCOMPARE(f.guards(), QString("xxxx"));
    }

    // Texts shorter than the width come out blank-padded. One that is too long fails and leaves
    // the field blank, unlike numbers, which are cut.
    void fromWString_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("expected");
        QTest::newRow("short") << "abc" << true << "abc  ";
        QTest::newRow("exact") << "abcde" << true << "abcde";
        QTest::newRow("empty") << "" << true << "     ";
        QTest::newRow("too long") << "abcdef" << false << "     ";
        QTest::newRow("utf16 unit") << QString(QChar(0x20AC)) << true << QString(QChar(0x20AC)) + "    ";
    }
    void fromWString() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, expected);
        Field f(5);
        QCOMPARE(StrConv::fromWString(w(text), f.at(), 5), ok);
        QCOMPARE(f.field(5), expected);
        QCOMPARE(f.guards(), QString("xxxx"));
    }

    // toBool reads only '1' as true and still succeeds for other characters. Both forms of
    // fromBool write a single '1' or '0'.
    void booleans_data() {
        QTest::addColumn<QChar>("c");
        QTest::addColumn<bool>("value");
        QTest::newRow("1") << QChar('1') << true;
        QTest::newRow("0") << QChar('0') << false;
        QTest::newRow("blank") << QChar(' ') << false;
        QTest::newRow("Y") << QChar('Y') << false;
    }
    void booleans() {
        QFETCH(QChar, c);
        QFETCH(bool, value);
        wchar_t ch = static_cast<wchar_t>(c.unicode());
        bool v = !value;
        QVERIFY(StrConv::toBool(ch, v));
        QCOMPARE(v, value);
        Field f(1);
        QVERIFY(StrConv::fromBool(value, f.at(), 0));
        QCOMPARE(f.field(1), value ? QString("1") : QString("0"));
        std::wstring t;
        QVERIFY(StrConv::fromBool(value, t));
        QCOMPARE(q(t), value ? QString("1") : QString("0"));
    }

    // Only a non-empty run of digits counts: a sign, a blank or a letter makes it false, in both
    // the narrow and the wide overload.
    void isNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("0123") << "0123" << true;
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("12a") << "12a" << false;
        QTest::newRow("blank") << " 1" << false;
    }
    void isNumber() {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(StrConv::is_number(text.toStdString()), expected);
        QCOMPARE(StrConv::is_number(w(text)), expected);
    }

    // Hex reading accepts a sign, leading blanks and a 0x prefix, and stops at the first non-hex
    // character. Empty text succeeds and leaves the 55 marker. "zz" fails with 0. Values beyond
    // the int range fail and are clamped, so FFFFFFFF gives 2147483647 while -80000000 is exactly
    // the minimum and succeeds.
    void hexStrToInt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("1A") << "1A" << true << 26;
        QTest::newRow("lower") << "ff" << true << 255;
        QTest::newRow("-1A") << "-1A" << true << -26;
        QTest::newRow("0x prefix") << " 0x10" << true << 16;
        QTest::newRow("stops at non-hex") << "1g" << true << 1;
        QTest::newRow("empty untouched") << "" << true << 55;
        QTest::newRow("zz") << "zz" << false << 0;
        QTest::newRow("FFFFFFFF") << "FFFFFFFF" << false << 2147483647;
        QTest::newRow("-80000000") << "-80000000" << true << (-2147483647 - 1);
        QTest::newRow("-80000001") << "-80000001" << false << (-2147483647 - 1);
        QTest::newRow("very long") << QString(40, 'F') << false << 2147483647;
    }
    void hexStrToInt() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        ConsoleCapture console;
        std::wstring t = w(text);
        int v = 55;
        QCOMPARE(StrConv::hexStrToInt(t, v), ok);
        QCOMPARE(v, value);
        // A failure message names the text and ends with two line feeds.
        QCOMPARE(console.text(), ok ? QString() : "hexStrToInt (" + text + "), Parse failed\n\n");
    }
};

TS_TEST(StrConvTest)
#include "tst_strconv.moc"
