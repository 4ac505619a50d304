/*
 * Walks one wired handheld, or every record in turn, through a chain of steps that ask it to take
 * the PC's date. Each step is an emit of changeStep, which the constructor connects back to
 * handleChangeStep, so prepare, getDevice, openSocket and runCommand name the next step instead of
 * calling it. The chain pauses at OpenSocket until onSocketServiceConnected sees the link, and at
 * Identify until onSocketServiceData gets the handheld's answer. m_step lets socket events in any
 * other step be ignored, and m_ended, set by fail or Finished, stops every later step.
 */
#include "UpdateDateDeviceLogic.h"

#include "AdbService.h"
#include "DeviceIdentity.h"
#include "HandheldLink.h"
#include "HandheldProtocol.h"
#include "SocketService.h"

#include "log.h"

#include <utility>

namespace {
using Log = io::log::writer<UpdateDateDeviceLogic>;
// A command whose device equals this word goes to each record in m_records in turn.
constexpr const char* kAllDevices = "ALL_DEVICES";
} // namespace

UpdateDateDeviceLogic::UpdateDateDeviceLogic(UpdateDateDevice command, QList<Record> records, QObject* parent)
    : QObject(nullptr), m_command(std::move(command)), m_records(std::move(records)) {
    Q_UNUSED(parent)
    m_adbService = new AdbService(this);
    m_socketService = new SocketService(this);
    // Registering both enums by name lets them travel through queued connections, including the
    // string-based one below.
    qRegisterMetaType<UpdateDateDeviceState::Type>("UpdateDateDeviceState::Type");
    qRegisterMetaType<UpdateDateDeviceErr::Type>("UpdateDateDeviceErr::Type");
    // Both ends live in this object's thread, so each emit of changeStep runs handleChangeStep at
    // once and several steps nest inside one call until one waits on the socket.
    connect(this, SIGNAL(changeStep(UpdateDateDeviceState::Type)), this,
            SLOT(handleChangeStep(UpdateDateDeviceState::Type)));
    connect(m_socketService, &SocketService::connected, this, &UpdateDateDeviceLogic::onSocketServiceConnected);
    connect(m_socketService, &SocketService::disconnected, this, &UpdateDateDeviceLogic::onSocketServiceDisconnected);
    connect(m_socketService, &SocketService::error, this, &UpdateDateDeviceLogic::onSocketServiceError);
    connect(m_socketService, &SocketService::dataAvailable, this, &UpdateDateDeviceLogic::onSocketServiceData,
            Qt::QueuedConnection);
}

UpdateDateDeviceLogic::~UpdateDateDeviceLogic() = default;

void UpdateDateDeviceLogic::setSocketTimeouts(int connectMs, int answerMs, int disconnectMs) {
    m_socketService->setTimeouts(connectMs, answerMs, disconnectMs);
}

void UpdateDateDeviceLogic::run() {
    emit changeStep(UpdateDateDeviceState::Prepare);
}

// Every known step is stored in m_step before its work runs; a value outside the enum, or any step
// once m_ended is set, does nothing.
void UpdateDateDeviceLogic::handleChangeStep(UpdateDateDeviceState::Type step) {
    if (m_ended)
        return;
    switch (step) {
    case UpdateDateDeviceState::Prepare:
        m_step = step;
        prepare();
        break;
    case UpdateDateDeviceState::NextRecord:
        m_step = step;
        getDevice();
        break;
    case UpdateDateDeviceState::OpenSocket:
        m_step = step;
        openSocket();
        break;
    case UpdateDateDeviceState::ForwardError:
        m_step = step;
        fail(UpdateDateDeviceErr::ForwardFailed);
        break;
    case UpdateDateDeviceState::Connected:
        m_step = step;
        emit changeStep(UpdateDateDeviceState::Identify);
        break;
    case UpdateDateDeviceState::Identify:
        m_step = step;
        m_socketService->sendData(HandheldProtocol::kIdentify, true);
        break;
    case UpdateDateDeviceState::Identified:
        m_step = step;
        emit changeStep(UpdateDateDeviceState::RunCommand);
        break;
    case UpdateDateDeviceState::WrongDeviceError:
        m_step = step;
        fail(UpdateDateDeviceErr::WrongDevice);
        break;
    case UpdateDateDeviceState::UnknownDeviceError:
        m_step = step;
        fail(UpdateDateDeviceErr::UnknownDevice);
        break;
    case UpdateDateDeviceState::RunCommand:
        m_step = step;
        runCommand();
        break;
    case UpdateDateDeviceState::CommandSent:
        m_step = step;
        // With every device selected the chain moves to the next record; a single device ends
        // here.
        emit changeStep(m_allDevices ? UpdateDateDeviceState::NextRecord : UpdateDateDeviceState::Finished);
        break;
    case UpdateDateDeviceState::Finished:
        m_step = step;
        m_ended = true;
        emit finished();
        break;
    default:
        break;
    }
}

