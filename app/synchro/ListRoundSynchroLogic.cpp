#include "ListRoundSynchroLogic.h"

#include "ErrorDto.h"
#include "HandheldKey.h"
#include "ListRoundResponseDto.h"
#include "RemoteRequestGuard.h"
#include "SynchroService.h"

#include "RoundListFile.h"
#include "log.h"

#include <oFileStream.h>

#include <QDateTime>


namespace {
using Log = io::log::writer<ListRoundSynchroLogic>;
using State = ListRoundSynchroState;

std::wstring wide(const QString& text) {
    return std::wstring(text.utf16(), text.utf16() + text.size());
}
} // namespace

ListRoundSynchroLogic::ListRoundSynchroLogic(ListRound command, QList<Record> records, SynchroService* service,
                                             QObject* parent)
    : QObject(parent), m_command(std::move(command)), m_records(std::move(records)) {
    m_interactive = m_command.interactive;
    m_synchroService = service ? service : new SynchroService();
    m_guard = new RemoteRequestGuard(m_synchroService, this);
    qRegisterMetaType<ListRoundSynchroState::Type>("ListRoundSynchroState::Type");
    connect(this, SIGNAL(changeStep(ListRoundSynchroState::Type)), this,
            SLOT(handleChangeStep(ListRoundSynchroState::Type)));
    connect(m_synchroService, &SynchroService::listRoundReceived, this, &ListRoundSynchroLogic::treatListRoundReceived);
    connect(m_synchroService, &SynchroService::errorReceived, this, &ListRoundSynchroLogic::errorReceived);
    connect(m_guard, &RemoteRequestGuard::failed, this, [this](const QString& reason) {
        if (m_ended)
            return;
        Log::write(io::log::Err, "Round list of %1 stopped: %2", m_record.serial.toStdString(), reason.toStdString());
        fail(3);
    });
}

ListRoundSynchroLogic::~ListRoundSynchroLogic() {
    delete m_synchroService;
}

void ListRoundSynchroLogic::setRequestTimeoutMs(int ms) {
    m_guard->setTimeoutMs(ms);
}

QString ListRoundSynchroLogic::errorToString(int code) {
    switch (code) {
    case 0:
        return tr("Device is not connected.");
    case 1:
        return tr("open round list fail.");
    case 2:
        return tr("List database from device fail.");
    case 3:
        return tr("Command fail.");
    case 4:
        return tr("Command has been reverted by user");
    default:
        return QString();
    }
}

QString ListRoundSynchroLogic::listLine(const QString& serial, const QString& code, int update) {
    QString line = serial.size() > 8 ? serial.right(8) : serial.leftJustified(8, QLatin1Char(' '));
    line += QString(8, QLatin1Char(' '));
    line += code.leftJustified(8, QLatin1Char(' '));
    if (update > 0)
        line += QDateTime::fromSecsSinceEpoch(update).toLocalTime().toString(QStringLiteral("yyyyMMddHHmm"));
    return line;
}

void ListRoundSynchroLogic::run() {
    emit changeStep(State::Prepare);
}

void ListRoundSynchroLogic::handleChangeStep(ListRoundSynchroState::Type step) {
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
    case State::AskDevice:
        m_step = step;
        askDevices();
        break;
    case State::RecordDone:
        m_step = step;
        emit changeStep(m_allDevices ? State::NextRecord : State::Finish);
        break;
    case State::Finish:
        m_step = step;
        finishLogicProcess();
        break;
    default:
        break;
    }
}

bool ListRoundSynchroLogic::prepareListFile() {
    m_listFile = openRoundListFile<ListRoundSynchroLogic>(m_command.file, m_command.encoding);
    return m_listFile != nullptr;
}

