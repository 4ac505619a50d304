/*
 * Checks that a library (through LogProbe) and the program (through io::log::writer) share one log
 * file name: lines from both land in the same file, and a name the library sets is the one the
 * program reads and writes to. cleanup puts the shared name back after each test.
 */
#include "LogProbe.h"
#include "log.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

class TessalineProcessor;

class SharedLogTest : public QObject {
    Q_OBJECT

private:
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    // Runs after every test, so the next test starts from this fixed name rather than from a file
    // in a removed temporary folder.
    void cleanup() { io::log::initializer::m_logFileName = "NO_LOG_FILE"; }

    void libraryLineLandsInProgramFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("tessaline.log");
        io::log::initializer::m_logFileName = path.toStdString();
        LogProbe::writeLine("from the library");
        io::log::writer<TessalineProcessor>::write(io::log::Normal, "from the program");
        const QList<QByteArray> lines = readAll(path).split('\n');
        // Two lines, each ending in "\r\n", split on '\n' into three pieces, the last one empty.
        QCOMPARE(lines.size(), 3);
        // mid(8) leaves each line's first eight bytes unchecked.
        QCOMPARE(lines[0].mid(8), QByteArray(" log   Normal  {LogProbe} from the library\r"));
        QCOMPARE(lines[1].mid(8), QByteArray(" log   Normal  {TessalineProcessor} from the program\r"));
    }

    void nameSetInLibraryIsSeenByProgram() {
        QTemporaryDir dir;
        const QString path = dir.filePath("other.log");
        LogProbe::setLogFileName(path.toStdString());
        QCOMPARE(QString::fromStdString(io::log::initializer::m_logFileName), path);
        io::log::writer<TessalineProcessor>::write(io::log::Warn, "seen");
        QVERIFY(readAll(path).endsWith(" log     Warn  {TessalineProcessor} seen\r\n"));
    }
};

TS_TEST(SharedLogTest)
#include "tst_shared_log.moc"
