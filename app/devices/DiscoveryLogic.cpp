/*
 * Runs handheld discovery as a chain of steps: each step emits changeStep, which handleChangeStep
 * on the same object handles at once, so the next step starts inside the call that ended the
 * previous one. The debug bridge's list and the address table fill m_devices. The identification
 * step then empties that list and puts back only the candidates whose application answers the
 * identity request: the cabled ones one at a time over the single SocketService, and those with
 * another address as a ListedHandheldChecks batch. The remote step, bounded by m_remoteTimer, adds
 * remote handhelds not already found, and endDiscovery sets m_ended and publishes the list. The
 * handlers return early once m_ended is set or when m_step is not the step they serve, so late
 * reports from the services cannot change a finished list.
 */
#include "DiscoveryLogic.h"

#include "AdbService.h"
#include "DeviceIdentity.h"
#include "HandheldLink.h"
#include "HandheldProtocol.h"
#include "ListedHandheldChecks.h"
#include "SocketService.h"

#include "HandheldAddressTable.h"
#include "HandheldKey.h"
#include "RemoteDiscoveryStep.h"
#include "log.h"

#include <QTimer>

#include <utility>

namespace {
using Log = io::log::writer<DiscoveryLogic>;
constexpr const char* kAllDevices = "ALL_DEVICES";
// Android 10 is SDK 29: from there on the application reports its own serial.
constexpr int kLastSdkWithDeviceSerial = 28;

std::string text(const QString& value) {
    return value.toStdString();
}
} // namespace

// The parent argument is not passed on, so the object has no QObject parent.
DiscoveryLogic::DiscoveryLogic(QString token, QObject* parent) : QObject(nullptr), m_token(std::move(token)) {
    Q_UNUSED(parent)
    init();
}

DiscoveryLogic::DiscoveryLogic(bool selective, QString token, QObject* parent)
    : QObject(nullptr), m_token(std::move(token)), m_selective(selective) {
    Q_UNUSED(parent)
    init();
}

DiscoveryLogic::DiscoveryLogic(QString token, QStringList checked, QObject* parent)
    : QObject(nullptr), m_token(std::move(token)), m_checkedSerials(std::move(checked)) {
    Q_UNUSED(parent)
    init();
}

// The marker is removed before the keys are stored, so {"ALL_DEVICES"} leaves no wanted key and
// m_wantedGiven false, while {"K1", "ALL_DEVICES"} waits for "K1" alone.
DiscoveryLogic::DiscoveryLogic(QVector<QString> deviceIds, QString token, QStringList checked, QObject* parent)
    : QObject(nullptr), m_token(std::move(token)), m_checkedSerials(std::move(checked)) {
    Q_UNUSED(parent)
    deviceIds.removeAll(QString::fromLatin1(kAllDevices));
    m_wantedKeys = deviceIds;
    m_wantedGiven = !m_wantedKeys.isEmpty();
    init();
}

// The remote step is not made a child of this object, so it is released here.
DiscoveryLogic::~DiscoveryLogic() {
    if (m_remoteStep)
        m_remoteStep->deleteLater();
}

// The services and the timer are children of this object and are deleted with it.
void DiscoveryLogic::init() {
    m_manualIdentificationPath = HandheldAddressTable::defaultPath();
    m_adbService = new AdbService(this);
    m_socketService = new SocketService(this);
    m_remoteTimer = new QTimer(this);
    m_remoteTimer->setSingleShot(true);
    connect(m_remoteTimer, &QTimer::timeout, this, &DiscoveryLogic::onRemoteTimeout);

    // Registered so that these types can be carried by queued connections and by the string-based
    // connection below.
    qRegisterMetaType<DiscoveryState::Type>("DiscoveryState::Type");
    qRegisterMetaType<Record>("Record");
    qRegisterMetaType<QList<Record>>("QList<Record>");
    connect(this, SIGNAL(changeStep(DiscoveryState::Type)), this, SLOT(handleChangeStep(DiscoveryState::Type)));

    connect(m_adbService, &AdbService::adbSuccess, this, &DiscoveryLogic::onAdbServiceSucceed);
    connect(m_adbService, &AdbService::adbFailed, this, &DiscoveryLogic::onAdbServiceFailed);
    connect(m_socketService, &SocketService::connected, this, &DiscoveryLogic::onSocketServiceConnected);
    connect(m_socketService, &SocketService::disconnected, this, &DiscoveryLogic::onSocketServiceDisconnected);
    connect(m_socketService, &SocketService::error, this, &DiscoveryLogic::onSocketServiceError);
    // Queued, so the answer is handled after the service's own emission has returned, even when
    // the handler closes or reopens the link.
    connect(m_socketService, &SocketService::dataAvailable, this, &DiscoveryLogic::onSocketServiceData,
            Qt::QueuedConnection);
}

