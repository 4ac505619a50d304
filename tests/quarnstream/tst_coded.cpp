/*
 * Tests the StrConv code conversions: single-character readers that turn a code into an enum,
 * writers that put an enum's code into a field, the read-method string writer, and the 12-flag
 * alarm word in both directions. Small adapters wrap each typed StrConv function as a uniform
 * reader or writer picked by name, so one data table can drive them all. Every check runs under a
 * ConsoleCapture, because a refused value prints "operation (text), Parse failed" followed by a
 * blank line, while an accepted one prints nothing. The tests rely on each enum value being its
 * own character code.
 */
#include "QuarnTestUtil.h"
#include "StrConv.h"

#include <QtTest>

#include "TestRegistry.h"

#include <functional>

using namespace qtest;

namespace {
// One reader call on a character: result, the value as a character ('!' when
// untouched), console text.
struct ReadResult {
    bool ok;
    QChar value;
    QString console;
};

using CharReader = std::function<bool(wchar_t&, QChar&)>;

// Wraps a typed reader. The output is first set to '!' so an untouched value shows as '!', and
// whatever the call leaves is converted to a QChar for comparison.
template <typename E> CharReader reader(bool (*read)(wchar_t&, E&)) {
    return [read](wchar_t& c, QChar& out) {
        E value = static_cast<E>('!');
        const bool ok = read(c, value);
        out = QChar(static_cast<ushort>(value));
        return ok;
    };
}

using CharWriter = std::function<bool(ushort, wchar_t*)>;

// Wraps a typed writer, always passing 0 as its third argument.
template <typename E> CharWriter writer(bool (*write)(const E&, wchar_t*, int)) {
    return [write](ushort value, wchar_t* field) { return write(static_cast<E>(value), field, 0); };
}

// Any name not matched below, including a misspelt one, falls through to the enquiry-mode reader.
CharReader readerByName(const QString& name) {
    if (name == "toLineType")
        return reader(&StrConv::toLineType);
    if (name == "toQuarnType")
        return reader<QF::QuarnType>(&StrConv::toQuarnType);
    if (name == "toFluidType")
        return reader<QF::MeterFluid>(&StrConv::toFluidType);
    if (name == "toReadMethod")
        return reader<QF::ReadMethod>(&StrConv::toReadMethod);
    if (name == "toReadStatus")
        return reader<QF::ReadStatus>(&StrConv::toReadStatus);
    if (name == "toAmrAlarms")
        return reader(&StrConv::toAmrAlarms);
    if (name == "toEnquryAreaType")
        return reader(&StrConv::toEnquryAreaType);
    return reader(&StrConv::toEnquiryAreaMode);
}

CharWriter writerByName(const QString& name) {
    if (name == "fromLineType")
        return [](ushort v, wchar_t* f) { return StrConv::fromLineType(static_cast<QF::QuarnLineType>(v), f); };
    if (name == "fromQuarnType")
        return writer(&StrConv::fromQuarnType);
    if (name == "fromFluidType")
        return writer(&StrConv::fromFluidType);
    if (name == "fromReadMethod")
        return writer(&StrConv::fromReadMethod);
    if (name == "fromReadStatus")
        return writer(&StrConv::fromReadStatus);
    if (name == "fromAmrAlarm")
        return writer(&StrConv::fromAmrAlarm);
    if (name == "fromEnquryAreaType")
        return writer(&StrConv::fromEnquryAreaType);
    // Any name not matched above falls through to the enquiry-mode writer.
    return writer(&StrConv::fromEnquiryAreaMode);
}

// The exact console text a refusal prints, including the trailing blank line.
QString failed(const QString& operation, const QString& what) {
    return operation + " (" + what + "), Parse failed\n\n";
}
} // namespace

