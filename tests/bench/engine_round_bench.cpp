// A round of 10,000 meters loaded onto a simulated cabled handheld and unloaded
// again through the whole program path (processor, batch, transfers, round
// engine), each command timed against the two raw database transfers of the
// same database measured in the same run. Prints the figures and the ratios.
//
// ENGINE_BENCH_METERS chooses the number of meters.

#include "TessalineProcessor.h"
#include "DownloadFileService.h"
#include "UploadFileService.h"

#include "adb/AdbForwardRouter.h"
#include "adb/FakeAdbControl.h"
#include "handheld/HandheldSimulator.h"

#include <LogInitializer.h>
#include <MeterSubscriberQuarnModel.h>
#include <RoundQuarnModel.h>
#include <StrConv.h>
#include <oFileStream.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr quint16 kHandheldPort = 8093;
const char* const kSerial = "R58M12ABCDEF";

bool writeRound(const QString& path, int meters) {
    oFileStream out(path.toUtf8().constData(), StrConv::ENCODING_ANSI);
    RoundQuarnModel header;
    header.setCode(L"BENCH01");
    header.setName(L"TOURNEE BENCH");
    out.putLine(header.toQuarnLine(), 514);
    for (int i = 1; i <= meters; ++i) {
        MeterSubscriberQuarnModel m;
        m.setSubscriberCardOrder(i);
        m.setSubscriberInformation(L"ABONNE " + std::to_wstring(i));
        m.setMeterInformation(L"Compteur " + std::to_wstring(i));
        m.setMeterSerialNumber(L"B" + std::to_wstring(1000000 + i));
        m.setMeterWheels(5);
        m.setMeterAuthorizedChange(true);
        m.setMeterPreviousReadingDate(1734000000);
        m.setMeterPreviousReadingIndex(1000 + i);
        out.putLine(m.toQuarnLine(), 514);
    }
    out.close();
    return QFile(path).size() == qint64(514) * (meters + 1);
}

// Runs a script through the processor in this thread; seconds, or -1.
double runScript(const QString& folder, const QByteArray& script) {
    QFile file(folder + "/script.txt");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size())
        return -1;
    file.close();
    QFile::remove(folder + "/status.txt");
    const QString previousDir = QDir::currentPath();
    TessalineProcessor::setProgramFolder(folder);
    QElapsedTimer clock;
    clock.start();
    double seconds = -1;
    {
        TessalineProcessor processor;
        QSignalSpy finished(&processor, &TessalineProcessor::finished);
        processor.setup(folder + "/script.txt", folder + "/status.txt", false);
        processor.start();
        if (finished.wait(1800000) && processor.wait(60000))
            seconds = clock.elapsed() / 1000.0;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TessalineProcessor::setProgramFolder(QString());
    QDir::setCurrent(previousDir);
    QFile status(folder + "/status.txt");
    if (!status.open(QIODevice::ReadOnly) || status.readAll().contains("|ERROR|"))
        return -1;
    return seconds;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const int meters =
        qEnvironmentVariableIsSet("ENGINE_BENCH_METERS") ? qEnvironmentVariableIntValue("ENGINE_BENCH_METERS") : 10000;
    QTemporaryDir dir;
    const QString folder = dir.path();
    io::log::initializer::m_logFileName = "NO_LOG_FILE";
    QDir().mkpath(folder + "/handheld");
    QProcess init;
    init.start(QStringLiteral(TS_BIN_DIR "/kestrel-init"), {folder + "/handheld"});
    if (!init.waitForFinished(60000) || init.exitCode() != 0) {
        std::fprintf(stderr, "kestrel-init failed\n");
        return 1;
    }
    FakeAdbControl adb(folder);
    if (!adb.install())
        return 1;
    adb.setDevices({{kSerial, "device"}});
    AdbForwardRouter router(adb.toolFolder());
    HandheldSimulator handheld;
    handheld.setSerial(kSerial);
    handheld.setDatabasePath(folder + "/handheld/sorbenne.db");
    if (!handheld.listen(QHostAddress("127.0.0.1"), 0))
        return 1;
    router.addHandheld(kSerial, handheld.port());
    if (!router.listen(kHandheldPort)) {
        std::fprintf(stderr, "port %d is taken\n", kHandheldPort);
        return 1;
    }
    if (!writeRound(folder + "/round.rtr", meters))
        return 1;

    const double load = runScript(folder, "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr\r\n");
    const double unload = runScript(folder, "UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr\r\n");
    if (load < 0 || unload < 0) {
        std::fprintf(stderr, "a command failed\n");
        return 1;
    }

    // The raw transfers of the same (loaded) database, without the engine.
    Record record;
    record.serial = kSerial;
    record.address = "127.0.0.1";
    record.port = kHandheldPort;
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(folder);
    double raw = -1;
    {
        QElapsedTimer clock;
        clock.start();
        bool ok = false;
        {
            DownloadFileService download;
            QEventLoop loop;
            QObject::connect(&download, &DownloadFileService::finished, &loop, [&] {
                ok = true;
                loop.quit();
            });
            QObject::connect(&download, &DownloadFileService::error, &loop, &QEventLoop::quit);
            QObject::connect(&download, &DownloadFileService::problemConnectionDevice, &loop, &QEventLoop::quit);
            download.setup(record, DownloadFileType::Database);
            download.run();
            if (!ok)
                loop.exec();
        }
        bool sent = false;
        if (ok) {
            UploadFileService upload;
            QEventLoop loop;
            QObject::connect(&upload, &UploadFileService::finished, &loop, [&] {
                sent = true;
                loop.quit();
            });
            QObject::connect(&upload, &UploadFileService::error, &loop, &QEventLoop::quit);
            QObject::connect(&upload, &UploadFileService::problemConnectionDevice, &loop, &QEventLoop::quit);
            upload.setup(record, UploadFileType::Database);
            upload.run();
            if (!sent)
                loop.exec();
        }
        if (sent)
            raw = clock.elapsed() / 1000.0;
    }
    QDir::setCurrent(previousDir);
    if (raw <= 0) {
        std::fprintf(stderr, "the raw transfers failed\n");
        return 1;
    }
    const qint64 size = QFile(folder + "/handheld/sorbenne.db").size();
    std::printf("round of %d meters, database %lld bytes\n", meters, static_cast<long long>(size));
    std::printf("raw download + upload : %8.3f s\n", raw);
    std::printf("DOWNLOADROUND         : %8.3f s  ratio %.2f\n", load, load / raw);
    std::printf("UPLOADROUND           : %8.3f s  ratio %.2f\n", unload, unload / raw);
    return 0;
}