void UpdateDateDeviceLogic::prepare() {
    if (m_command.device == QLatin1String(kAllDevices)) {
        m_allDevices = true;
        // Starting at -1 makes the first increment in getDevice land on index 0.
        m_recordIndex = -1;
        emit changeStep(UpdateDateDeviceState::NextRecord);
        return;
    }
    // A negative index means no wired record matches, so the run ends with NotConnected before any
    // socket is opened.
    const int index = DeviceIdentity::findWired(m_records, m_command.device);
    if (index < 0) {
        fail(UpdateDateDeviceErr::NotConnected);
        return;
    }
    m_recordIndex = index;
    m_record = m_records.at(index);
    emit changeStep(UpdateDateDeviceState::OpenSocket);
}

void UpdateDateDeviceLogic::getDevice() {
    // Example: with 3 records, indexes 0, 1 and 2 each open a socket and the fourth call reaches 3
    // and finishes; an empty list finishes at once.
    ++m_recordIndex;
    if (m_recordIndex < m_records.size()) {
        m_record = m_records.at(m_recordIndex);
        emit changeStep(UpdateDateDeviceState::OpenSocket);
    } else {
        emit changeStep(UpdateDateDeviceState::Finished);
    }
}

void UpdateDateDeviceLogic::openSocket() {
    // On a zero result the chain waits for onSocketServiceConnected to move on.
    if (HandheldLink::open(*m_socketService, *m_adbService, m_record) != 0)
        emit changeStep(UpdateDateDeviceState::ForwardError);
}

void UpdateDateDeviceLogic::runCommand() {
    m_socketService->sendData(HandheldProtocol::kUpdateDate, true);
    m_socketService->sendData(HandheldProtocol::kRelease, false);
    // The link is waited on and closed before CommandSent, so the next record starts without it.
    m_socketService->waitForDisconnect();
    m_socketService->disconnect();
    emit changeStep(UpdateDateDeviceState::CommandSent);
}

void UpdateDateDeviceLogic::onSocketServiceConnected() {
    if (m_ended || m_step != UpdateDateDeviceState::OpenSocket)
        return;
    emit changeStep(UpdateDateDeviceState::Connected);
}

void UpdateDateDeviceLogic::onSocketServiceData(QByteArray data) {
    if (m_ended || m_step != UpdateDateDeviceState::Identify)
        return;
    // Anything but the identity word means an unknown device; an identity carries a serial checked
    // against both the record's serial and appSerial.
    if (!HandheldProtocol::isWord(data, HandheldProtocol::kIdentity)) {
        emit changeStep(UpdateDateDeviceState::UnknownDeviceError);
        return;
    }
    const bool good = HandheldProtocol::isExpectedHandheld(HandheldProtocol::identitySerial(data), m_record.serial,
                                                           m_record.appSerial);
    emit changeStep(good ? UpdateDateDeviceState::Identified : UpdateDateDeviceState::WrongDeviceError);
}

void UpdateDateDeviceLogic::onSocketServiceDisconnected() {
    m_adbService->removeAllForwardedDevice();
}

void UpdateDateDeviceLogic::onSocketServiceError() {
    m_adbService->removeAllForwardedDevice();
    // Forwards are cleared before this check, but only a run still going reports
    // CommunicationError.
    if (m_ended)
        return;
    Log::write(io::log::Warn, "Communication with %1 failed", m_record.serial.toStdString());
    fail(UpdateDateDeviceErr::CommunicationError);
}

// m_ended is set before the emit, so anything reached from the error signal finds every further
// step ignored.
void UpdateDateDeviceLogic::fail(UpdateDateDeviceErr::Type code) {
    m_ended = true;
    emit error(code);
}
