#pragma once

// The handheld simulator as a process of its own on 127.0.0.2, for the link
// benchmarks: the program's side and the handheld's side then do not share a CPU
// thread, as on a real cable. Needs TS_HANDHELD_SIM_PATH.

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>

namespace support {

inline const char* const kBenchHandheldAddress = "127.0.0.2";

// A port of 127.0.0.2 that nobody listens on right now.
inline quint16 freeBenchPort() {
    QTcpServer probe;
    probe.listen(QHostAddress(QString::fromLatin1(kBenchHandheldAddress)), 0);
    return probe.serverPort();
}

class HandheldSimProcess {
public:
    HandheldSimProcess(const QString& db, quint16 port, const QStringList& extra) {
        m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        m_process.start(QStringLiteral(TS_HANDHELD_SIM_PATH),
                        QStringList{"--db", db, "--address", QString::fromLatin1(kBenchHandheldAddress), "--port",
                                    QString::number(port)} +
                            extra);
        m_process.waitForStarted(5000);
        QByteArray seen;
        QElapsedTimer clock;
        clock.start();
        while (!seen.contains("listening") && clock.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            seen += m_process.readAllStandardError();
        }
        m_ready = seen.contains("listening");
    }
    ~HandheldSimProcess() {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

} // namespace support
