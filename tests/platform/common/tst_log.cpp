/*
 * Tests the logging and string helpers: `string_format::generate` fills numbered placeholders,
 * `fs::error` composes its message from a context and `errno`, and `io::log::writer<T>::write`
 * appends time-stamped, level-padded, class-tagged lines to the file named by the shared
 * `io::log::initializer::m_logFileName`. That file name is static state shared by every test, so
 * each test sets it before writing.
 */
#include "fs_error.h"
#include "log.h"
#include "string_format.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "OtherAccount.h"
#include "PlantedPaths.h"
#include "TestRegistry.h"

#include <cerrno>
#include <fstream>
#include <sstream>

// Declared only, never defined: the log tag is taken from the type's name alone, so an incomplete
// type is enough.
class TessalineProcessor;
class DBManager;

namespace {
// An unopenable or missing file reads as empty, which then splits into one line and fails the line
// count.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class LogTest : public QObject {
    Q_OBJECT

private slots:
    void generate_data() {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("expected");
        using string_format::generate;
        auto s = [](const std::string& t) { return QString::fromStdString(t); };
        QTest::newRow("command") << s(generate("Command: %1 %2", std::string("/platform-tools/adb.exe"), "devices"))
                                 << "Command: /platform-tools/adb.exe devices";
        QTest::newRow("twice") << s(generate("%1-%1", "a")) << "a-a";
        // A placeholder without an argument, and `%0`, are left as written.
        QTest::newRow("missing arg") << s(generate("%1 %3 %0", "a", "b")) << "a %3 %0";
        QTest::newRow("unused arg") << s(generate("none", "a")) << "none";
        // Only one digit is read after `%`, so `%12` is `%1` followed by a literal `2`.
        QTest::newRow("digit after") << s(generate("%12", "x")) << "x2";
        // The rows expect the highest placeholders to be filled first: `%2` becomes `%1`, giving
        // "%1 %1", and then both become "a".
        QTest::newRow("lower inserted") << s(generate("%2 %1", "a", "%1")) << "a a";
        QTest::newRow("higher inserted") << s(generate("%1", "x%2", "y")) << "x%2";
        QTest::newRow("own inserted") << s(generate("%1", "%1")) << "%1";
        QTest::newRow("empty arg") << s(generate("[%1]", "")) << "[]";
        QTest::newRow("negative int") << s(generate("%1", -5)) << "-5";
        enum class E { A = 0, B = 1 };
        QTest::newRow("enum") << s(generate("%1", E::B)) << "1";
        QTest::newRow("no args") << s(generate("%1")) << "%1";
    }
    void generate() {
        QFETCH(QString, result);
        QFETCH(QString, expected);
        QCOMPARE(result, expected);
    }

    // The replacement contains the searched text, so rescanning it would never end; each "a" is
    // replaced once.
    void findAndReplaceDoesNotLoop() {
        std::string text = "aXa";
        algorithm::find_and_replace(text, "a", [] { return std::string("aa"); });
        QCOMPARE(QString::fromStdString(text), QString("aaXaa"));
    }

    void fsErrorMessage() {
        // Cleared first so the message has no `errno` suffix.
        errno = 0;
        fs::error plain("fs::file::create : [/x]");
        QCOMPARE(QString(plain.what()), QString("fs::error : fs::file::create : [/x]"));
        errno = 0;
        // Opening in a missing folder fails and sets `errno`, which the next `fs::error` appends
        // as its `strerror` text.
        std::ofstream missing("/nonexistent-folder/x/y");
        const int code = errno;
        QVERIFY(code != 0);
        fs::error withErrno("fs::file::create : [/nonexistent-folder/x/y]");
        QCOMPARE(QString(withErrno.what()),
                 QString("fs::error : fs::file::create : [/nonexistent-folder/x/y] : ") + std::strerror(code));
    }

