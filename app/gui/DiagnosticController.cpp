/*
 * Runs five checks on a handheld named by its serial, in a fixed order, each later one only while
 * lastResult holds: USB presence through a UsbProbe, its debug interface, the debug bridge's start
 * check, the bridge's device listing, and a communication test on worker threads. Every result
 * goes out as testDone to recordTest, which forwards it as actionChanged and picks the help text.
 * m_run numbers the runs so a late worker result from an older run is dropped; m_workers keeps
 * each worker thread with its processor until that thread ends.
 */
#include "DiagnosticController.h"

#include "TessalineProcessor.h"
#include "AdbOutputParser.h"
#include "DebugBridgeCheck.h"

#include <ProgramNames.h>
#include <StartableProgram.h>
#include <UdevUsbProbe.h>
#include <UsbProbe.h>
#include <log.h>

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

const QString DiagnosticController::ADB_EXECUTABLE_PATH = QLatin1Char('/') + QLatin1String(ProgramNames::kDebugBridge);

namespace {
// A worker still running when the controller goes (tests) is given this long to end.
constexpr unsigned long kWorkerJoinMs = 120000;
using Log = io::log::writer<DiagnosticController>;
} // namespace

DiagnosticController::DiagnosticController(QObject* parent)
    : QObject(parent), m_probe(std::make_unique<UdevUsbProbe>()) {
    // Registered by name so a Test can travel as a signal argument across a queued, cross-thread
    // connection.
    qRegisterMetaType<DiagnosticController::Test>("DiagnosticController::Test");
    m_testNames << tr("Appareil connecté") << tr("Driver adb") << tr("Outil ADB") << tr("Autorisations de l'appareil")
                << tr("Test communication");
    // Direct, so the result is recorded before the emit returns, even when a worker thread emits
    // it; executeProcess reads lastResult right after each testDone and relies on this.
    connect(this, &DiagnosticController::testDone, this, &DiagnosticController::recordTest, Qt::DirectConnection);
}

DiagnosticController::~DiagnosticController() {
    // Disconnecting first keeps the finished handler, which edits m_workers, from running on a
    // controller being destroyed; the processor and thread are then freed here instead.
    for (const Worker& worker : qAsConst(m_workers)) {
        worker.thread->disconnect(this);
        worker.thread->wait(kWorkerJoinMs);
        delete worker.processor;
        delete worker.thread;
    }
}

void DiagnosticController::setUsbProbe(std::unique_ptr<UsbProbe> probe) {
    m_probe = std::move(probe);
}

bool DiagnosticController::isValidSerial(const QString& serial) {
    // At least one letter, digit, dot, underscore, colon or hyphen, and nothing else: "R58M1.2_a"
    // matches, while an empty serial or "ab c" does not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    return pattern.match(serial).hasMatch();
}

int DiagnosticController::permissionState(const QString& listing, const QString& serial) {
    // 2 means not listed, 1 listed without rights, 0 usable; the last recognised word for the
    // serial wins, and lines without a tab, such as the empty ones a CRLF split leaves, are
    // skipped. Example: "abc1<tab>unauthorized" for serial "ABC1" gives 1.
    int state = 2;
    const QStringList lines = listing.split(QRegularExpression(QStringLiteral("[\r\n]")));
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 2 || fields.at(0).trimmed().compare(serial, Qt::CaseInsensitive) != 0)
            continue;
        const QString word = fields.at(1).trimmed();
        if (word == QLatin1String("device"))
            state = 0;
        else if (word == QLatin1String("unauthorized") || word.startsWith(QLatin1String("no permissions")))
            state = 1;
    }
    return state;
}

QString DiagnosticController::adbPath() const {
    // The program folder, never the folder the program was started from.
    return TessalineProcessor::programFolder() + ADB_EXECUTABLE_PATH;
}

void DiagnosticController::resetRun() {
    // Bumping the run number orphans any communication search still running, whose result
    // onDevicesFound then drops.
    ++m_run;
    m_deviceFound = false;
    m_adbInterfaceState = 0;
    m_adbToolFound = false;
    m_adbToolRefusal.clear();
    m_permissionState = 2;
    m_statesActions.clear();
    m_helpMessage.clear();
    m_helpTitle.clear();
    m_devices.clear();
    m_serialRefused = false;
    m_usbDevice.reset();
}

void DiagnosticController::executeProcess(QString deviceId) {
    resetRun();
    m_deviceId = deviceId;

    const QString ids = searchDevice();
    emit testDone(m_deviceFound, DeviceConnected);
    if (lastResult()) {
        searchADBInterface(ids);
        emit testDone(m_adbInterfaceState == UsbProbe::InterfaceUsable, AdbDriver);
    }
    if (lastResult()) {
        searchAdbTool();
        emit testDone(m_adbToolFound, AdbTool);
    }
    if (lastResult()) {
        verifPermission();
        emit testDone(m_permissionState == 0, DevicePermissions);
    }
    // The communication test reports later from a worker thread, or at once if no processor can be
    // made.
    if (lastResult())
        testCommunication();
}