// A step set earlier is released. A null step is allowed and makes the Synchro step go straight to
// End. Its signals reach handlers that ignore them outside the Synchro step.
void DiscoveryLogic::setRemoteStep(RemoteDiscoveryStep* step) {
    if (m_remoteStep)
        m_remoteStep->deleteLater();
    m_remoteStep = step;
    if (!m_remoteStep)
        return;
    connect(m_remoteStep, &RemoteDiscoveryStep::listed, this, &DiscoveryLogic::resolveSynchro);
    // A lost road ends the remote step whenever it happens, not only while the
    // configuration is awaited; so does an error from the far end while the list is awaited.
    connect(m_remoteStep, &RemoteDiscoveryStep::lost, this, &DiscoveryLogic::onConnectionLostdiscoverySynchro);
    connect(m_remoteStep, &RemoteDiscoveryStep::failedWith, this, &DiscoveryLogic::onSynchroErrorReceived);
}

// Kept as well as applied so that checkListedHandhelds can give the same limits to its batch;
// until this is called they stay at -1.
void DiscoveryLogic::setSocketTimeouts(int connectMs, int answerMs, int disconnectMs) {
    m_socketService->setTimeouts(connectMs, answerMs, disconnectMs);
    m_connectTimeoutMs = connectMs;
    m_answerTimeoutMs = answerMs;
    m_disconnectTimeoutMs = disconnectMs;
}

void DiscoveryLogic::setAdbCommandTimeout(int timeoutMs) {
    m_adbService->setCommandTimeout(timeoutMs);
}

void DiscoveryLogic::run() {
    emit changeStep(DiscoveryState::AdbListing);
}

void DiscoveryLogic::handleChangeStep(DiscoveryState::Type step) {
    if (m_ended)
        return;
    // The step being left tells testIfMoreDevicesNeeded whether the address table has already been
    // read.
    const DiscoveryState::Type left = m_step;
    switch (step) {
    case DiscoveryState::AdbListing:
        m_step = step;
        Log::write(io::log::Debug, "Launch ADB devices discovery");
        m_adbService->listDevices();
        break;
    case DiscoveryState::WantedKeys:
        m_step = step;
        testIfMoreDevicesNeeded(left);
        break;
    case DiscoveryState::ManualIdentification:
        m_step = step;
        discoveryManualIdentification();
        break;
    case DiscoveryState::Synchro:
        m_step = step;
        if (!m_remoteStep) {
            Log::write(io::log::Debug, "No remote road: no remote handheld");
            emit changeStep(DiscoveryState::End);
            break;
        }
        // Started before discoverySynchro, so the time also bounds the wait for the remote step to
        // become ready or unavailable.
        m_remoteTimer->start(m_remoteTimeoutMs);
        discoverySynchro();
        break;
    case DiscoveryState::IdentificationChecks:
        m_step = step;
        startIdentificationChecks();
        break;
    case DiscoveryState::End:
        m_step = step;
        endDiscovery();
        break;
    default:
        break;
    }
}

// --- Step 1: the debug bridge -------------------------------------------------

