/*
 * Qt Test cases that write real files into a temporary folder and check the Quarn reader
 * iFileStream and writer oFileStream byte for byte. Helpers in the anonymous namespace build raw
 * ANSI or UTF-16 little-endian bytes, read them back, and turn wide buffers into QString for
 * comparison. Before every test, init points the stream log at a fresh quarn.log in the same
 * folder, so reader warnings can be checked through logText. Reader tests cover line splitting,
 * end-of-file and fail state, line limits, byte-order marks and refused opens. Writer tests cover
 * the mark, clear, fixed-size lines, length checks, closed or failing files, and round trips.
 */
#include "QuarnStreamExceptions.h"
#include "QuarnTestUtil.h"
#include "StrConv.h"
#include "iFileStream.h"
#include "oFileStream.h"

#include <LogInitializer.h>

#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

using namespace qtest;

namespace {
// A file that cannot be opened gives an empty array, so a missing file and an empty file compare
// the same.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns only from this helper on failure, so the calling test still runs and fails later
// on content. Truncate makes a reused name start from exactly these bytes.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Each QString code unit is written low byte first, so 'A' (0x0041) becomes 41 00. Surrogate
// halves pass through as separate units. With mark set, FF FE comes first.
QByteArray utf16(const QString& text, bool mark = true) {
    QByteArray out = mark ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// Copies exactly count wide characters, zeros included, so tests can check terminators and zero
// padding, not just visible text.
QString text(const wchar_t* line, int count) {
    QString out;
    for (int k = 0; k < count; ++k)
        out.append(QChar(static_cast<ushort>(line[k])));
    return out;
}

// Columns of a Quarn line: 512 characters built from a prefix, then CR LF.
QString quarnText(const QString& prefix) {
    // For example, "0ROUND001" is padded with 503 spaces to 512 columns, and CR LF makes 514, the
    // limit the reader tests pass to getline.
    return prefix.leftJustified(512, ' ') + "\r\n";
}
} // namespace

// All tests share one temporary folder for the object's lifetime, so tests that reuse a file name
// remove or truncate it first.
class StreamTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_log;

    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString logText() const { return QString::fromLatin1(readAll(m_log)); }

private slots:
    // Removing the old log lets each test expect an empty log when the reader warns of nothing.
    void init() {
        m_log = m_dir.filePath("quarn.log");
        QFile::remove(m_log);
        io::log::initializer::m_logFileName = m_log.toStdString();
    }

    // ---- reader ----

