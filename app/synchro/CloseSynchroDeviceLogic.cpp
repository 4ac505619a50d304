/*
 * Drives one CLOSEDEVICE through a RemoteRequestSession as a small state machine: run() emits
 * changeStep, whose slot dispatches Prepare, NextRecord, RunCommand or Finish. For one named
 * device, Prepare selects its record and runs the command at once. For "ALL_DEVICES", NextRecord
 * walks every record in turn. Each send waits for a CLOSEDEVICERESPONSE that the session accepts
 * as the answer, then moves on to the next record or finishes. Session failures, a busy handheld
 * and hub errors end the run through fail(). After that, m_ended turns every later signal into a
 * no-op, so at most one of finished or error is emitted.
 */
#include "CloseSynchroDeviceLogic.h"

#include "RemoteRequestSession.h"
#include "SimpleCommand.h"
#include "SynchroService.h"

#include "log.h"

#include <QDebug>

namespace {
using Log = io::log::writer<CloseSynchroDeviceLogic>;
using State = CloseDeviceSynchroState;
const QString kAllDevices = QStringLiteral("ALL_DEVICES");
} // namespace

CloseSynchroDeviceLogic::CloseSynchroDeviceLogic(CloseDevice command, QList<Record> records, SynchroService* service,
                                                 QObject* parent)
    : CloseSynchroDeviceLogic(std::move(command), std::move(records), RemoteRequestSession::adopt(service), parent) {}

CloseSynchroDeviceLogic::CloseSynchroDeviceLogic(CloseDevice command, QList<Record> records,
                                                 std::shared_ptr<SynchroService> service, QObject* parent)
    : QObject(parent), m_command(std::move(command)), m_records(std::move(records)) {
    m_session = new RemoteRequestSession(std::move(service), this);
    // The registered name lets the string-based connection below carry the enum.
    qRegisterMetaType<CloseDeviceSynchroState::Type>("CloseDeviceSynchroState::Type");
    // With both ends on this object, the default connection type calls the slot at once, so each
    // emit runs the next step before the emitting method returns.
    connect(this, SIGNAL(changeStep(CloseDeviceSynchroState::Type)), this,
            SLOT(handleChangeStep(CloseDeviceSynchroState::Type)));
    connect(synchroService(), &SynchroService::closeDeviceReceived, this, &CloseSynchroDeviceLogic::receiveCloseDevice);
    connect(synchroService(), &SynchroService::errorReceived, this, &CloseSynchroDeviceLogic::errorReceived);
    // A failure arriving after the run ended is dropped, so it neither logs nor emits a second
    // result.
    connect(m_session, &RemoteRequestSession::failed, this, [this](const QString& reason, const QString& statusText) {
        if (m_ended)
            return;
        // The one line this Logic writes to the process log: an unanswered close is worth knowing.
        Log::write(io::log::Err, "End of communication of %1 stopped: %2", m_session->handheld().serial.toStdString(),
                   reason.toStdString());
        fail(5, statusText);
    });
    // A busy handheld ends the run as code 5, with the session's own text instead of the generic
    // one.
    connect(m_session, &RemoteRequestSession::handheldBusy, this, [this](const QString& text) { fail(5, text); });
}

CloseSynchroDeviceLogic::~CloseSynchroDeviceLogic() = default;

SynchroService* CloseSynchroDeviceLogic::synchroService() const {
    return m_session->service();
}

void CloseSynchroDeviceLogic::setRequestTimeoutMs(int ms) {
    m_session->setTimeoutMs(ms);
}

// Maps fail() codes to user text; an unknown code gives an empty string, so fail() with such a
// code and no text emits an empty message.
QString CloseSynchroDeviceLogic::errorToString(int code) {
    switch (code) {
    case 0:
        return tr("Device is not connected.");
    case 1:
        return tr("Communication error");
    case 2:
        return tr("Unable to forward adb device.");
    case 3:
        return tr("Unexpected connected device.");
    case 4:
        return tr("Unknow device.");
    case 5:
        return tr("Command fail.");
    case 6:
        return tr("Command has been reverted by user");
    default:
        return QString();
    }
}