void DiscoveryLogic::onAdbServiceSucceed() {
    // Each listed entry is a copy, so setting its port leaves the service's list untouched. An
    // entry with the serial of a known one replaces it, so listing twice yields one record per
    // serial.
    if (m_ended || m_step != DiscoveryState::AdbListing)
        return;
    for (Record listed : std::as_const(m_adbService->devices)) {
        if (!DeviceIdentity::isSafeSerial(listed.serial)) {
            Log::write(io::log::Warn, "Serial [%1] holds blanks or control characters: device refused",
                       text(listed.serial));
            continue;
        }
        listed.port = m_handheldPort;
        bool replaced = false;
        for (Record& known : m_devices) {
            if (known.serial == listed.serial) {
                known = listed;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            m_devices.append(listed);
    }
    emit changeStep(DiscoveryState::WantedKeys);
}

void DiscoveryLogic::onAdbServiceFailed() {}

// --- Step 2: the keys the script names ----------------------------------------

void DiscoveryLogic::testIfMoreDevicesNeeded(DiscoveryState::Type left) {
    // Traced without wanted keys: AdbListing leads here with left = AdbListing, so the next step
    // is ManualIdentification. That step returns here with left = ManualIdentification, and the
    // next step becomes IdentificationChecks. The table is read once, and this step runs twice.
    const DiscoveryState::Type next = left == DiscoveryState::ManualIdentification
                                          ? DiscoveryState::IdentificationChecks
                                          : DiscoveryState::ManualIdentification;
    if (m_wantedKeys.isEmpty() || !m_wantedGiven) {
        emit changeStep(next);
        return;
    }
    // Each record removes at most one key, the one that wantedKeyOf reports; a negative index
    // means that the record answers to none.
    for (const Record& record : std::as_const(m_devices)) {
        const int index = HandheldKey::wantedKeyOf(m_wantedKeys, record.serial);
        if (index >= 0)
            m_wantedKeys.remove(index);
    }
    // When the debug bridge alone found every wanted key, the address table is skipped.
    emit changeStep(m_wantedKeys.isEmpty() ? DiscoveryState::IdentificationChecks : next);
}

// --- Step 3: the IP list ------------------------------------------------------

void DiscoveryLogic::discoveryManualIdentification() {
    Log::write(io::log::Debug, "Launch Manual devices discovery");
    QString refused;
    // A refusal is only logged, and the rows that were read are still used.
    const QList<Record> listed = HandheldAddressTable::read(m_manualIdentificationPath, m_handheldPort, &refused);
    if (!refused.isEmpty())
        Log::write(io::log::Err, "Handheld address table refused: %1", text(refused));
    for (const Record& record : listed) {
        // A blank line names no handheld; trying it would only cost a failed connection.
        if (record.serial.isEmpty() && record.address.isEmpty())
            continue;
        // A row with an address but no serial also ends here, because an empty serial is refused.
        if (!DeviceIdentity::isSafeSerial(record.serial)) {
            Log::write(io::log::Warn, "Serial [%1] holds blanks or control characters: device refused",
                       text(record.serial));
            continue;
        }
        bool duplicate = false;
        for (const Record& known : std::as_const(m_devices)) {
            if (HandheldKey::sameHandheld(known.serial, record.serial)) {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            Log::write(io::log::Normal, "Record %1 already found. Do not add it in list", text(record.serial));
        // A duplicate is still added when its serial is in m_checkedSerials, so such a handheld
        // can appear twice, once cabled and once by address.
        if (!duplicate || m_checkedSerials.contains(record.serial))
            m_devices.append(record);
    }
    emit changeStep(m_wantedGiven ? DiscoveryState::IdentificationChecks : DiscoveryState::WantedKeys);
}

// --- Step 5: identification of each local handheld ----------------------------

void DiscoveryLogic::startIdentificationChecks() {
    // m_devices is emptied: a candidate comes back only once it is identified.
    m_pending = std::exchange(m_devices, QList<Record>());
    m_checkFailed = false;
    // The handhelds reached by IP address are asked all at once once the cabled ones
    // are done; the list puts them after the cabled ones, so the order stays.
    m_listed.clear();
    // Walking backwards keeps takeAt from shifting the indexes still to visit, and prepend keeps
    // the original order. For example, [cabled A, B, cabled C, D] leaves A and C pending and lists
    // B and D.
    for (int i = m_pending.size() - 1; i >= 0; --i) {
        if (m_pending.at(i).address != QLatin1String(HandheldLink::kCabledAddress))
            m_listed.prepend(m_pending.takeAt(i));
    }
    openSocketForRecord();
}

void DiscoveryLogic::checkListedHandhelds() {
    if (m_listed.isEmpty()) {
        endIdentificationChecks();
        return;
    }
    auto* checks = new ListedHandheldChecks(this);
    checks->setParallelLimit(m_listedParallelLimit);
    // The batch gets limits only when setSocketTimeouts was called; otherwise it keeps its own.
    if (m_connectTimeoutMs >= 0)
        checks->setSocketTimeouts(m_connectTimeoutMs, m_answerTimeoutMs, m_disconnectTimeoutMs);
    // The results are taken only while identification is still the current step; the batch is
    // released either way.
    connect(checks, &ListedHandheldChecks::finished, this, [this, checks] {
        checks->deleteLater();
        if (!m_ended && m_step == DiscoveryState::IdentificationChecks)
            takeListedOutcomes(*checks);
    });
    checks->start(std::exchange(m_listed, QList<Record>()));
}

void DiscoveryLogic::takeListedOutcomes(const ListedHandheldChecks& checks) {
    const QList<Record> records = checks.records();
    const QVector<ListedHandheldChecks::Outcome> outcomes = checks.outcomes();
    // Records and outcomes are read side by side by index. m_ended is tested on each turn because
    // acceptsApplicationSerial runs a debug-bridge command between them.
    for (int i = 0; i < records.size() && !m_ended; ++i) {
        Record record = records.at(i);
        switch (outcomes.at(i).kind) {
        case ListedHandheldChecks::Kind::Identified:
            Log::write(io::log::Normal, "Device %1 is sorbenne & is good one.", text(record.serial));
            m_devices.append(record);
            break;
        case ListedHandheldChecks::Kind::OtherSerial:
            if (acceptsApplicationSerial(record, outcomes.at(i).appSerial))
                m_devices.append(record);
            break;
        case ListedHandheldChecks::Kind::NotHandheld:
            break;
        case ListedHandheldChecks::Kind::Unreached:
            // As for a cabled handheld: a failed check after a found one means the list is not whole.
            if (!m_devices.isEmpty())
                m_checkFailed = true;
            break;
        }
    }
    if (!m_ended)
        endIdentificationChecks();
}

void DiscoveryLogic::endIdentificationChecks() {
    // Example: the keys {"K1"} are given, "K1" was identified and no check failed, so the remote
    // step is skipped. Without wanted keys, m_wantedGiven is false and the remote step always
    // runs.
    const bool allFound = !m_checkFailed && m_wantedKeys.isEmpty() && m_wantedGiven;
    emit changeStep(allFound ? DiscoveryState::End : DiscoveryState::Synchro);
}

void DiscoveryLogic::openSocketForRecord() {
    // A loop rather than recursion: a cabled record whose port cannot be forwarded is skipped, and
    // the next one is tried at once. The pending list is consumed one record per connection, and
    // the next record is taken from dropCurrentRecord or onSocketServiceDisconnected.
    while (!m_ended) {
        if (m_pending.isEmpty()) {
            checkListedHandhelds();
            return;
        }
        Log::write(io::log::Debug, "//----------");
        Record record = m_pending.takeFirst();
        // Clears what the previous record's connection left behind before the new one opens.
        m_socketService->clear();
        if (record.address == QLatin1String(HandheldLink::kCabledAddress) &&
            m_adbService->forwardDevice(record.serial, record.port, record.port) != 0)
            continue;
        m_record = record;
        Log::write(io::log::Normal, "Connecting to %1", text(m_record.serial));
        Log::write(io::log::Debug, "Connection address is %1:%2", text(m_record.address), m_record.port);
        m_checking = true;
        m_checkConnection = true;
        m_awaitingIdentification = false;
        m_socketService->connectToDevice(m_record.address, m_record.port);
        return;
    }
}

void DiscoveryLogic::onSocketServiceConnected() {
    if (m_ended || m_step != DiscoveryState::IdentificationChecks || !m_checkConnection)
        return;
    Log::write(io::log::Normal, "Get device informations");
    m_awaitingIdentification = true;
    m_socketService->sendData(HandheldProtocol::kIdentify, true);
}

void DiscoveryLogic::onSocketServiceData(QByteArray data) {
    // Only the first reply after the request is handled; clearing the flag makes any later data
    // fall through.
    if (m_ended || m_step != DiscoveryState::IdentificationChecks || !m_awaitingIdentification)
        return;
    m_awaitingIdentification = false;
    Log::write(io::log::Debug, "Receive: {%1}", data.toStdString());
    if (!HandheldProtocol::isWord(data, HandheldProtocol::kIdentity)) {
        dropCurrentRecord();
        return;
    }
    const QString appSerial = HandheldProtocol::identitySerial(data);
    if (HandheldKey::reportsSerial(m_record.serial, appSerial)) {
        Log::write(io::log::Normal, "Device is sorbenne & is good one.");
        acceptCurrentRecord();
        return;
    }
    // This may write the application serial into m_record before it is accepted.
    if (acceptsApplicationSerial(m_record, appSerial)) {
        acceptCurrentRecord();
        return;
    }
    if (m_ended)
        return;
    // The record is cleared so that nothing of the refused handheld remains in m_record.
    m_record = Record();
    dropCurrentRecord();
}

bool DiscoveryLogic::acceptsApplicationSerial(Record& record, const QString& appSerial) {
    Log::write(io::log::Normal, "Serials from ADB & Sorbenne are not the same (%1, %2)", text(record.serial),
               text(appSerial));
    // An argument list: the serial reaches the handheld's shell as one word.
    const QString output =
        m_adbService->runCommand(QStringList{QStringLiteral("-s"), record.serial, QStringLiteral("shell"),
                                             QStringLiteral("getprop"), QStringLiteral("ro.build.version.sdk")},
                                 m_adbService->commandTimeout());
    if (m_ended)
        return false;
    bool isNumber = false;
    const int sdk = output.trimmed().toInt(&isNumber, 10);
    if (isNumber && sdk > kLastSdkWithDeviceSerial) {
        if (!DeviceIdentity::isSafeSerial(appSerial)) {
            Log::write(io::log::Warn, "Serial [%1] holds blanks or control characters: device refused",
                       text(appSerial));
            return false;
        }
        Log::write(io::log::Normal, "Android 10 or above detected. Update device serial from %1 to %2",
                   text(record.serial), text(appSerial));
        // Only appSerial changes; serial keeps the debug bridge's value, which forwarding and
        // later commands still use.
        record.appSerial = appSerial;
        return true;
    }
    Log::write(io::log::Warn, "Wrong device and not Android 10 or above (%1)", text(output));
    return false;
}

void DiscoveryLogic::acceptCurrentRecord() {
    // Appended before the drop, because the drop can open the next record at once, and that
    // overwrites m_record.
    m_devices.append(m_record);
    m_socketService->sendData(HandheldProtocol::kRelease, false);
    dropCurrentRecord();
}

void DiscoveryLogic::dropCurrentRecord() {
    // The check goes on with the disconnected() that follows; a link that is
    // already down has reported it, so the next record is taken here.
    if (!m_socketService->isConnected()) {
        // The flag makes sure the next record is taken only once per connection, whichever path
        // gets here first.
        if (m_checkConnection) {
            m_checkConnection = false;
            m_adbService->removeAllForwardedDevice();
            openSocketForRecord();
        }
        return;
    }
    m_socketService->disconnect();
}

void DiscoveryLogic::onSocketServiceDisconnected() {
    if (m_ended || m_step != DiscoveryState::IdentificationChecks || !m_checkConnection)
        return;
    m_checkConnection = false;
    m_awaitingIdentification = false;
    // Every forward is removed, not only this record's, since only one cabled check is open at a
    // time.
    m_adbService->removeAllForwardedDevice();
    // The next connection is opened from the event loop, not from inside the
    // link's own report of the closing, which is not over yet.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!m_ended && m_step == DiscoveryState::IdentificationChecks && !m_checkConnection)
                openSocketForRecord();
        },
        Qt::QueuedConnection);
}

void DiscoveryLogic::onSocketServiceError() {
    if (m_ended || m_step != DiscoveryState::IdentificationChecks)
        return;
    // A failure counts only after some handheld has been found, and m_checking limits it to once
    // per check; m_checkFailed later makes endIdentificationChecks go on to the remote step.
    if (m_checking && !m_devices.isEmpty()) {
        m_checking = false;
        m_checkFailed = true;
        m_record = Record();
    }
}

// --- Step 4: remote handhelds -------------------------------------------------

void DiscoveryLogic::discoverySynchro() {
    if (m_ended || m_step != DiscoveryState::Synchro)
        return;
    Log::write(io::log::Debug, "Launch Synchro devices discovery");
    // Known before this step began (the road is made with the discovery): waiting would only run out the time.
    const QString hopeless = m_remoteStep->cannotConnectCause();
    if (!hopeless.isEmpty()) {
        Log::write(io::log::Warn, "Synchro devices discovery skipped: %1", text(hopeless));
        emit changeStep(DiscoveryState::End);
        return;
    }
    if (m_remoteStep->isReady()) {
        sendListRequest();
        return;
    }
    if (m_remoteStep->isUnavailable()) {
        emit changeStep(DiscoveryState::End);
        return;
    }
    // UniqueConnection keeps repeated waits from stacking connections, so a later ready()
    // re-enters this method once. The running m_remoteTimer ends the wait if neither signal comes.
    connect(m_remoteStep, &RemoteDiscoveryStep::ready, this, &DiscoveryLogic::discoverySynchro, Qt::UniqueConnection);
    connect(m_remoteStep, &RemoteDiscoveryStep::unavailable, this,
            &DiscoveryLogic::onNoValidConfigurationdiscoverySynchro, Qt::UniqueConnection);
}

void DiscoveryLogic::sendListRequest() {
    QStringList serials;
    for (const Record& record : std::as_const(m_devices))
        serials << (record.appSerial.isEmpty() ? record.serial : record.appSerial);
    // Restarted so that the list request gets the full time, whatever the wait for readiness used.
    m_remoteTimer->start(m_remoteTimeoutMs);
    m_remoteStep->listHandhelds(m_token, serials, m_checkedSerials, m_selective);
}

void DiscoveryLogic::resolveSynchro(const QList<Record>& list) {
    if (m_ended || m_step != DiscoveryState::Synchro)
        return;
    for (const Record& remote : list) {
        // A remote entry is built anew: only its serial, its status and the cellular mode are
        // kept, and the address and port stay at their defaults.
        Record record;
        record.serial = remote.serial;
        record.mode = static_cast<int>(CommunicationMode::Cellular);
        record.status = remote.status;
        bool known = false;
        for (const Record& local : std::as_const(m_devices)) {
            // A remote handheld already found locally is not added a second time.
            if (HandheldKey::foundAs(local, record.serial)) {
                known = true;
                break;
            }
        }
        if (!known)
            m_devices.append(record);
    }
    emit changeStep(DiscoveryState::End);
}

void DiscoveryLogic::onNoValidConfigurationdiscoverySynchro() {
    if (m_ended || m_step != DiscoveryState::Synchro)
        return;
    emit changeStep(DiscoveryState::End);
}

void DiscoveryLogic::onConnectionLostdiscoverySynchro() {
    if (m_ended || m_step != DiscoveryState::Synchro)
        return;
    emit changeStep(DiscoveryState::End);
}

void DiscoveryLogic::onSynchroErrorReceived(const QByteArray& message) {
    if (m_ended || m_step != DiscoveryState::Synchro)
        return;
    Log::write(io::log::Warn, "Synchro devices discovery: the hub answered with an error: %1",
               message.simplified().toStdString());
    emit changeStep(DiscoveryState::End);
}

void DiscoveryLogic::onRemoteTimeout() {
    if (m_ended || m_step != DiscoveryState::Synchro)
        return;
    Log::write(io::log::Warn, "Synchro devices discovery: no answer within %1 ms", m_remoteTimeoutMs);
    emit changeStep(DiscoveryState::End);
}

// --- Step 6 -------------------------------------------------------------------

void DiscoveryLogic::endDiscovery() {
    m_remoteTimer->stop();
    if (m_remoteStep)
        m_remoteStep->close();
    // Set before the signals are emitted, so any handler reached from them, and any late service
    // report, finds the discovery ended.
    m_ended = true;
    emit sendDevices(m_devices);
    emit finished();
}
