/*
 * Runs a LISTROUND command as a chain of steps emitted on changeStep and carried out by
 * handleChangeStep. Prepare opens the round list file, unless the command is interactive, and
 * picks either the one named handheld or every record in turn. AskDevice sends each handheld a
 * LISTROUND request through the RemoteRequestSession. The reply is written to the file or emitted
 * with listComplete, and RecordDone then moves on to the next record or to Finish. fail and
 * finishLogicProcess are the only two exits. Both end the session and either abandon or commit the
 * file, and m_ended makes every later step, reply or error a no-op.
 */
#include "ListRoundSynchroLogic.h"

#include "DemoRound.h"
#include "ListRoundResponseDto.h"
#include "OfficeListFile.h"
#include "RemoteRequestSession.h"
#include "SynchroService.h"

#include "log.h"

#include <QDateTime>

#include <exception>

namespace {
using Log = io::log::writer<ListRoundSynchroLogic>;
using State = ListRoundSynchroState;
} // namespace

ListRoundSynchroLogic::ListRoundSynchroLogic(ListRound command, QList<Record> records, SynchroService* service,
                                             QObject* parent)
    : ListRoundSynchroLogic(std::move(command), std::move(records), RemoteRequestSession::adopt(service), parent) {}

ListRoundSynchroLogic::ListRoundSynchroLogic(ListRound command, QList<Record> records,
                                             std::shared_ptr<SynchroService> service, QObject* parent)
    : QObject(parent), m_command(std::move(command)), m_records(std::move(records)) {
    m_interactive = m_command.interactive;
    m_session = new RemoteRequestSession(std::move(service), this);
    // Registers the enum under the exact name used in the string-based connect below, so
    // changeStep can also be delivered across a queued connection.
    qRegisterMetaType<ListRoundSynchroState::Type>("ListRoundSynchroState::Type");
    connect(this, SIGNAL(changeStep(ListRoundSynchroState::Type)), this,
            SLOT(handleChangeStep(ListRoundSynchroState::Type)));
    connect(synchroService(), &SynchroService::listRoundReceived, this, &ListRoundSynchroLogic::treatListRoundReceived);
    connect(synchroService(), &SynchroService::errorReceived, this, &ListRoundSynchroLogic::errorReceived);
    // A session failure that comes after the command has ended is ignored. Otherwise it is logged
    // with the handheld's serial and reported as code 3 with the session's status text.
    connect(m_session, &RemoteRequestSession::failed, this, [this](const QString& reason, const QString& statusText) {
        if (m_ended)
            return;
        Log::write(io::log::Err, "Round list of %1 stopped: %2", m_session->handheld().serial.toStdString(),
                   reason.toStdString());
        fail(3, statusText);
    });
    connect(m_session, &RemoteRequestSession::handheldBusy, this, [this](const QString& text) { fail(3, text); });
}

ListRoundSynchroLogic::~ListRoundSynchroLogic() = default;

SynchroService* ListRoundSynchroLogic::synchroService() const {
    return m_session->service();
}

void ListRoundSynchroLogic::setRequestTimeoutMs(int ms) {
    m_session->setTimeoutMs(ms);
}

// Gives the default message for fail's codes; fail(4), for example, reports "Command has been
// reverted by user". An unknown code with no text of its own gives an empty message.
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

// Example: an update of 60 writes a date one minute after the epoch, while 0 passes a null
// QDateTime.
QString ListRoundSynchroLogic::listLine(const QString& serial, const QString& code, int update) {
    // The hub gives 0, or less, for a round without date.
    return OfficeListFile::roundLine(serial, code, update > 0 ? QDateTime::fromSecsSinceEpoch(update) : QDateTime());
}

void ListRoundSynchroLogic::run() {
    emit changeStep(State::Prepare);
}

// Unused and any other value fall to the default branch and leave m_step unchanged.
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
        // With one named handheld, the first reply ends the run; with ALL_DEVICES, the next record
        // is taken.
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
    m_listFile = std::make_unique<OfficeListFile>(m_command.file, m_command.encoding);
    return m_listFile->open();
}