void CloseSynchroDeviceLogic::run() {
    emit changeStep(State::Prepare);
}

void CloseSynchroDeviceLogic::handleChangeStep(CloseDeviceSynchroState::Type step) {
    if (m_ended)
        return;
    switch (step) {
    case State::Prepare:
        m_step = step;
        prepare();
        break;
    case State::NextRecord:
        m_step = step;
        getDevice();
        break;
    case State::RunCommand:
        m_step = step;
        runCommand();
        break;
    case State::Fail:
        m_step = step;
        fail(5);
        break;
    case State::Finish:
        m_step = step;
        finishLogicProcess();
        break;
    default:
        break;
    }
}

void CloseSynchroDeviceLogic::prepare() {
    if (m_command.device == kAllDevices) {
        m_allDevices = true;
        // Starts at -1 so the first getDevice() moves to record 0.
        m_recordIndex = -1;
        emit changeStep(State::NextRecord);
        return;
    }
    m_allDevices = false;
    // A serial not found among the records ends the run as code 0, "Device is not connected."
    if (!m_session->selectHandheld(m_records, m_command.device)) {
        fail(0);
        return;
    }
    emit changeStep(State::RunCommand);
}

void CloseSynchroDeviceLogic::getDevice() {
    ++m_recordIndex;
    // For example, "ALL_DEVICES" with no records gives 0 < 0 on the first step and finishes
    // without sending anything.
    if (m_recordIndex < m_records.size()) {
        m_session->setHandheld(m_records.at(m_recordIndex));
        emit changeStep(State::RunCommand);
    } else {
        emit changeStep(State::Finish);
    }
}

void CloseSynchroDeviceLogic::runCommand() {
    // The send happens inside the session's holdHandheld() callback, and the session learns which
    // reply word to wait for only after generateCloseDevice().
    m_session->holdHandheld([this] {
        QString serial = m_session->handheld().serial;
        qDebug() << serial;
        synchroService()->generateCloseDevice(serial);
        m_session->requestSent(QStringLiteral("CLOSEDEVICERESPONSE"));
    });
}

void CloseSynchroDeviceLogic::receiveCloseDevice(const QByteArray& dto) {
    if (m_ended)
        return;
    SimpleCommand reply;
    reply.read(dto);
    // Replies the session does not match to the pending request are ignored, and the run keeps
    // waiting.
    if (!m_session->answers(reply))
        return;
    m_session->requestDone();
    m_allDevices = m_command.device == kAllDevices;
    if (m_allDevices) {
        // The next record is taken by a direct call, so m_step is set by hand here as the slot
        // would have done.
        m_step = State::NextRecord;
        getDevice();
    } else {
        emit changeStep(State::Finish);
    }
}

void CloseSynchroDeviceLogic::errorReceived(QByteArray dto) {
    if (m_ended)
        return;
    // Another handheld's trouble is not this one's.
    const QString type = m_session->errorTypeFor(dto);
    qDebug() << type;
    // Any other error word leaves the run waiting for its reply or for the session's timeout.
    if (type.contains(QLatin1String("DEVICEDISCONNECTED")))
        fail(0);
    else if (type.contains(QLatin1String("REFUSEDBYUSER")))
        fail(6);
}

void CloseSynchroDeviceLogic::finishLogicProcess() {
    qDebug() << "Synchro close device finished";
    // m_ended is set before the session ends and the signal goes out, so any signal re-entering
    // from those calls is dropped.
    m_ended = true;
    m_session->end();
    emit finished(&m_command);
}

void CloseSynchroDeviceLogic::fail(int code, const QString& text) {
    if (m_ended)
        return;
    m_ended = true;
    m_session->end();
    // The Fail state reaches this as code 5, "Command fail."
    emit error(code, text.isEmpty() ? errorToString(code) : text);
}