void ListRoundSynchroLogic::prepare() {
    if (!m_interactive && !prepareListFile()) {
        fail(1);
        return;
    }
    if (m_command.device == QLatin1String("ALL_DEVICES")) {
        m_allDevices = true;
        m_recordIndex = -1;
        emit changeStep(State::NextRecord);
        return;
    }
    m_allDevices = false;
    for (const Record& record : std::as_const(m_records)) {
        if (HandheldKey::remoteSerialMatches(record.serial, m_command.device)) {
            m_record = record;
            emit changeStep(State::AskDevice);
            return;
        }
    }
    fail(0);
}

void ListRoundSynchroLogic::getDevice() {
    ++m_recordIndex;
    if (m_recordIndex < m_records.size()) {
        m_record = m_records.at(m_recordIndex);
        emit changeStep(State::AskDevice);
    } else {
        emit changeStep(State::Finish);
    }
}

void ListRoundSynchroLogic::askDevices() {
    QString serial = m_record.serial;
    m_waiting = true;
    m_synchroService->generateListRound(serial);
    m_guard->arm();
}

bool ListRoundSynchroLogic::concernsCurrent(const QString& deviceId) const {
    // A reply that names no handheld can only be taken for the one asked.
    return deviceId.isEmpty() || HandheldKey::remoteSerialMatches(m_record.serial, deviceId) ||
           m_record.serial.compare(deviceId, Qt::CaseInsensitive) == 0;
}

void ListRoundSynchroLogic::treatListRoundReceived(QByteArray dto) {
    if (m_ended || !m_waiting)
        return;
    SimpleCommand envelope;
    envelope.read(dto);
    const ListRoundResponseDto reply(envelope);
    if (!concernsCurrent(reply.deviceId())) {
        Log::write(io::log::Warn, "Round list of %1 ignored while %2 is listed", reply.deviceId().toStdString(),
                   m_record.serial.toStdString());
        return;
    }
    m_waiting = false;
    m_guard->disarm();
    Log::write(io::log::Note, "ListRoundSynchroLogic::STARTED");
    const QList<RoundDataDto> rounds = reply.listRounds();
    if (m_interactive) {
        QStringList names;
        QStringList codes;
        for (const RoundDataDto& round : rounds) {
            names << round.roundName();
            codes << round.roundCode();
        }
        emit listComplete(names, codes, false);
    } else {
        try {
            for (const RoundDataDto& round : rounds) {
                if (round.roundCode().startsWith(QLatin1String("DEMO#"), Qt::CaseInsensitive))
                    continue;
                m_listFile->putLine(wide(listLine(m_record.serial, round.roundCode(), round.update())), true);
            }
        } catch (const std::exception& e) {
            // A list missing rounds must not read as complete.
            Log::write(io::log::Critical, std::string("Error writing round list : ") + e.what());
            Log::write(io::log::Note, "ListRoundSynchroLogic::FINISHED");
            fail(1);
            return;
        }
    }
    Log::write(io::log::Note, "ListRoundSynchroLogic::FINISHED");
    emit changeStep(State::RecordDone);
}

void ListRoundSynchroLogic::errorReceived(QByteArray dto) {
    if (m_ended || !m_waiting)
        return;
    SimpleCommand envelope;
    envelope.read(dto);
    const ErrorDto reply(envelope);
    if (!concernsCurrent(reply.deviceId()))
        return;
    const QString type = reply.errorType();
    if (type.contains(QLatin1String("DEVICEDISCONNECTED")))
        fail(0);
    else if (type.contains(QLatin1String("REFUSEDBYUSER")))
        fail(4);
}

void ListRoundSynchroLogic::finishLogicProcess() {
    m_ended = true;
    m_guard->disarm();
    if (!m_interactive && m_listFile && m_listFile->is_open())
        m_listFile->close();
    emit finished(&m_command);
}

void ListRoundSynchroLogic::fail(int code) {
    if (m_ended)
        return;
    m_ended = true;
    m_guard->disarm();
    if (m_listFile && m_listFile->is_open())
        m_listFile->close();
    emit error(code, errorToString(code));
}
