/*
 * Sends each top-level command to its route by the runner of its word's row, and drives its start
 * line, its Logics and its answer through LogicReports. Each route copies the command, or hands it
 * to LogicReports, before deleting it. Commands that may touch either road go through bothRoads:
 * it asks the wired side, then the remote side, for a Logic, each built against its own watched
 * events. When no side made a Logic, the route answers itself, and a missing remote road becomes a
 * not-connected answer rather than a READY.
 */
#include "CommandRoutes.h"

#include "CloseDevice.h"
#include "CommandLogic.h"
#include "CommandWords.h"
#include "DemoRound.h"
#include "GetDeviceVersion.h"
#include "HandheldKey.h"
#include "LineFileWriter.h"
#include "ListDevice.h"
#include "ListRound.h"
#include "LogicErrorTexts.h"
#include "LogicEvents.h"
#include "LogicFactory.h"
#include "LogicReports.h"
#include "ProcessCommandsWithDevice.h"
#include "ProcessorLog.h"
#include "RunState.h"
#include "UpdateDevice.h"

#include <FileWrites.h>
#include <FolderSharing.h>
#include <StrConv.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

using Log = ProcessorLog;

namespace {

// The device value that addresses every handheld. For it, a side takes part whenever it has
// records, and a close that made no Logic counts as nothing to do.
const QString kAllDevices = QStringLiteral("ALL_DEVICES");

// Whether the side working on `records` takes part in a command for `device`.
bool sideConcerned(const QList<Record>& records, const QString& device) {
    // A side with no records never takes part, even for ALL_DEVICES. For any other key,
    // firstRouted must find one of the side's records.
    return !records.isEmpty() && (device == kAllDevices || HandheldKey::firstRouted(records, device) >= 0);
}

// The first command of a batch that the script asked for: the demonstration
// removal is the processor's own.
Command* firstAskedFor(const ProcessCommandsWithDevice& batch) {
    for (Command* inner : batch.commands) {
        if (inner && !DemoRound::isDemoRemoval(inner))
            return inner;
    }
    // Null entries and the demo removal are skipped. A batch holding only those falls back to its
    // first entry, and an empty batch gives null.
    return batch.commands.isEmpty() ? nullptr : batch.commands.first();
}

} // namespace

CommandRoutes::CommandRoutes(RunState& run, LogicReports& reports) : m_run(run), m_reports(reports) {}

void CommandRoutes::route(Command* command) {
    // find upper-cases the name, so the script's spelling of the word does not matter.
    const CommandWords::Word* word = CommandWords::find(command->name);
    // An unknown word writes no status line: it is logged, released, and the run's wait is ended
    // right here.
    if (!word) {
        Log::write(io::log::Normal, "Unsupported Root command: %1", command->name.toStdString());
        delete command;
        m_run.endCommand();
        return;
    }
    switch (word->runner) {
    case WordRunner::HandheldBatch:
        return answerWithoutHandheld(command);
    case WordRunner::Batch:
        return batch(command);
    case WordRunner::Close:
        return close(command);
    case WordRunner::DeviceList:
        return listDevices(command);
    case WordRunner::RoundList:
        return listRounds(command);
    case WordRunner::ApplicationUpdate:
        return update(command);
    case WordRunner::DateChange:
        return answerDateChange(command);
    case WordRunner::DeviceVersion:
        return answerDeviceVersion(command);
    case WordRunner::NotSupported:
        return answerNotSupported(command);
    }
}

void CommandRoutes::close(Command* command) {
    const CloseDevice copy = *static_cast<CloseDevice*>(command);
    delete command;
    // Both factory lambdas capture `copy` by reference, and bothRoads calls them before close
    // returns, so the copy outlives every use.
    const Roads roads = bothRoads(
        copy.device, LogicEvents::Kind::Close,
        [&](const QList<Record>& records, LogicEvents& events) {
            return m_run.factory().createCloseDeviceLogic(copy, records, events);
        },
        LogicEvents::Kind::CloseSynchro,
        [&](const QList<Record>& records, LogicEvents& events) {
            return m_run.factory().createCloseSynchroDeviceLogic(copy, records, events);
        });
    m_reports.announce(QCoreApplication::translate("TessalineProcessor", "Fin de communication"));
    // The original is already deleted, so the start line and any Logic-less answer use this local
    // copy.
    CloseDevice announced = copy;
    m_reports.writeStart(nullptr, &announced);
    if (!roads.wired && !roads.remote) {
        // Nothing to close is a close done.
        answerWithoutLogic(&announced, copy.device == kAllDevices);
        return;
    }
    // Reached with at least one road non-null; start gets both, null or not.
    m_reports.start(roads.wired, roads.remote);
}

