// The block reader (which the round engine reads its line files with) must hand
// out, whatever its block size, exactly the lines, line numbers and errors the
// whole-file reader gives for the same bytes: both are read here side by side
// over files that put line ends, UTF-16 units and over-long lines across block
// boundaries.

#include "BlockLineReader.h"
#include "QuarnLine.h"
#include "StrConv.h"
#include "iFileStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <exception>
#include <type_traits>

// Registers std::string so raw file bytes can be a QTest data column.
Q_DECLARE_METATYPE(std::string)

namespace {

// Encodes the text as UTF-16LE, low byte first, behind an FF FE mark unless `mark` is false; for
// example u"A" gives FF FE 41 00. Each char16_t is one unit, so a surrogate pair must be given as
// its two units.
std::string utf16(const std::u16string& text, bool mark = true) {
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

QString entry(int number, const wchar_t* line, unsigned int size) {
    QString text = QString::number(number) + ":";
    for (unsigned int i = 0; i < size; ++i)
        text += line[i] == L'\0' ? QStringLiteral("\\0") : QString(QChar(static_cast<ushort>(line[i])));
    return text;
}

// Every line a reader hands out, with its number, or the error of its call.
template <typename Reader> QStringList readAll(Reader& in, unsigned int size) {
    QStringList out;
    while (!in.eof()) {
        QuarnLine::quarnLine_t line;
        try {
            // A throwing call is listed as "number!message" and reading goes on, so both readers
            // must also agree on everything that follows an error.
            in.getline(size, line);
        } catch (const std::exception& e) {
            out << QString::number(in.getLineNumber()) + "!" + e.what();
            continue;
        }
        // For the whole-file reader only, a set FAILBIT after getline ends the list without adding
        // an entry for that call.
        if constexpr (std::is_same_v<Reader, iFileStream>)
            if ((in.rdstate() & iFileStream::FAILBIT) != 0)
                break;
        out << entry(in.getLineNumber(), line.line, size);
    }
    return out;
}

QStringList wholeFileReader(const QString& path, int encoding, unsigned int size) {
    iFileStream in;
    in.open(path.toLocal8Bit().constData(), encoding);
    return readAll(in, size);
}

QStringList blockReader(const QString& path, int encoding, unsigned int size, std::size_t block) {
    // The block size comes from the caller so one file can be read with several sizes.
    BlockLineReader in(block);
    in.open(path.toStdString(), encoding);
    return readAll(in, size);
}

} // namespace

class BlockLineReaderTest : public QObject {
    Q_OBJECT

private slots:
    void sameLinesAsTheWholeFileReader_data() {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<unsigned int>("size");
        const int ansi = StrConv::ENCODING_ANSI;
        const int wide = StrConv::ENCODING_UTF16LE;
        // 300 lines whose lengths step through 17 sizes, so the line ends land at many different
        // offsets within a block.
        std::string many;
        for (int i = 0; i < 300; ++i)
            many += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 17), 'x') + "\r\n";
        std::string roundLines;
        // Forty lines of "1", 511 letters and CR LF, 514 characters each.
        for (int i = 0; i < 40; ++i)
            roundLines += "1" + std::string(511, static_cast<char>('A' + i % 26)) + "\r\n";
        // The 5000-character line is far over the size of 25 and spans many blocks, and the lines
        // before and after it must still come out the same.
        const std::string overLong = "short\r\n" + std::string(5000, 'z') + "\r\nafter\r\n";

        QTest::newRow("CR LF lines") << std::string("AB\r\nCD\r\n") << ansi << 25u;
        QTest::newRow("LF only, no last line end") << std::string("AB\nCD") << ansi << 25u;
        QTest::newRow("empty file") << std::string() << ansi << 25u;
        QTest::newRow("blank lines and a lone LF") << std::string("\n\n  \r\n x\n") << ansi << 25u;
        QTest::newRow("bytes above 0x7F") << std::string("\xE9t\xE9\x80\xFF\r\n") << ansi << 25u;
        QTest::newRow("a line of exactly the size") << std::string(25, 'q') + "\nend" << ansi << 25u;
        QTest::newRow("a line one over the size") << std::string(26, 'q') + "\nend\n" << ansi << 25u;
        QTest::newRow("a line over many blocks, then one more") << overLong << ansi << 25u;
        QTest::newRow("300 lines") << many << ansi << 40u;
        QTest::newRow("round-sized lines") << roundLines << ansi << QuarnLine::LENGTH;
        QTest::newRow("UTF-16LE lines") << utf16(u"AB\r\nCD\r\n") << wide << 25u;
        // U+0A41 is 41 0A and U+010A is 0A 01: an LF byte that ends no line.
        QTest::newRow("UTF-16LE LF bytes inside units") << utf16(u"\u0A41\u010A\n\u0A0A\r\n") << wide << 25u;
        // One stray byte after the last full UTF-16 unit.
        QTest::newRow("UTF-16LE odd last byte") << utf16(u"AB\nC") + "\x0A" << wide << 25u;
        QTest::newRow("UTF-16LE mark only") << std::string("\xFF\xFE") << wide << 25u;
        QTest::newRow("UTF-16LE without its mark") << utf16(u"AB\r\n", false) << wide << 25u;
        QTest::newRow("UTF-16LE one byte") << std::string("A") << wide << 25u;
        QTest::newRow("UTF-16LE empty") << std::string() << wide << 25u;
        QTest::newRow("UTF-16LE over-long line")
            << utf16(std::u16string(700, u'\u00E9') + u"\r\nok\r\n") << wide << 25u;
        QTest::newRow("UTF-16LE round-sized lines")
            << utf16(std::u16string(roundLines.begin(), roundLines.end())) << wide << QuarnLine::LENGTH;
    }

    void sameLinesAsTheWholeFileReader() {
        QFETCH(std::string, bytes);
        QFETCH(int, encoding);
        QFETCH(unsigned int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("lines.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        file.close();
        // The whole-file reader's list is the reference for every block size.
        const QStringList expected = wholeFileReader(path, encoding, size);
        // Block sizes 4, 5 and 7 split CR LF pairs and UTF-16 units at different offsets (5 and 7
        // are odd), 64 is a small typical size, and 1 << 20 = 1048576 holds every file here in one
        // block.
        for (std::size_t block :
             {std::size_t(4), std::size_t(5), std::size_t(7), std::size_t(64), std::size_t(1) << 20})
            QCOMPARE(blockReader(path, encoding, size, block), expected);
    }

    void refusesWhatTheWholeFileReaderRefuses() {
        QTemporaryDir dir;
        // Opening a file that does not exist must throw.
        BlockLineReader missing;
        QVERIFY_EXCEPTION_THROWN(missing.open(dir.filePath("none.txt").toStdString(), StrConv::ENCODING_ANSI),
                                 std::exception);
        const QString path = dir.filePath("lines.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("AB\r\n");
        file.close();
        BlockLineReader otherEncoding(4);
        // The file holds plain ANSI bytes "AB\r\n", and opening it as UTF-16BE must throw, even
        // with a 4-byte block.
        QVERIFY_EXCEPTION_THROWN(otherEncoding.open(path.toStdString(), StrConv::ENCODING_UTF16BE), std::exception);
    }
};

TS_TEST(BlockLineReaderTest)

#include "tst_block_line_reader.moc"