QString DiagnosticController::searchDevice() {
    // The serial reaches the system and the debug bridge only once it is known to be harmless.
    if (!isValidSerial(m_deviceId)) {
        m_serialRefused = true;
        return QStringLiteral("0");
    }
    m_usbDevice = m_probe->findDevice(m_deviceId);
    m_deviceFound = m_usbDevice.has_value();
    return m_deviceFound ? m_usbDevice->ids() : QStringLiteral("0");
}

void DiagnosticController::searchADBInterface(QString ids) {
    // The ids must be those of the device found in this run; anything else counts as no interface.
    if (!m_usbDevice || m_usbDevice->ids() != ids) {
        m_adbInterfaceState = UsbProbe::NoInterface;
        return;
    }
    m_adbInterfaceState = m_probe->debugInterfaceState(*m_usbDevice);
}

void DiagnosticController::searchAdbTool() {
    // The same check as every start of the bridge: a bridge the program would
    // never start fails here, not later as a handheld without permissions.
    const DebugBridgeCheck bridge = DebugBridgeCheck::of(TessalineProcessor::programFolder());
    m_adbToolRefusal = bridge.refusal();
    // Both the start check and an executable file at adbPath are needed; a startable check with a
    // non-executable file leaves m_adbToolRefusal empty, so recordTest shows the missing-tool
    // help.
    m_adbToolFound = bridge.state() == DebugBridgeCheck::Startable && QFileInfo(adbPath()).isExecutable();
}

void DiagnosticController::verifPermission() {
    // Stays 2 on any failure below, which recordTest reports with the developer-options advice.
    m_permissionState = 2;
    QString refused;
    const StartableProgram tool = StartableProgram::openIn(TessalineProcessor::programFolder(),
                                                           QLatin1String(ProgramNames::kDebugBridge), &refused);
    // A refused bridge is logged with the check's own text and never started.
    if (!tool.isValid()) {
        Log::write(io::log::Err, "%1", refused.toStdString());
        return;
    }
    QProcess process;
    // Error text is merged in; its lines without a tab are skipped by permissionState.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(adbPath(), {QStringLiteral("devices")}, QIODevice::ReadOnly);
    // A tool that cannot start or does not end in time lists nothing.
    if (!process.waitForStarted(m_commandTimeoutMs) || !process.waitForFinished(m_commandTimeoutMs)) {
        // Killed and waited for so no child process outlives this QProcess.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(m_commandTimeoutMs);
        }
        return;
    }
    m_permissionState = permissionState(AdbOutputParser::decode(process.readAll()), m_deviceId);
}

TessalineProcessor* DiagnosticController::makeProcessor(const std::optional<QList<Record>>& devices) {
    auto* processor = devices ? new TessalineProcessor(*devices) : new TessalineProcessor();
    // A processor whose setup fails is deleted and null returned; callers treat that as a failed
    // or skipped step.
    if (!processor->setup(QString(), QString(), false)) {
        delete processor;
        return nullptr;
    }
    if (m_processorHook)
        m_processorHook(processor);
    return processor;
}

void DiagnosticController::startWorker(TessalineProcessor* processor, std::function<void()> work) {
    // work runs on the new thread; the entry in m_workers lets the destructor join a thread still
    // running.
    QThread* thread = QThread::create(std::move(work));
    m_workers.append({thread, processor});
    // A processor goes only once the thread that used it has ended, in the GUI thread.
    connect(thread, &QThread::finished, this, [this, thread, processor] {
        for (int i = 0; i < m_workers.size(); ++i) {
            if (m_workers.at(i).thread == thread) {
                m_workers.removeAt(i);
                break;
            }
        }
        delete processor;
        thread->deleteLater();
    });
    thread->start(QThread::InheritPriority);
}

void DiagnosticController::testCommunication() {
    TessalineProcessor* processor = makeProcessor(std::nullopt);
    if (!processor) {
        emit testDone(false, CommunicationTest);
        return;
    }
    m_processor = processor;
    const int run = m_run;
    // Direct, so onDevicesFound runs in the worker thread that searched, with the number of the
    // run that started it.
    connect(
        processor, &TessalineProcessor::notifyDevicesFound, processor,
        [this, run](const QList<Record>& devices) { onDevicesFound(run, devices); }, Qt::DirectConnection);
    startWorker(processor, [processor] { processor->searchDevices(); });
}

void DiagnosticController::onDevicesFound(int run, const QList<Record>& devices) {
    // A new run has started since this search began: its result belongs to nobody.
    if (run != m_run)
        return;
    m_devices = devices;
    bool found = false;
    // Each record whose serial equals the typed one, ignoring case, gets a CLOSEDEVICE command;
    // the test passes when at least one matched.
    for (const Record& record : devices) {
        if (record.serial.compare(m_deviceId, Qt::CaseInsensitive) == 0) {
            found = true;
            closeDevice(record);
        }
    }
    emit testDone(found, CommunicationTest);
}