    void readsLinesInBothEncodings_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        const QString content = quarnText("0ROUND001") + quarnText("9    1    2");
        QTest::newRow("ansi") << StrConv::ENCODING_ANSI << content.toLatin1();
        QTest::newRow("utf16le") << StrConv::ENCODING_UTF16LE << utf16(content);
    }
    void readsLinesInBothEncodings() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, bytes);
        writeAll(path("round.txt"), bytes);
        iFileStream in;
        in.open(path("round.txt").toLocal8Bit().constData(), encoding);
        QVERIFY(in.is_open());
        QCOMPARE(in.getEncoding(), encoding);
        QuarnLine::quarnLine_t line;
        // The 514 limit holds 512 columns plus CR plus terminator; the checks below show the
        // reader keeps CR and puts a zero where LF was.
        in.getline(514, line);
        QCOMPARE(text(line.line, 9), QString("0ROUND001"));
        QCOMPARE(line.line[511], L' ');
        QCOMPARE(line.line[512], L'\r');
        QCOMPARE(line.line[513], L'\0');
        QVERIFY(!in.eof());
        in.getline(514, line);
        QCOMPARE(text(line.line, 11), QString("9    1    2"));
        // eof is already true after the last line is read, before any read past the end.
        QVERIFY(in.eof());
        QCOMPARE(in.getLineNumber(), 2);
        // Past the end: zeros, the fail bit, and the count still grows.
        in.getline(514, line);
        // A read past the end zeroes the whole buffer rather than leaving the earlier line in it.
        QCOMPARE(text(line.line, 514), QString(514, QChar(0)));
        QCOMPARE(in.rdstate(), iFileStream::EOFBIT | iFileStream::FAILBIT);
        QCOMPARE(in.getLineNumber(), 3);
        QCOMPARE(logText(), QString());
        in.close();
        QVERIFY(!in.is_open());
    }

    void neverOpened() {
        iFileStream in;
        QVERIFY(!in.is_open());
        QVERIFY(in.eof());
        QuarnLine::quarnLine_t line = makeLine({});
        in.getline(514, line);
        QCOMPARE(text(line.line, 514), QString(514, QChar(0)));
        QCOMPARE(in.rdstate(), iFileStream::EOFBIT | iFileStream::FAILBIT);
        QCOMPARE(in.getLineNumber(), 1);
        in.close();
    }

    // The first line keeps its CR and leaves the state clean. The final line has no LF, so it ends
    // in a zero and sets only EOFBIT, not the FAILBIT seen when reading past the end.
    void lastLineWithoutLineFeed() {
        writeAll(path("nolf.txt"), "AB\r\nCD");
        iFileStream in;
        in.open(path("nolf.txt").toLocal8Bit().constData(), StrConv::ENCODING_ANSI);
        TagLine::tagLine_t tag;
        in.getline(25, tag);
        QCOMPARE(text(tag.line, 4), QString("AB\r") + QChar(0));
        QCOMPARE(in.rdstate(), 0);
        in.getline(25, tag);
        QCOMPARE(text(tag.line, 3), QString("CD") + QChar(0));
        QCOMPARE(in.rdstate(), iFileStream::EOFBIT);
        QVERIFY(in.eof());
    }

    // The limit is capped at 514, the Quarn buffer size, as the expected message shows with qMin.
    // For example, limit 600 and 520 characters give "Size of line is upper than 514".
    void lineLongerThanLimit_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("throws");
        QTest::newRow("514 fits") << 514 << 514 << false;
        QTest::newRow("515 too long") << 515 << 514 << true;
        QTest::newRow("600 too long") << 600 << 514 << true;
        QTest::newRow("limit below line") << 20 << 10 << true;
        // A limit above the buffer cannot let a line run past it.
        QTest::newRow("limit above buffer") << 520 << 600 << true;
    }
    void lineLongerThanLimit() {
        QFETCH(int, length);
        QFETCH(int, limit);
        QFETCH(bool, throws);
        writeAll(path("long.txt"), QByteArray(length, 'x') + "\nnext\n");
        iFileStream in;
        in.open(path("long.txt").toLocal8Bit().constData(), StrConv::ENCODING_ANSI);
        QuarnLine::quarnLine_t line;
        for (auto& c : line.line)
            c = L'#';
        // On a throw the '#' fill stays in place, showing the buffer is untouched. In both cases
        // the line is still counted and the next read lands on "next".
        try {
            in.getline(static_cast<unsigned int>(limit), line);
            QVERIFY(!throws);
            QCOMPARE(line.line[length - 1], L'x');
        } catch (const QuarnStreamExceptions::read_exception& e) {
            QVERIFY(throws);
            QCOMPARE(QString(e.what()), "Size of line is upper than " + QString::number(qMin(limit, 514)));
            QCOMPARE(line.line[0], L'#');
        }
        QCOMPARE(in.getLineNumber(), 1);
        in.getline(514, line);
        QCOMPARE(text(line.line, 5), QString("next") + QChar(0));
        QCOMPARE(in.getLineNumber(), 2);
    }

    // A 42-unit parameter line keeps CR and a terminator. AMRKeyLine's getline takes no limit,
    // replaces the "previous" text entirely, and stores the first character in leading.
    void parameterAndKeyLines() {
        writeAll(path("param.txt"), utf16("KEY00001value\r\n;serial;key\r\n"));
        iFileStream in;
        in.open(path("param.txt").toLocal8Bit().constData(), StrConv::ENCODING_UTF16LE);
        ParameterLine::parameterLine_t parameter;
        in.getline(42, parameter);
        QCOMPARE(text(parameter.line, 15), QString("KEY00001value\r") + QChar(0));
        AMRKeyLine key;
        key.rawLine = L"previous";
        in.getline(key);
        QCOMPARE(q(key.rawLine), QString(";serial;key\r"));
        QCOMPARE(key.leading, L';');
        QCOMPARE(in.getLineNumber(), 2);
    }

    // encodingAfter shows the fallback: a file asked for as UTF-16 without a leading FF FE is
    // switched to encoding 0 and read as single bytes, with a warning.
    void openCases_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<int>("encodingAfter");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<bool>("eofAtOnce");
        QTest::addColumn<QString>("logged");
        const QString empty = "File %1 is open but empty.";
        const QString noMark = "File %1 don't have the right encoding, UTF-16 expected";
        // A mark with no text is eof at once without a warning, while a truly empty file warns in
        // either encoding.
        QTest::newRow("utf16 mark only") << QByteArray("\xFF\xFE", 2) << 2 << 2 << "" << true << "";
        QTest::newRow("utf16 empty") << QByteArray() << 2 << 2 << "" << true << empty;
        QTest::newRow("ansi empty") << QByteArray() << 0 << 0 << "" << true << empty;
        QTest::newRow("utf16 one byte") << QByteArray("A") << 2 << 0 << "A" << false << noMark;
        QTest::newRow("utf16 without mark") << QByteArray("AB\r\n") << 2 << 0 << "AB\r" << false << noMark;
        // After FF FE, "A\0" is one unit and the lone 'B' byte is ignored without a warning.
        QTest::newRow("utf16 odd byte dropped") << QByteArray("\xFF\xFE"
                                                              "A\0B",
                                                              5)
                                                << 2 << 2 << "A" << false << "";
        // FE FF is not taken as a mark. After the fallback, its bytes and the zero are read one
        // per character.
        QTest::newRow("big-endian mark is no mark")
            << QByteArray("\xFE\xFF\0A", 4) << 2 << 0 << QString::fromLatin1("\xFE\xFF") + QChar(0) + "A" << false
            << noMark;
    }
    void openCases() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, encoding);
        QFETCH(int, encodingAfter);
        QFETCH(QString, firstLine);
        QFETCH(bool, eofAtOnce);
        QFETCH(QString, logged);
        const QString file = path("open.txt");
        writeAll(file, bytes);
        iFileStream in;
        in.open(file.toLocal8Bit().constData(), encoding);
        QVERIFY(in.is_open());
        QCOMPARE(in.getEncoding(), encodingAfter);
        QCOMPARE(in.eof(), eofAtOnce);
        AMRKeyLine line;
        in.getline(line);
        QCOMPARE(q(line.rawLine), firstLine);
        if (logged.isEmpty()) {
            QCOMPARE(logText(), QString());
        } else {
            // Each warning line is four spaces, Warn, the {iFileStream} tag, the message with the
            // path, then CR LF. contains allows other log lines, and the full log is printed on
            // failure.
            QVERIFY2(logText().contains("    Warn  {iFileStream} " + logged.arg(file) + "\r\n"), qPrintable(logText()));
        }
    }

    // UTF-8 with BOM, UTF-16BE, the unknown code 42 and missing files all end in the same
    // "Unsupported encoding." exception, and the stream stays closed.
    void readerRefuses_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<bool>("exists");
        QTest::newRow("utf8bom") << StrConv::ENCODING_UTF8BOM << true;
        QTest::newRow("utf16be") << StrConv::ENCODING_UTF16BE << true;
        QTest::newRow("unknown") << 42 << true;
        QTest::newRow("missing ansi") << StrConv::ENCODING_ANSI << false;
        QTest::newRow("missing utf16") << StrConv::ENCODING_UTF16LE << false;
    }
    void readerRefuses() {
        QFETCH(int, encoding);
        QFETCH(bool, exists);
        const QString file = path(exists ? "exists.txt" : "missing.txt");
        if (exists)
            writeAll(file, "x\r\n");
        iFileStream in;
        try {
            in.open(file.toLocal8Bit().constData(), encoding);
            QFAIL("no exception");
        } catch (const QuarnStreamExceptions::read_exception& e) {
            QCOMPARE(QString(e.what()), QString("Unsupported encoding."));
        }
        QVERIFY(!in.is_open());
    }

    void readerRefusesFolder() {
        iFileStream in;
        QVERIFY_EXCEPTION_THROWN(in.open(m_dir.path().toLocal8Bit().constData(), StrConv::ENCODING_ANSI),
                                 QuarnStreamExceptions::read_exception);
    }

    // ---- writer ----

    void utf16FileStartsWithMark() {
        // putLine with true adds CR LF. A new UTF-16 file gets FF FE once, before the first line.
        const QString file = path("ab.txt");
        {
            oFileStream out(file.toLocal8Bit().constData(), StrConv::ENCODING_UTF16LE);
            QVERIFY(out.is_open());
            out.putLine(L"ab", true);
            QCOMPARE(out.getLineNumber(), 1);
        }
        // 'a' is 61 00, 'b' is 62 00, CR is 0D 00 and LF is 0A 00, all after the mark.
        QCOMPARE(readAll(file), QByteArray("\xFF\xFE\x61\x00\x62\x00\x0D\x00\x0A\x00", 10));
        // Appending to a non-empty file adds no second mark.
        {
            // A second writer appends to the existing file rather than truncating it, and with
            // false no line end follows "c".
            oFileStream out(file.toLocal8Bit().constData(), StrConv::ENCODING_UTF16LE);
            out.putLine(L"c", false);
        }
        QCOMPARE(readAll(file), QByteArray("\xFF\xFE\x61\x00\x62\x00\x0D\x00\x0A\x00\x63\x00", 12));
    }

    // clear empties the file but rewrites FF FE for UTF-16 and does not reset the line count,
    // which stays at 2.
    void clearKeepsMark_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("afterClear");
        QTest::addColumn<QByteArray>("afterLine");
        QTest::newRow("utf16") << 2 << QByteArray("\xFF\xFE", 2) << QByteArray("\xFF\xFEz\0", 4);
        QTest::newRow("ansi") << 0 << QByteArray() << QByteArray("z");
    }
    void clearKeepsMark() {
        QFETCH(int, encoding);
        QFETCH(QByteArray, afterClear);
        QFETCH(QByteArray, afterLine);
        const QString file = path("clear.txt");
        QFile::remove(file);
        oFileStream out(file.toLocal8Bit().constData(), encoding);
        out.putLine(L"first", true);
        out.putLine(L"second", true);
        out.clear();
        QCOMPARE(readAll(file), afterClear);
        QCOMPARE(out.getLineNumber(), 2);
        out.putLine(L"z", false);
        QCOMPARE(readAll(file), afterLine);
    }

    // putLine with a fixed buffer returns the units written and writes the buffer's own CR LF
    // as-is, adding no second line end.
    void fixedLines() {
        const QString file = path("fixed.txt");
        oFileStream out(file.toLocal8Bit().constData(), StrConv::ENCODING_ANSI);
        QuarnLine::quarnLine_t quarn = makeLine({{1, "0CODE"}});
        QCOMPARE(out.putLine(quarn, 514), 514u);
        ParameterLine::parameterLine_t parameter;
        for (auto& c : parameter.line)
            c = L'p';
        parameter.line[40] = L'\r';
        parameter.line[41] = L'\n';
        QCOMPARE(out.putLine(parameter, 42), 42u);
        QCOMPARE(out.getLineNumber(), 2);
        out.close();
        QCOMPARE(readAll(file), quarnText("0CODE").toLatin1() + QByteArray(40, 'p') + "\r\n");
    }

    // The size given must equal the buffer's own size, 514 for Quarn and 42 for parameter. The
    // exception records the size given, the size expected and the lines already written, and
    // what() is the default std::exception text.
    void badLineLength_data() {
        QTest::addColumn<bool>("quarn");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expected");
        QTest::newRow("quarn 513") << true << 513 << 514;
        QTest::newRow("quarn 42") << true << 42 << 514;
        QTest::newRow("parameter 41") << false << 41 << 42;
        QTest::newRow("parameter 514") << false << 514 << 42;
    }
    void badLineLength() {
        QFETCH(bool, quarn);
        QFETCH(int, size);
        QFETCH(int, expected);
        const QString file = path("bad.txt");
        QFile::remove(file);
        oFileStream out(file.toLocal8Bit().constData(), StrConv::ENCODING_UTF16LE);
        out.putLine(L"one", true);
        const QByteArray before = readAll(file);
        try {
            if (quarn)
                out.putLine(makeLine({}), static_cast<unsigned int>(size));
            else
                out.putLine(ParameterLine::parameterLine_t{}, static_cast<unsigned int>(size));
            QFAIL("no exception");
        } catch (const QuarnStreamExceptions::bad_line_length& e) {
            QCOMPARE(e.got, size);
            QCOMPARE(e.expected, expected);
            QCOMPARE(e.lineNumber, 1);
            QCOMPARE(QString(e.what()), QString(std::exception().what()));
        }
        QCOMPARE(out.getLineNumber(), 1);
        // A rejected line writes nothing and is not counted.
        QCOMPARE(readAll(file), before);
    }

    // Sizes 513 and 1 are wrong too, yet the message is "file is not open", so the open check
    // comes before the size check.
    void closedWriterRefuses_data() {
        QTest::addColumn<int>("form");
        QTest::newRow("text") << 0;
        QTest::newRow("quarn with wrong size") << 1;
        QTest::newRow("parameter with wrong size") << 2;
    }
    void closedWriterRefuses() {
        QFETCH(int, form);
        oFileStream out;
        QVERIFY(!out.is_open());
        try {
            if (form == 0)
                out.putLine(L"x", true);
            else if (form == 1)
                out.putLine(makeLine({}), 513);
            else
                out.putLine(ParameterLine::parameterLine_t{}, 1);
            QFAIL("no exception");
        } catch (const QuarnStreamExceptions::write_exception& e) {
            QCOMPARE(QString(e.what()), QString("file is not open"));
        }
        QCOMPARE(out.getLineNumber(), 0);
    }

    // A refused encoding throws from the constructor before any file is created.
    void writerRefusesEncoding_data() {
        QTest::addColumn<int>("encoding");
        QTest::newRow("utf8bom") << StrConv::ENCODING_UTF8BOM;
        QTest::newRow("utf16be") << StrConv::ENCODING_UTF16BE;
        QTest::newRow("negative") << -1;
    }
    void writerRefusesEncoding() {
        QFETCH(int, encoding);
        const QString file = path("refused.txt");
        try {
            oFileStream out(file.toLocal8Bit().constData(), encoding);
            QFAIL("no exception");
        } catch (const QuarnStreamExceptions::write_exception& e) {
            QCOMPARE(QString(e.what()), QString("Unsupported encoding."));
        }
        QVERIFY(!QFile::exists(file));
    }

    // An unopenable file is not reported at open; the first line is.
    void unopenableFile() {
        // A path in a missing folder does not throw at construction; is_open is false and the
        // first putLine throws.
        oFileStream out(path("no-such-folder/list.txt").toLocal8Bit().constData(), StrConv::ENCODING_ANSI);
        QVERIFY(!out.is_open());
        QVERIFY_EXCEPTION_THROWN(out.putLine(L"x", true), QuarnStreamExceptions::write_exception);
    }

    // A full disk must not pass for a written file.
    void failedWriteThrows_data() {
        QTest::addColumn<int>("encoding");
        QTest::newRow("ansi") << StrConv::ENCODING_ANSI;
        QTest::newRow("utf16") << StrConv::ENCODING_UTF16LE;
    }
    // /dev/full opens normally but every write fails for lack of space; the test is skipped where
    // it does not exist.
    void failedWriteThrows() {
        QFETCH(int, encoding);
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full");
        oFileStream out("/dev/full", encoding);
        QVERIFY(out.is_open());
        try {
            out.putLine(L"lost line", true);
            QFAIL("no exception");
        } catch (const QuarnStreamExceptions::write_exception& e) {
            QVERIFY2(QString(e.what()).startsWith("Write failed on /dev/full"), e.what());
        }
        // The failed line is not counted, and a later fixed-size put also throws.
        QCOMPARE(out.getLineNumber(), 0);
        QVERIFY_EXCEPTION_THROWN(out.putLine(makeLine({}), 514), QuarnStreamExceptions::write_exception);
    }

    // Every byte value survives ANSI writing and reading; beyond U+00FF is '?'.
    void ansiRoundTrip() {
        const QString file = path("bytes.txt");
        QFile::remove(file);
        std::wstring all;
        for (int b = 0; b < 256; ++b)
            all.push_back(static_cast<wchar_t>(b));
        {
            oFileStream out(file.toLocal8Bit().constData(), StrConv::ENCODING_ANSI);
            out.putLine(all, false);
            out.putLine(std::wstring(L"\x20AC|") + static_cast<wchar_t>(0x100), false);
        }
        QByteArray expected;
        for (int b = 0; b < 256; ++b)
            expected.append(static_cast<char>(b));
        expected.append("?|?");
        QCOMPARE(readAll(file), expected);

        iFileStream in;
        in.open(file.toLocal8Bit().constData(), StrConv::ENCODING_ANSI);
        std::wstring back;
        AMRKeyLine line;
        while (!in.eof()) {
            in.getline(line);
            // A separator goes before every line except the first; the line-number test still adds
            // one when an earlier line was empty.
            if (!back.empty() || in.getLineNumber() > 1)
                back.push_back(L'\n');
            back += line.rawLine;
        }
        QCOMPARE(q(back), q(all) + "?|?");
    }

    void utf16RoundTrip() {
        const QString file = path("units.txt");
        QFile::remove(file);
        // A surrogate pair and 0xFFFF must survive as separate units; the reader keeps CR and
        // drops LF, hence the "\r" in the check.
        const std::wstring text = {L'\x20AC', L'\xD83D', L'\xDE00', L'\xFFFF', L'\x0100', L'a'};
        {
            oFileStream out(file.toLocal8Bit().constData(), StrConv::ENCODING_UTF16LE);
            out.putLine(text, true);
        }
        iFileStream in;
        in.open(file.toLocal8Bit().constData(), StrConv::ENCODING_UTF16LE);
        AMRKeyLine line;
        in.getline(line);
        QCOMPARE(q(line.rawLine), q(text) + "\r");
    }
};

TS_TEST(StreamTest)
#include "tst_streams.moc"
