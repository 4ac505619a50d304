/*
 * Closes one wired handheld, or each record in turn for ALL_DEVICES, as a chain of steps sent
 * through changeStep to handleChangeStep. A step opens the socket through a debug-bridge forward,
 * sends the identify word and checks the answer's serial, then sends the close word and waits for
 * its acceptance. Socket callbacks act only when m_step matches the step that awaits them. Both
 * endings, finished and error, set m_ended, after which no step or callback does anything more.
 */
#include "CloseDeviceLogic.h"

#include "LogicErrorTexts.h"

#include "AdbService.h"
#include "DeviceIdentity.h"
#include "HandheldLink.h"
#include "HandheldProtocol.h"
#include "SocketService.h"

#include "log.h"

#include <utility>

namespace {
using Log = io::log::writer<CloseDeviceLogic>;
constexpr const char* kAllDevices = "ALL_DEVICES";
} // namespace

CloseDeviceLogic::CloseDeviceLogic(CloseDevice command, QList<Record> records, QObject* parent)
    : QObject(nullptr), m_command(std::move(command)), m_records(std::move(records)) {
    Q_UNUSED(parent)
    m_adbService = new AdbService(this);
    m_socketService = new SocketService(this);
    // The string-based connection below names the type by this text, so the type is registered
    // under that name first.
    qRegisterMetaType<CloseDeviceState::Type>("CloseDeviceState::Type");
    connect(this, SIGNAL(changeStep(CloseDeviceState::Type)), this, SLOT(handleChangeStep(CloseDeviceState::Type)));
    connect(m_socketService, &SocketService::connected, this, &CloseDeviceLogic::onSocketServiceConnected);
    connect(m_socketService, &SocketService::disconnected, this, &CloseDeviceLogic::onSocketServiceDisconnected);
    connect(m_socketService, &SocketService::error, this, &CloseDeviceLogic::onSocketServiceError);
    // Queued, so an answer is handled only after the events before it; the check that
    // onSocketServiceDisconnected queues relies on this order.
    connect(m_socketService, &SocketService::dataAvailable, this, &CloseDeviceLogic::onSocketServiceData,
            Qt::QueuedConnection);
}

CloseDeviceLogic::~CloseDeviceLogic() = default;

void CloseDeviceLogic::setSocketTimeouts(int connectMs, int answerMs, int disconnectMs) {
    m_socketService->setTimeouts(connectMs, answerMs, disconnectMs);
}

void CloseDeviceLogic::run() {
    emit changeStep(CloseDeviceState::Prepare);
}

QString CloseDeviceLogic::errorToString(int code) {
    return LogicErrorTexts::closeDevice(code);
}

// Each case records the step before acting, so that callbacks arriving later can tell which answer
// is awaited.
void CloseDeviceLogic::handleChangeStep(CloseDeviceState::Type step) {
    if (m_ended)
        return;
    switch (step) {
    case CloseDeviceState::Prepare:
        m_step = step;
        prepare();
        break;
    case CloseDeviceState::NextRecord:
        m_step = step;
        getDevice();
        break;
    case CloseDeviceState::OpenSocket:
        m_step = step;
        openSocket();
        break;
    case CloseDeviceState::ForwardError:
        m_step = step;
        // Error codes: 0 no such wired handheld, 1 link lost or failed, 2 forward or socket open
        // failed, 3 another handheld answered, 4 answer not an identity, 5 close not accepted.
        fail(2);
        break;
    case CloseDeviceState::Identify:
        m_step = step;
        checkConnectedDevice();
        break;
    case CloseDeviceState::WrongDeviceError:
        m_step = step;
        fail(3);
        break;
    case CloseDeviceState::UnknownDeviceError:
        m_step = step;
        fail(4);
        break;
    case CloseDeviceState::Close:
        m_step = step;
        runCommand();
        break;
    case CloseDeviceState::CommandError:
        m_step = step;
        fail(5);
        break;
    case CloseDeviceState::Finished:
        m_step = step;
        finishLogicProcess();
        break;
    default:
        break;
    }
}