void DiagnosticController::closeDevice(Record record) {
    // m_processor is cleared first, so it stays null if the new processor cannot be made; the test
    // is still reported by the caller.
    m_processor = nullptr;
    TessalineProcessor* processor = makeProcessor(m_devices);
    if (!processor)
        return;
    processor->registerDevice(record);
    m_processor = processor;
    Command* command = processor->buildCommandAndGet(QStringLiteral("CLOSEDEVICE"), m_deviceId, QString(), {});
    startWorker(processor, [processor, command] { processor->runCommands({command}); });
}

void DiagnosticController::recordTest(bool state, DiagnosticController::Test test) {
    // Every result reaches the page as actionChanged, and the stored list grows by one per check
    // run.
    emit actionChanged(test, state);
    m_statesActions.append(state);
    if (state) {
        // A passing check shows help only when it is the communication test, so a full run ends
        // with the success message.
        if (test == CommunicationTest) {
            m_helpTitle = tr("Aucun problème détecté");
            m_helpMessage = tr("Votre appareil est opérationnel");
            emit help(m_helpTitle, m_helpMessage, true);
        }
        return;
    }
    switch (test) {
    case DeviceConnected:
        if (m_serialRefused) {
            m_helpTitle = tr("Numéro de série invalide");
            m_helpMessage = tr("Le numéro de série ne peut contenir que des lettres, des chiffres et les caractères "
                               "« . », « _ », « : » et « - ».\nCorrigez-le et relancez le diagnostic.");
        } else {
            m_helpTitle = tr("Appareil non connecté");
            m_helpMessage =
                tr("L'appareil n'a pas pu être trouvé.\nVérfiez qu'il soit correctement branché et relancez "
                   "le diagnostic.");
        }
        break;
    case AdbDriver:
        m_helpTitle = tr("Problème driver ADB");
        // Only a found but unusable interface gets the udev advice; any other state gets the
        // driver advice.
        if (m_adbInterfaceState == UsbProbe::InterfaceNotUsable)
            m_helpMessage = tr("L'interface ADB a été trouvée pour l'appareil mais vous n'avez pas le droit de "
                               "l'utiliser.\nInstallez la règle udev des appareils Android (paquet Debian "
                               "android-sdk-platform-tools-common) et vérifiez que vous êtes membre du groupe "
                               "plugdev, puis débranchez et rebranchez l'appareil.");
        else
            m_helpMessage = tr("Le driver ADB Interface n'a pas été trouvé pour l'appareil.\nVeuillez l'installer "
                               "pour corriger le problème.\nVérifiez aussi dans les paramètres de l'appareil : Options "
                               "pour les développeurs > Activé et Options pour les développeurs > Débogage USB > "
                               "Activé");
        break;
    case AdbTool:
        // A refusal text means the check refused the bridge; an empty one covers both a missing
        // bridge and a non-executable file.
        if (!m_adbToolRefusal.isEmpty()) {
            m_helpTitle = DebugBridgeCheck::refusedTitle();
            m_helpMessage = DebugBridgeCheck::refusedMessage(m_adbToolRefusal);
            break;
        }
        m_helpTitle = tr("Outil ADB manquant");
        m_helpMessage = tr("L'outil ADB n'a pas été trouvé.\nVérifiez que le dossier contenant le programme Tessaline "
                           "contient bien un dossier platform-tools ainsi qu'un fichier adb dans ce dossier.");
        break;
    case DevicePermissions:
        m_helpTitle = tr("Autorisations manquantes");
        m_helpMessage = tr("Le portable n'a pas les autorisations nécessaires pour communiquer via ADB. ");
        // 1 is an unauthorised or no-permissions listing; 2, not listed or no listing at all, gets
        // the developer-options advice.
        if (m_permissionState == 1)
            m_helpMessage += tr("\nVérifiez que vous avez bien autorisé l'appareil à communiquer avec ADB.\nPour "
                                "cela, déconnectez et reconnectez le portable.\nUne popup devrait apparaitre avec "
                                "écrit 'Autoriser le débogage USB' et selectionnez OK.");
        else
            m_helpMessage += tr("\nVérifiez dans les paramètres de l'appareil : Options pour les développeurs > "
                                "Activé et Options pour les développeurs > Débogage USB > Activé");
        break;
    case CommunicationTest:
        m_helpTitle = tr("Problème communication");
        m_helpMessage = tr("Un problème lors du test de communication est survenue.\nVerifiez que Sorbenne est en "
                           "communication sur l'appareil et relancer le diagnostic");
        break;
    }
    emit help(m_helpTitle, m_helpMessage, false);
}