class CodedConversionTest : public QObject {
    Q_OBJECT

private slots:
    void readers_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("accepted");
        QTest::addColumn<QString>("refused");
        // Every accepted character reads as itself; refused ones print a line.
        QTest::newRow("line type") << "toLineType"
                                   << "012345679"
                                   << "8!A ";
        QTest::newRow("quarn type") << "toQuarnType"
                                    << "12ABDHNYdn"
                                    << "3aCb! ";
        QTest::newRow("fluid") << "toFluidType"
                               << "CEGHTW"
                               << "Aw1!";
        QTest::newRow("read method") << "toReadMethod"
                                     << "MTA"
                                     << "m B!";
        QTest::newRow("read status") << "toReadStatus"
                                     << "1234"
                                     << "05 !";
        QTest::newRow("history alarm") << "toAmrAlarms"
                                       << "01234567"
                                       << "89 !";
        QTest::newRow("enquiry area type") << "toEnquryAreaType"
                                           << "CNA"
                                           << "cB !";
        QTest::newRow("enquiry area mode") << "toEnquiryAreaMode"
                                           << "HNRU"
                                           << "hA !";
    }
    void readers() {
        QFETCH(QString, operation);
        QFETCH(QString, accepted);
        QFETCH(QString, refused);
        const CharReader read = readerByName(operation);
        for (QChar c : accepted) {
            // Each character gets its own capture, so the console text is checked per call.
            ConsoleCapture console;
            wchar_t ch = static_cast<wchar_t>(c.unicode());
            QChar value;
            QVERIFY2(read(ch, value), qPrintable(QString(c)));
            QCOMPARE(value, c);
            QCOMPARE(console.text(), QString());
        }
        for (QChar c : refused) {
            ConsoleCapture console;
            wchar_t ch = static_cast<wchar_t>(c.unicode());
            QChar value;
            QVERIFY2(!read(ch, value), qPrintable(QString(c)));
            // A refused character leaves the output at the '!' prefill.
            QCOMPARE(value, QChar('!'));
            QCOMPARE(console.text(), failed(operation, QString(c)));
        }
    }

    // The 8-bit codes look at the low byte only; the enquiry codes at the whole character.
    void lowByteOnly_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("ok");
        QTest::newRow("line type") << "toLineType" << true;
        QTest::newRow("read status") << "toReadStatus" << true;
        QTest::newRow("enquiry type") << "toEnquryAreaType" << false;
        QTest::newRow("enquiry mode") << "toEnquiryAreaMode" << false;
    }
    void lowByteOnly() {
        QFETCH(QString, operation);
        QFETCH(bool, ok);
        ConsoleCapture console;
        // For the 8-bit readers the base is '1', so the character is 0x131, whose low byte '1' is
        // a valid line type and read status and reads back as '1'. The enquiry readers get 0x143
        // or 0x148, which keep the high byte and are refused.
        const ushort base = operation.startsWith("toEnq") ? (operation.contains("Type") ? 'C' : 'H') : '1';
        wchar_t ch = static_cast<wchar_t>(0x100 + base);
        QChar value;
        QCOMPARE(readerByName(operation)(ch, value), ok);
        // On success the value is the low byte alone, not the whole character.
        QCOMPARE(value, ok ? QChar(base) : QChar('!'));
    }

    // Both a blank character and a text that starts with a blank read as W.
    void blankFluidIsWater() {
        wchar_t blank = L' ';
        QF::MeterFluid fluid = QF::MeterFluid::NotSet;
        QVERIFY(StrConv::toFluidType(blank, fluid));
        QCOMPARE(fluid, QF::MeterFluid::W);
        fluid = QF::MeterFluid::NotSet;
        QVERIFY(StrConv::toFluidType(L" x", fluid));
        QCOMPARE(fluid, QF::MeterFluid::W);
    }

    // The text overloads look at the first character only: "Nx" reads as CodeN. A refusal prints
    // the whole text, and a failed read leaves the earlier value, so status stays Status3 after
    // "9z". toReadStatus takes a narrow string.
    void textReaders() {
        ConsoleCapture console;
        QF::QuarnType type = QF::QuarnType::NotSet;
        QVERIFY(StrConv::toQuarnType(L"Nx", type));
        QCOMPARE(type, QF::QuarnType::CodeN);
        QF::ReadMethod method = QF::ReadMethod::NotSet;
        QVERIFY(!StrConv::toReadMethod(L"Zap", method));
        QCOMPARE(method, QF::ReadMethod::NotSet);
        QF::MeterFluid fluid = QF::MeterFluid::NotSet;
        QVERIFY(!StrConv::toFluidType(L"Qq", fluid));
        QF::ReadStatus status = QF::ReadStatus::NotSet;
        QVERIFY(StrConv::toReadStatus("3x", status));
        QCOMPARE(status, QF::ReadStatus::Status3);
        QVERIFY(!StrConv::toReadStatus("9z", status));
        QCOMPARE(status, QF::ReadStatus::Status3);
        QCOMPARE(console.text(),
                 failed("toReadMethod", "Zap") + failed("toFluidType", "Qq") + failed("toReadStatus", "9z"));
    }

    void writers_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("values");
        // The last three rows show which values are written: '!' writes nothing yet succeeds
        // (except for line type, which refuses it), 'A' is written as '2' and 'N' as '1' for quarn
        // type, and 'T' is refused by the read-method writer.
        QTest::addColumn<QString>("written"); // '.' = nothing written
        QTest::addColumn<QString>("refused");
        QTest::newRow("line type") << "fromLineType"
                                   << "012345679!8"
                                   << "012345679.."
                                   << "!8";
        QTest::newRow("quarn type") << "fromQuarnType"
                                    << "12ABDHNYdn!X"
                                    << "122BDH1Ydn.."
                                    << "X";
        QTest::newRow("fluid") << "fromFluidType"
                               << " CEGHTW!X"
                               << " CEGHTW.."
                               << "X";
        QTest::newRow("read method") << "fromReadMethod"
                                     << "AMT!"
                                     << "AM.."
                                     << "T";
        QTest::newRow("read status") << "fromReadStatus"
                                     << "1234!5"
                                     << "1234.."
                                     << "5";
        QTest::newRow("history alarm") << "fromAmrAlarm"
                                       << "01234567!8"
                                       << "01234567.."
                                       << "8";
        QTest::newRow("enquiry area type") << "fromEnquryAreaType"
                                           << "ACN!B"
                                           << "ACN.."
                                           << "B";
        QTest::newRow("enquiry area mode") << "fromEnquiryAreaMode"
                                           << "HNRU!A"
                                           << "HNRU.."
                                           << "A";
    }
    void writers() {
        QFETCH(QString, operation);
        QFETCH(QString, values);
        QFETCH(QString, written);
        QFETCH(QString, refused);
        const CharWriter write = writerByName(operation);
        for (int k = 0; k < values.size(); ++k) {
            ConsoleCapture console;
            // field[0] starts as '.', so an unwritten field reads as '.', and the 'x' in field[1]
            // shows that only one character is written.
            wchar_t field[2] = {L'.', L'x'};
            const bool shouldFail = refused.contains(values[k]);
            // A call must succeed unless its value is listed as refused.
            QCOMPARE(write(values[k].unicode(), field), !shouldFail);
            QCOMPARE(QChar(static_cast<ushort>(field[0])), written[k]);
            QCOMPARE(field[1], L'x');
            QCOMPARE(console.text(), shouldFail ? failed(operation, QString(values[k])) : QString());
        }
    }

    // NotSet leaves the text as it was and succeeds, M replaces it, and the refused T leaves the
    // earlier "M" in place.
    void stringFromReadMethod() {
        ConsoleCapture console;
        std::wstring text = L"keep";
        QVERIFY(StrConv::stringFromReadMethod(QF::ReadMethod::NotSet, &text));
        QCOMPARE(q(text), QString("keep"));
        QVERIFY(StrConv::stringFromReadMethod(QF::ReadMethod::M, &text));
        QCOMPARE(q(text), QString("M"));
        QVERIFY(!StrConv::stringFromReadMethod(QF::ReadMethod::T, &text));
        QCOMPARE(q(text), QString("M"));
        QCOMPARE(console.text(), failed("stringFromReadMethod", "T"));
    }

    // flags as a 12-character string of 0/1, flag 1 first.
    void alarmWordWrite_data() {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("word");
        // The table gives the layout: the first two hex digits are flags 1 to 8 with flag 1 as the
        // low bit (flag 8 gives "80"), and the last two are flags 9 to 12 from the low bit (flag 9
        // gives "01", all four give "0F").
        QTest::newRow("none") << "000000000000"
                              << "0000";
        QTest::newRow("flag 1") << "100000000000"
                                << "0100";
        QTest::newRow("flag 9") << "000000001000"
                                << "0001";
        QTest::newRow("flags 1 and 9") << "100000001000"
                                       << "0101";
        QTest::newRow("flag 8") << "000000010000"
                                << "8000";
        QTest::newRow("all") << "111111111111"
                             << "FF0F";
    }
    void alarmWordWrite() {
        QFETCH(QString, flags);
        QFETCH(QString, word);
        bool f[12];
        for (int k = 0; k < 12; ++k)
            f[k] = flags[k] == '1';
        // The 'x' in the fifth slot shows that exactly four characters are written.
        wchar_t field[5] = {L' ', L' ', L' ', L' ', L'x'};
        QVERIFY(
            StrConv::fromAmrAlarms(f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], field));
        QCOMPARE(q(std::wstring(field, 5)), word + "x");
        // And it reads back to the same flags.
        bool r[12];
        // Reading the written word must give back every flag.
        QVERIFY(StrConv::toAmrAlarm(w(word), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11]));
        for (int k = 0; k < 12; ++k)
            QCOMPARE(r[k], f[k]);
    }

    void alarmWordRead_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("console");
        QTest::newRow("0100") << "0100" << true << "100000000000"
                              << "";
        QTest::newRow("0001") << "0001" << true << "000000001000"
                              << "";
        QTest::newRow("lower case") << "ff0f" << true << "111111111111"
                                    << "";
        // Bits above flag 12 in the second byte are ignored, and an empty word succeeds with every
        // flag cleared.
        QTest::newRow("high bits of second byte ignored") << "00F0" << true << "000000000000"
                                                          << "";
        QTest::newRow("empty") << "" << true << "000000000000"
                               << "";
        QTest::newRow("zzzz") << "zzzz" << false << "000000000000" << failed("hexStrToInt", "zzzz");
        // The failure text shows the two 2-digit blocks swapped ("zzyx" is reported as "yxzz"),
        // and "zz01" is read as a success with flag 1 set.
        QTest::newRow("reversed text shown") << "zzyx" << false << "000000000000" << failed("hexStrToInt", "yxzz");
        QTest::newRow("blocks reversed") << "zz01" << true << "100000000000"
                                         << "";
    }
    void alarmWordRead() {
        QFETCH(QString, word);
        QFETCH(bool, ok);
        QFETCH(QString, flags);
        QFETCH(QString, console);
        ConsoleCapture capture;
        bool r[12];
        // Every flag starts true, so the check proves that each one is written, even on failure:
        // "zzzz" must leave all twelve false.
        for (bool& b : r)
            b = true;
        QCOMPARE(StrConv::toAmrAlarm(w(word), r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11]),
                 ok);
        QString got;
        for (bool b : r)
            got += b ? '1' : '0';
        QCOMPARE(got, flags);
        QCOMPARE(capture.text(), console);
    }
};

TS_TEST(CodedConversionTest)
#include "tst_coded.moc"
