/*
 * Checks that myMessageOutput writes each message as its text followed by the source file, line
 * and function in brackets, sending debug messages to stdout and every other type to stderr.
 * StreamCapture points a standard stream's file descriptor at a temporary file and later puts the
 * saved descriptor back, so the tests can read what the handler printed. Each test creates its
 * captures in an inner block and calls take() before the block ends, so both streams are already
 * restored when QCOMPARE reports a mismatch.
 */
#include "MessageOutput.h"

#include <QTemporaryFile>
#include <QtTest>

#include "TestRegistry.h"

#include <cstdio>
#include <unistd.h>

namespace {

// Sends one of the process's standard streams into a file for the life of the object.
class StreamCapture {
public:
    // Flushing before the redirect keeps output buffered earlier in the run from landing in the
    // capture file.
    explicit StreamCapture(FILE* stream) : m_stream(stream), m_fd(fileno(stream)) {
        std::fflush(m_stream);
        m_file.open();
        // The original descriptor is duplicated so that restore() can put it back with dup2.
        m_saved = ::dup(m_fd);
        ::dup2(m_file.handle(), m_fd);
    }
    ~StreamCapture() { restore(); }

    // restore() runs first so the final flush writes into the file before it is reopened by name
    // and read whole; a file that cannot be opened yields an empty array.
    QByteArray take() {
        restore();
        QFile reader(m_file.fileName());
        return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
    }

private:
    // m_saved is set to -1 after one restore, so calling take() and then the destructor restores
    // only once.
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(m_stream);
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    FILE* m_stream;
    int m_fd;
    int m_saved = -1;
    QTemporaryFile m_file;
};

} // namespace

class MessageOutputTest : public QObject {
    Q_OBJECT

private slots:
    // Only the debug row expects stdout; info, warning, critical and fatal all expect stderr.
    void streams_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("toStdout");
        QTest::newRow("debug") << int(QtDebugMsg) << true;
        QTest::newRow("info") << int(QtInfoMsg) << false;
        QTest::newRow("warning") << int(QtWarningMsg) << false;
        QTest::newRow("critical") << int(QtCriticalMsg) << false;
        QTest::newRow("fatal") << int(QtFatalMsg) << false;
    }

    void streams() {
        QFETCH(int, type);
        QFETCH(bool, toStdout);
        const QMessageLogContext context("src/file.cpp", 12, "void f(int)", "default");
        QByteArray out;
        QByteArray err;
        {
            StreamCapture captureOut(stdout);
            StreamCapture captureErr(stderr);
            myMessageOutput(static_cast<QtMsgType>(type), context, QStringLiteral("hello"));
            err = captureErr.take();
            out = captureOut.take();
        }
        // The category given in the context does not appear in the expected line.
        const QByteArray line("hello (src/file.cpp:12, void f(int))\n");
        QCOMPARE(out, toStdout ? line : QByteArray());
        QCOMPARE(err, toStdout ? QByteArray() : line);
    }

    void emptyContext() {
        QByteArray out;
        {
            StreamCapture capture(stdout);
            myMessageOutput(QtDebugMsg, QMessageLogContext(), QStringLiteral("\"quoted\""));
            out = capture.take();
        }
        QCOMPARE(out, QByteArray("\"quoted\" ((null):0, (null))\n"));
    }

    void installedHandlerReceivesQDebug() {
        // The previous handler is kept and reinstalled after the capture, so later tests do not go
        // through myMessageOutput.
        const QtMessageHandler previous = qInstallMessageHandler(myMessageOutput);
        QByteArray out;
        {
            StreamCapture capture(stdout);
            qDebug() << QStringLiteral("/opt/t/manual_identification.csv");
            out = capture.take();
        }
        qInstallMessageHandler(previous);
        // qDebug quotes a QString, so the expected line starts with the quoted path and ends with
        // the bracketed context.
        QVERIFY2(out.startsWith("\"/opt/t/manual_identification.csv\" ("), out.constData());
        QVERIFY(out.endsWith(")\n"));
    }
};

TS_TEST(MessageOutputTest)
#include "tst_message_output.moc"