void CommandRoutes::batch(Command* command) {
    const ProcessCommandsWithDevice copy = *static_cast<ProcessCommandsWithDevice*>(command);
    // The copy still holds the inner command pointers; keepBatchCommands receives them before the
    // outer command is deleted.
    m_run.keepBatchCommands(copy.commands);
    delete command;
    // A failure before the batch's first start line is reported under the first
    // command the script asked for, so that the office software knows which
    // script line failed.
    Command* first = firstAskedFor(copy);
    const Roads roads = bothRoads(
        copy.device, LogicEvents::Kind::Batch,
        [&](const QList<Record>& records, LogicEvents& events) {
            return m_run.factory().createProcessCommandsWithDeviceLogic(copy, records, events);
        },
        LogicEvents::Kind::SynchroBatch,
        [&](const QList<Record>& records, LogicEvents& events) {
            return m_run.factory().createProcessCommandsWithSynchroDeviceLogic(copy, records, events);
        });
    if (!roads.wired && !roads.remote) {
        // An empty batch has no `first` and writes no start line before the not-connected answer,
        // which carries the remote road's problem text.
        if (first)
            m_reports.writeStart(nullptr, first);
        m_reports.answerNotConnected(m_run.factory().remoteRoadProblem());
        return;
    }
    // A remote handheld has done each command when it answers.
    if (roads.wiredEvents)
        m_reports.openBatch(roads.wiredEvents, first, true);
    // Each side opens its own report, keyed by its events object and naming the same `first`; only
    // the wired side holds its READY lines.
    if (roads.remoteEvents)
        m_reports.openBatch(roads.remoteEvents, first, false);
    m_reports.start(roads.wired, roads.remote);
}

void CommandRoutes::listDevices(Command* command) {
    ListDevice copy = *static_cast<ListDevice*>(command);
    delete command;
    // The run's code page overrides whatever the command was built with.
    copy.encoding = m_run.encoding();
    // The events are watched before the factory call so the Logic can be connected to them; adopt
    // is then given the Logic, null or not.
    LogicEvents* events = m_reports.watch(LogicEvents::Kind::ListDevice);
    CommandLogic* logic = m_run.factory().createListDeviceLogic(copy, m_run.devices(), *events);
    m_reports.adopt(events, logic);
    m_reports.announce(QCoreApplication::translate("TessalineProcessor", "Liste des appareils"));
    m_reports.writeStart(nullptr, &copy);
    if (!logic) {
        m_reports.answerError(LogicErrorTexts::listDevice(0), false);
        return;
    }
    m_reports.start(logic);
}

void CommandRoutes::listRounds(Command* command) {
    ListRound copy = *static_cast<ListRound*>(command);
    delete command;
    copy.encoding = m_run.encoding();
    const Roads roads = bothRoads(
        copy.device, LogicEvents::Kind::ListRound,
        [&](const QList<Record>& records, LogicEvents& events) {
            return m_run.factory().createListRoundLogic(copy, records, events);
        },
        LogicEvents::Kind::ListRoundSynchro,
        [&](const QList<Record>& records, LogicEvents& events) {
            return m_run.factory().createListRoundSynchroLogic(copy, records, events);
        });
    m_reports.announce(QCoreApplication::translate("TessalineProcessor", "Liste des tournée(s)"));
    m_reports.writeStart(nullptr, &copy);
    if (!roads.wired && !roads.remote) {
        // A window-asked list is left untouched. A script's list must be emptied first, and when
        // it cannot be, the command fails rather than answering over an earlier list.
        if (!copy.interactive && !emptyRoundList(copy.file, copy.encoding)) {
            m_reports.answerError(LogicErrorTexts::listRound(1), true);
            return;
        }
        // Nothing to do only when the run's device list is empty; otherwise a known handheld was
        // left unreached.
        answerWithoutLogic(&copy, m_run.devices().isEmpty());
        return;
    }
    m_reports.start(roads.wired, roads.remote);
}

void CommandRoutes::update(Command* command) {
    UpdateDevice copy = *static_cast<UpdateDevice*>(command);
    delete command;
    const QList<Record>& local = m_run.localDevices();
    // Only the first local record routed to the key is looked at, and only a wired one gets an
    // update Logic; remote handhelds are never updated here.
    const int index = HandheldKey::firstRouted(local, copy.device);
    LogicEvents* events = m_reports.watch(LogicEvents::Kind::Update);
    CommandLogic* logic = nullptr;
    if (index >= 0 && local.at(index).mode == CommunicationMode::Wired)
        logic = m_run.factory().createUpdateDeviceLogic(copy, local.at(index), false, *events);
    m_reports.adopt(events, logic);
    // A skipped update is not an error: it writes its finished line and ends the wait itself, with
    // no announcement.
    if (!logic) {
        Log::write(io::log::Normal, "Sorbenne update skipped. Not connected or connected otherwise than by wire");
        m_reports.writeFinished(nullptr, &copy);
        m_run.endCommand();
        return;
    }
    m_reports.announce(QCoreApplication::translate("TessalineProcessor", "Recherche de mise à jour"));
    m_reports.start(logic);
}