    void lineFormat() {
        QTemporaryDir dir;
        const QString path = dir.filePath("tessaline.log");
        io::log::initializer::m_logFileName = path.toStdString();
        io::log::writer<TessalineProcessor>::write(io::log::Normal, "hello %1", std::string("world"));
        io::log::writer<TessalineProcessor>::write(io::log::Err, std::string(""));
        io::log::writer<DBManager>::write(io::log::Critical, "x");
        io::log::writer<DBManager>::write(io::log::None, "n");
        const QList<QByteArray> lines = readAll(path).split('\n');
        // Four lines, each ending "\r\n"; splitting on '\n' leaves the '\r' on each and an empty
        // fifth entry.
        QCOMPARE(lines.size(), 5);
        QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d$");
        QVERIFY(time.match(QString(lines[0].left(8))).hasMatch());
        // After the eight-character time, the level is right-aligned in eight characters, then two
        // blanks and the tag in braces.
        QCOMPARE(lines[0].mid(8), QByteArray(" log   Normal  {TessalineProcessor} hello world\r"));
        QCOMPARE(lines[1].mid(8), QByteArray(" log      Err  {TessalineProcessor} \r"));
        QCOMPARE(lines[2].mid(8), QByteArray(" log Critical  {DBManager} x\r"));
        QCOMPARE(lines[3].mid(8), QByteArray(" log     None  {DBManager} n\r"));
        QCOMPARE(lines[4], QByteArray());
    }

    void debugNeverWritten() {
        QTemporaryDir dir;
        const QString path = dir.filePath("debug.log");
        io::log::initializer::m_logFileName = path.toStdString();
        io::log::writer<TessalineProcessor>::write(io::log::Debug, "hidden");
        // A Debug line is dropped before the file is opened, so the file is not even created.
        QVERIFY(!QFile::exists(path));
    }

    void unopenableFileLosesLine() {
        io::log::initializer::m_logFileName = "/nonexistent-folder/tessaline.log";
        // The folder does not exist, so the open fails; the call must return without creating
        // anything.
        io::log::writer<TessalineProcessor>::write(io::log::Normal, "lost");
        QVERIFY(!QFile::exists("/nonexistent-folder/tessaline.log"));
    }

    // What another account put at the log's place in a folder open to all: no
    // line goes through a link or into a file with a second name, and a named
    // pipe never holds the writer (a run whose log is a pipe would hang for ever).
    void nothingPlantedAtTheLogIsWrittenThrough_data() {
        QTest::addColumn<QString>("kind");
        for (const QString& kind : support::PlantedPaths::kinds())
            QTest::newRow(qPrintable(kind)) << kind;
    }
    void nothingPlantedAtTheLogIsWrittenThrough() {
        QFETCH(QString, kind);
        const support::OtherAccount::SharedFolder folder(01777);
        const support::PlantedPaths planted;
        const QString log = folder.filePath("tessaline.log");
        // An empty result means the planting succeeded.
        QCOMPARE(planted.plant(kind, log), QString());
        const QByteArray before = planted.victimDigest();
        io::log::initializer::m_logFileName = log.toStdString();
        QElapsedTimer clock;
        clock.start();
        io::log::writer<TessalineProcessor>::write(io::log::Err, "a line of the run");
        // A writer held open by a planted pipe would block here, and the two-second limit catches
        // that.
        QVERIFY(clock.elapsed() < 2000);
        // Moved off the planted path before the victim's digest is compared, so later tests do not
        // write there.
        io::log::initializer::m_logFileName = "NO_LOG_FILE";
        QCOMPARE(planted.victimDigest(), before);
    }

    void tagIsPlainClassName() {
        // Both calls give the bare class name, the same text the log lines show in braces.
        QCOMPARE(QString::fromStdString(typename_hash<TessalineProcessor>::value()), QString("TessalineProcessor"));
        QCOMPARE(QString::fromStdString(typename_hash<DBManager>::gen_value()), QString("DBManager"));
    }
};

TS_TEST(LogTest)
#include "tst_log.moc"