// In interactive mode m_listFile stays null, so the null checks in fail and finishLogicProcess
// skip the file.
void ListRoundSynchroLogic::prepare() {
    if (!m_interactive && !prepareListFile()) {
        fail(1, m_listFile->failure());
        return;
    }
    if (m_command.device == QLatin1String("ALL_DEVICES")) {
        m_allDevices = true;
        // Starts at -1 because getDevice increments before it reads, so the first record is index
        // 0.
        m_recordIndex = -1;
        emit changeStep(State::NextRecord);
        return;
    }
    m_allDevices = false;
    if (!m_session->selectHandheld(m_records, m_command.device)) {
        // Code 0: the named handheld was not found among the records.
        fail(0);
        return;
    }
    emit changeStep(State::AskDevice);
}

// Example with 2 records: index 0 and index 1 each go to AskDevice, and index 2 goes to Finish. An
// empty record list goes straight to Finish.
void ListRoundSynchroLogic::getDevice() {
    ++m_recordIndex;
    if (m_recordIndex < m_records.size()) {
        m_session->setHandheld(m_records.at(m_recordIndex));
        emit changeStep(State::AskDevice);
    } else {
        emit changeStep(State::Finish);
    }
}

// The request is sent inside holdHandheld's callback. requestSent then tells the session that
// LISTROUNDRESPONSE is the reply type.
void ListRoundSynchroLogic::askDevices() {
    m_session->holdHandheld([this] {
        QString serial = m_session->handheld().serial;
        synchroService()->generateListRound(serial);
        m_session->requestSent(QStringLiteral("LISTROUNDRESPONSE"));
    });
}

// A reply that the session does not accept through answers is dropped without ending the command.
// The serial is read before requestDone runs.
void ListRoundSynchroLogic::treatListRoundReceived(QByteArray dto) {
    if (m_ended)
        return;
    SimpleCommand envelope;
    envelope.read(dto);
    const ListRoundResponseDto reply(envelope);
    const QString serial = m_session->handheld().serial;
    if (!m_session->answers(reply))
        return;
    m_session->requestDone();
    Log::write(io::log::Note, "ListRoundSynchroLogic::STARTED");
    const QList<RoundDataDto> rounds = reply.listRounds();
    // Names and codes are parallel lists, matched by index. Demo rounds are filtered out only when
    // writing to the file.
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
                if (DemoRound::hiddenFromList(round.roundCode()))
                    continue;
                m_listFile->putLine(listLine(serial, round.roundCode(), round.update()));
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

// Types are matched with contains, so any type holding these words counts. Every other error type
// is ignored and the run goes on.
void ListRoundSynchroLogic::errorReceived(QByteArray dto) {
    if (m_ended)
        return;
    const QString type = m_session->errorTypeFor(dto);
    if (type.contains(QLatin1String("DEVICEDISCONNECTED")))
        fail(0);
    else if (type.contains(QLatin1String("REFUSEDBYUSER")))
        fail(4);
}

// m_ended is set only after the commit succeeds, because fail does nothing once m_ended is true
// and a commit failure must still be reported.
void ListRoundSynchroLogic::finishLogicProcess() {
    m_session->end();
    // The list reaches the office whole, or the command fails saying why.
    if (!m_interactive && m_listFile && !m_listFile->commit()) {
        fail(1, m_listFile->failure());
        return;
    }
    m_ended = true;
    emit finished(&m_command);
}

// Only the first failure is reported; m_ended makes every later call return at once. An empty text
// falls back to errorToString.
void ListRoundSynchroLogic::fail(int code, const QString& text) {
    if (m_ended)
        return;
    m_ended = true;
    m_session->end();
    if (m_listFile)
        m_listFile->abandon();
    emit error(code, text.isEmpty() ? errorToString(code) : text);
}