void CommandRoutes::answerDateChange(Command* command) {
    // answerDirect uses the command before it is deleted; the handheld's date is never touched.
    m_reports.answerDirect(command, "|READY|Unable to change android date", false);
    delete command;
}

void CommandRoutes::answerNotSupported(Command* command) {
    m_reports.answerDirect(command, "|ERROR|NOT SUPPORTED", true);
    delete command;
}

void CommandRoutes::answerWithoutHandheld(Command* command) {
    // The start line needs the command, so it is written before the delete. The not-connected
    // answer then goes without a remote problem text.
    m_reports.writeStart(nullptr, command);
    delete command;
    m_reports.answerNotConnected();
}

void CommandRoutes::answerDeviceVersion(Command* command) {
    GetDeviceVersion copy = *static_cast<GetDeviceVersion*>(command);
    delete command;
    m_reports.writeStart(nullptr, &copy);
    m_reports.announce(QCoreApplication::translate("TessalineProcessor", "Identification de Sorbenne"));
    QFile file(copy.file);
    bool written = false;
    QString refused;
    // Added to what is there, never through a link, never waiting on a pipe.
    if (!copy.file.isEmpty() && FolderSharing::open(file, QIODevice::WriteOnly | QIODevice::Append, &refused)) {
        // A fixed line ending in CRLF. `written` holds only when every byte went out and the flush
        // succeeded.
        const QByteArray version("010_0100\r\n");
        written = file.write(version) == version.size() && file.flush();
        if (!written)
            refused = FileWrites::reason(file);
        file.close();
    }
    if (!written) {
        // A READY here would tell the office software it has a version file it has not.
        Log::write(io::log::Err, "Cannot write the version file %1%2", copy.file.toStdString(),
                   refused.isEmpty() ? std::string() : ": " + refused.toStdString());
        // When the refusal is known, it is appended in parentheses to the translated message and
        // also logged.
        QString text = QCoreApplication::translate("TessalineProcessor", "Unable to write the version file.");
        if (!refused.isEmpty())
            text += QStringLiteral(" (%1)").arg(refused);
        m_reports.answerError(text, true);
        return;
    }
    m_reports.answerReady(&copy);
}

void CommandRoutes::answerWithoutLogic(Command* command, bool nothingToDo) {
    // No handheld found is nothing to do only where every road could look: a
    // remote road this run could not use may hold the handheld, and a READY would
    // tell the office software there is none.
    const QString unreachable = m_run.factory().remoteRoadProblem();
    // Example: a close of ALL_DEVICES with no Logic and no remote problem gives READY; the same
    // close with a remote problem text gives not connected with that text.
    if (nothingToDo && unreachable.isEmpty())
        m_reports.answerReady(command);
    else
        m_reports.answerNotConnected(unreachable);
}

bool CommandRoutes::emptyRoundList(const QString& file, int encoding) {
    // A UTF-16LE list without rounds is its byte-order mark alone. Put in place
    // whole, as every list: a link there is replaced, never followed.
    LineFileWriter list(file);
    // Any code page but UTF-16LE writes no bytes at all, leaving an empty file. The writer's
    // failure text is logged when it cannot put the file in place.
    if (list.write(encoding == StrConv::ENCODING_UTF16LE ? QByteArray("\xFF\xFE", 2) : QByteArray()))
        return true;
    Log::write(io::log::Err, "%1", list.failure().toStdString());
    return false;
}

CommandRoutes::Roads CommandRoutes::bothRoads(const QString& device, LogicEvents::Kind wiredKind,
                                              const MakeLogic& makeWired, LogicEvents::Kind remoteKind,
                                              const MakeLogic& makeRemote) {
    Roads roads;
    // The wired side is always tried before the remote one. A side that sideConcerned rejects
    // never calls its factory, and its Logic stays null.
    roads.wiredEvents = m_reports.watch(wiredKind);
    roads.wired =
        sideConcerned(m_run.localDevices(), device) ? makeWired(m_run.localDevices(), *roads.wiredEvents) : nullptr;
    // The pointer adopt returns replaces the watched one; the batch route later tests it to decide
    // whether a side opens a report.
    roads.wiredEvents = m_reports.adopt(roads.wiredEvents, roads.wired);
    roads.remoteEvents = m_reports.watch(remoteKind);
    roads.remote =
        sideConcerned(m_run.remoteDevices(), device) ? makeRemote(m_run.remoteDevices(), *roads.remoteEvents) : nullptr;
    roads.remoteEvents = m_reports.adopt(roads.remoteEvents, roads.remote);
    return roads;
}
