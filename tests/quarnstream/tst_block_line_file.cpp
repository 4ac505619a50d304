// The block writer (which the round engine unloads with) must put in the file
// exactly the bytes the line stream writes for the same lines: both write here
// side by side, lines that hold characters beyond each encoding's reach.

#include "BlockLineFile.h"
#include "QuarnLine.h"
#include "StrConv.h"
#include "oFileStream.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <vector>

// Registers the vector type with Qt's meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(std::vector<unsigned int>)

namespace {

// Builds one full round line with blanks everywhere, the given characters from the start, and CR
// LF in the last two slots; characters past LENGTH - 2 are dropped, so the line end always
// survives.
QuarnLine::quarnLine_t lineOf(const std::vector<unsigned int>& characters) {
    QuarnLine::quarnLine_t line;
    for (unsigned int k = 0; k < QuarnLine::LENGTH; ++k)
        line.line[k] = L' ';
    for (std::size_t k = 0; k < characters.size() && k < QuarnLine::LENGTH - 2; ++k)
        line.line[k] = static_cast<wchar_t>(characters[k]);
    line.line[QuarnLine::LENGTH - 2] = L'\r';
    line.line[QuarnLine::LENGTH - 1] = L'\n';
    return line;
}

QByteArray read(const QString& path) {
    QFile file(path);
    // A fixed marker stands in for the bytes when the file cannot be opened; the size check in the
    // test keeps two unreadable files from comparing equal and passing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
}

} // namespace

class BlockLineFileTest : public QObject {
    Q_OBJECT

private slots:
    void writesTheLineStreamsBytes_data() {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<std::vector<unsigned int>>("characters");
        QTest::addColumn<int>("lines");
        const std::vector<unsigned int> latin{'A', 0xE9, 0xFF, '0'};
        // Characters outside both encodings' comfortable range: two above U+00FF that ANSI cannot
        // hold, one outside the basic plane that UTF-16 writes as a surrogate pair, and 0x110000,
        // just above the last Unicode code point.
        const std::vector<unsigned int> beyond{0x20AC, 0xFFFD, 0x1F600, 0x110000, 'z'};
        QTest::newRow("ANSI, ISO 8859-1") << int(StrConv::ENCODING_ANSI) << latin << 3;
        QTest::newRow("ANSI, '?' above U+00FF") << int(StrConv::ENCODING_ANSI) << beyond << 3;
        QTest::newRow("UTF-16LE, mark first") << int(StrConv::ENCODING_UTF16LE) << latin << 3;
        QTest::newRow("UTF-16LE, surrogate pairs and '?'") << int(StrConv::ENCODING_UTF16LE) << beyond << 3;
        // More than one block of the writer's.
        QTest::newRow("UTF-16LE, blocks") << int(StrConv::ENCODING_UTF16LE) << beyond << 1200;
    }
    void writesTheLineStreamsBytes() {
        QFETCH(int, encoding);
        QFETCH(std::vector<unsigned int>, characters);
        QFETCH(int, lines);
        QTemporaryDir dir;
        const QString streamed = dir.filePath("stream.rtr");
        const QString blocked = dir.filePath("block.rtr");
        const QuarnLine::quarnLine_t line = lineOf(characters);
        {
            oFileStream out(streamed.toLocal8Bit().constData(), encoding);
            for (int k = 0; k < lines; ++k)
                out.putLine(line, QuarnLine::LENGTH);
        }
        BlockLineFile out(blocked.toStdString(), encoding);
        for (int k = 0; k < lines; ++k)
            out.putLine(line);
        // Closed explicitly because `out` is still in scope when the file is read below.
        out.close();
        const QByteArray expected = read(streamed);
        // Each line must give at least LENGTH bytes; with 3 lines that is 3 * LENGTH, and UTF-16
        // needs about twice as many. This rejects an empty or marker reference before the
        // byte-for-byte comparison.
        QVERIFY(expected.size() >= lines * int(QuarnLine::LENGTH));
        QVERIFY(read(blocked) == expected);
    }
};

TS_TEST(BlockLineFileTest)
#include "tst_block_line_file.moc"