void CloseDeviceLogic::prepare() {
    if (m_command.device == QLatin1String(kAllDevices)) {
        m_allDevices = true;
        // Starting at -1 lets the first NextRecord increment land on record 0.
        m_recordIndex = -1;
        emit changeStep(CloseDeviceState::NextRecord);
        return;
    }
    const int index = DeviceIdentity::findWired(m_records, m_command.device);
    if (index < 0) {
        fail(0);
        return;
    }
    m_recordIndex = index;
    m_record = m_records.at(index);
    emit changeStep(CloseDeviceState::OpenSocket);
}

void CloseDeviceLogic::getDevice() {
    ++m_recordIndex;
    // With no records, or past the last, the run ends as finished.
    if (m_recordIndex < m_records.size()) {
        m_record = m_records.at(m_recordIndex);
        emit changeStep(CloseDeviceState::OpenSocket);
    } else {
        emit changeStep(CloseDeviceState::Finished);
    }
}

void CloseDeviceLogic::openSocket() {
    Log::write(io::log::Normal, "Connecting to %1", m_record.serial.toStdString());
    // A non-zero result means the link could not be set up; on success the connected signal moves
    // the run on.
    if (HandheldLink::open(*m_socketService, *m_adbService, m_record) != 0)
        emit changeStep(CloseDeviceState::ForwardError);
}

void CloseDeviceLogic::checkConnectedDevice() {
    m_socketService->sendData(HandheldProtocol::kIdentify, true);
}

void CloseDeviceLogic::runCommand() {
    // The handheld closes the link right after its answer; that close may be
    // seen before the answer is handled, and is not a communication error.
    m_socketService->waitForDisconnect();
    m_socketService->sendData(HandheldProtocol::kClose, true);
}

void CloseDeviceLogic::onSocketServiceConnected() {
    // A connection reported outside OpenSocket, or after the end, is ignored.
    if (m_ended || m_step != CloseDeviceState::OpenSocket)
        return;
    emit changeStep(CloseDeviceState::Identify);
}

void CloseDeviceLogic::onSocketServiceData(QByteArray data) {
    if (m_ended)
        return;
    if (m_step == CloseDeviceState::Identify) {
        // Any answer other than an identity word is an unknown device, not a wrong one.
        if (!HandheldProtocol::isWord(data, HandheldProtocol::kIdentity)) {
            emit changeStep(CloseDeviceState::UnknownDeviceError);
            return;
        }
        // Whole serials only: the last 8 characters do not identify the handheld here.
        const bool good = HandheldProtocol::isExpectedHandheld(HandheldProtocol::identitySerial(data), m_record.serial,
                                                               m_record.appSerial);
        emit changeStep(good ? CloseDeviceState::Close : CloseDeviceState::WrongDeviceError);
    } else if (m_step == CloseDeviceState::Close) {
        // The handheld closes the link after answering, so the close is announced before the link
        // is dropped here.
        m_socketService->waitForDisconnect();
        m_socketService->disconnect();
        if (!HandheldProtocol::isWord(data, HandheldProtocol::kCloseAccepted))
            emit changeStep(CloseDeviceState::CommandError);
        else
            emit changeStep(m_allDevices ? CloseDeviceState::NextRecord : CloseDeviceState::Finished);
    }
}

void CloseDeviceLogic::onSocketServiceDisconnected() {
    // The forwards are removed on every disconnect, even once the run has ended.
    m_adbService->removeAllForwardedDevice();
    if (m_ended || m_step != CloseDeviceState::Close)
        return;
    // An answer received just before the close is still queued: look again once
    // it has been handled. A link closed without any answer is a communication error.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Still in Close means no answer was handled in the meantime.
            if (!m_ended && m_step == CloseDeviceState::Close) {
                Log::write(io::log::Warn, "Connection closed without answer to CLOS");
                fail(1);
            }
        },
        Qt::QueuedConnection);
}

void CloseDeviceLogic::onSocketServiceError() {
    if (m_ended)
        return;
    // Forwards are removed before failing, as on a disconnect.
    m_adbService->removeAllForwardedDevice();
    fail(1);
}

void CloseDeviceLogic::finishLogicProcess() {
    // Set before the signal, so that anything the signal triggers finds the run ended; the command
    // pointer stays valid only while this object lives.
    m_ended = true;
    emit finished(&m_command);
}

void CloseDeviceLogic::fail(int code) {
    // Set before the signal, so that no later step or callback acts after an error.
    m_ended = true;
    emit error(code);
}
