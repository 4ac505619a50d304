#include "CommandRoutes.h"

#include "CloseDevice.h"
#include "CommandLogic.h"
#include "CommandWords.h"
#include "DemoRound.h"
#include "GetDeviceVersion.h"
#include "HandheldKey.h"
#include "ListDevice.h"
#include "ListRound.h"
#include "LogicErrorTexts.h"
#include "LogicEvents.h"
#include "LogicFactory.h"
#include "ProcessCommandsWithDevice.h"
#include "ProcessorLog.h"
#include "TessalineProcessor.h"
#include "UpdateDevice.h"

#include <StrConv.h>

#include <QFile>
#include <QFileInfo>

using Log = ProcessorLog;

namespace {

const QString kAllDevices = QStringLiteral("ALL_DEVICES");

// Whether the side working on `records` takes part in a command for `device`.
bool sideConcerned(const QList<Record>& records, const QString& device) {
    return !records.isEmpty() && (device == kAllDevices || HandheldKey::firstRouted(records, device) >= 0);
}

// The first command of a batch that the script asked for: the demonstration
// removal is the processor's own.
Command* firstAskedFor(const ProcessCommandsWithDevice& batch) {
    for (Command* inner : batch.commands) {
        if (inner && !DemoRound::isDemoRemoval(inner))
            return inner;
    }
    return batch.commands.isEmpty() ? nullptr : batch.commands.first();
}

} // namespace

CommandRoutes::CommandRoutes(TessalineProcessor& processor) : m_processor(processor) {}

void CommandRoutes::route(Command* command) {
    const CommandWords::Word* word = CommandWords::find(command->name);
    if (!word) {
        Log::write(io::log::Normal, "Unsupported Root command: %1", command->name.toStdString());
        delete command;
        m_processor.quit();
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
    TessalineProcessor& p = m_processor;
    const CloseDevice copy = *static_cast<CloseDevice*>(command);
    delete command;
    const Roads roads = bothRoads(
        copy.device, LogicEvents::Kind::Close,
        [&](const QList<Record>& records, LogicEvents& events) {
            return p.factory().createCloseDeviceLogic(copy, records, events);
        },
        LogicEvents::Kind::CloseSynchro,
        [&](const QList<Record>& records, LogicEvents& events) {
            return p.factory().createCloseSynchroDeviceLogic(copy, records, events);
        });
    CommandLogic* wired = roads.wired;
    CommandLogic* remote = roads.remote;
    emit p.sendCommandWillRun(TessalineProcessor::tr("Fin de communication"), QString());
    CloseDevice announced = copy;
    p.on_writeCommand_start(&announced);
    if (!wired && !remote) {
        // Nothing to close is a close done.
        answerWithoutLogic(&announced, copy.device == kAllDevices);
        return;
    }
    p.m_reports.start(wired, remote);
}

void CommandRoutes::batch(Command* command) {
    TessalineProcessor& p = m_processor;
    const ProcessCommandsWithDevice copy = *static_cast<ProcessCommandsWithDevice*>(command);
    {
        QMutexLocker locker(&p.m_lock);
        p.m_batchCommands += copy.commands.toVector();
    }
    delete command;
    // A failure before the batch's first start line is reported under the first
    // command the script asked for, so that the office software knows which
    // script line failed.
    Command* first = firstAskedFor(copy);
    const Roads roads = bothRoads(
        copy.device, LogicEvents::Kind::Batch,
        [&](const QList<Record>& records, LogicEvents& events) {
            return p.factory().createProcessCommandsWithDeviceLogic(copy, records, events);
        },
        LogicEvents::Kind::SynchroBatch,
        [&](const QList<Record>& records, LogicEvents& events) {
            return p.factory().createProcessCommandsWithSynchroDeviceLogic(copy, records, events);
        });
    CommandLogic* wired = roads.wired;
    CommandLogic* remote = roads.remote;
    LogicEvents* wiredEvents = roads.wiredEvents;
    LogicEvents* remoteEvents = roads.remoteEvents;
    if (!wired && !remote) {
        if (first)
            p.on_writeCommand_start(first);
        answerNotConnected();
        return;
    }
    // A remote handheld has done each command when it answers.
    if (wiredEvents)
        p.m_reports.openBatch(wiredEvents, first, true);
    if (remoteEvents)
        p.m_reports.openBatch(remoteEvents, first, false);
    p.m_reports.start(wired, remote);
}

void CommandRoutes::listDevices(Command* command) {
    TessalineProcessor& p = m_processor;
    ListDevice copy = *static_cast<ListDevice*>(command);
    delete command;
    copy.encoding = p.m_encoding;
    LogicEvents* events = p.m_reports.watch(LogicEvents::Kind::ListDevice);
    CommandLogic* logic = p.factory().createListDeviceLogic(copy, p.m_devices, *events);
    p.m_reports.adopt(events, logic);
    emit p.sendCommandWillRun(TessalineProcessor::tr("Liste des appareils"), QString());
    p.on_writeCommand_start(&copy);
    if (!logic) {
        writeStatusLine("|ERROR|" + LogicErrorTexts::listDevice(0));
        p.quit();
        return;
    }
    p.m_reports.start(logic);
}

void CommandRoutes::listRounds(Command* command) {
    TessalineProcessor& p = m_processor;
    ListRound copy = *static_cast<ListRound*>(command);
    delete command;
    copy.encoding = p.m_encoding;
    const Roads roads = bothRoads(
        copy.device, LogicEvents::Kind::ListRound,
        [&](const QList<Record>& records, LogicEvents& events) {
            return p.factory().createListRoundLogic(copy, records, events);
        },
        LogicEvents::Kind::ListRoundSynchro,
        [&](const QList<Record>& records, LogicEvents& events) {
            return p.factory().createListRoundSynchroLogic(copy, records, events);
        });
    CommandLogic* wired = roads.wired;
    CommandLogic* remote = roads.remote;
    emit p.sendCommandWillRun(TessalineProcessor::tr("Liste des tournée(s)"), QString());
    p.on_writeCommand_start(&copy);
    if (!wired && !remote) {
        if (!copy.interactive && !emptyRoundList(copy.file, copy.encoding)) {
            writeStatusLine("|ERROR|" + LogicErrorTexts::listRound(1));
            emit p.commandError();
            p.quit();
            return;
        }
        answerWithoutLogic(&copy, p.m_devices.isEmpty());
        return;
    }
    p.m_reports.start(wired, remote);
}

void CommandRoutes::update(Command* command) {
    TessalineProcessor& p = m_processor;
    UpdateDevice copy = *static_cast<UpdateDevice*>(command);
    delete command;
    const int index = HandheldKey::firstRouted(p.m_localDevices, copy.device);
    LogicEvents* events = p.m_reports.watch(LogicEvents::Kind::Update);
    CommandLogic* logic = nullptr;
    if (index >= 0 && p.m_localDevices.at(index).mode == CommunicationMode::Wired)
        logic = p.factory().createUpdateDeviceLogic(copy, p.m_localDevices.at(index), false, *events);
    p.m_reports.adopt(events, logic);
    if (!logic) {
        Log::write(io::log::Normal, "Sorbenne update skipped. Not connected or connected otherwise than by wire");
        p.on_writeCommand_finished(&copy);
        p.quit();
        return;
    }
    emit p.sendCommandWillRun(TessalineProcessor::tr("Recherche de mise à jour"), QString());
    p.m_reports.start(logic);
}

void CommandRoutes::answerDateChange(Command* command) {
    answerDirect(command, "|READY|Unable to change android date", false);
}

void CommandRoutes::answerNotSupported(Command* command) {
    answerDirect(command, "|ERROR|NOT SUPPORTED", true);
}

void CommandRoutes::answerWithoutHandheld(Command* command) {
    m_processor.on_writeCommand_start(command);
    delete command;
    answerNotConnected();
}

void CommandRoutes::answerDeviceVersion(Command* command) {
    TessalineProcessor& p = m_processor;
    GetDeviceVersion copy = *static_cast<GetDeviceVersion*>(command);
    delete command;
    p.on_writeCommand_start(&copy);
    emit p.sendCommandWillRun(TessalineProcessor::tr("Identification de Sorbenne"), QString());
    QFile file(copy.file);
    bool written = false;
    if (!copy.file.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QByteArray version("010_0100\r\n");
        written = file.write(version) == version.size() && file.flush();
        file.close();
    }
    if (!written) {
        // A READY here would tell the office software it has a version file it has not.
        Log::write(io::log::Err, "Cannot write the version file %1", copy.file.toStdString());
        writeStatusLine("|ERROR|" + TessalineProcessor::tr("Unable to write the version file."));
        p.quit();
        emit p.commandError();
        return;
    }
    answerReady(&copy);
}

void CommandRoutes::answerDirect(Command* command, const QString& statusTail, bool done) {
    TessalineProcessor& p = m_processor;
    p.on_writeCommand_start(command);
    delete command;
    writeStatusLine(statusTail);
    emit p.increaseRatioProgress();
    p.quit();
    if (done)
        emit p.commandDone();
}

void CommandRoutes::answerReady(Command* command) {
    m_processor.on_writeCommand_finished(command);
    m_processor.quit();
    emit m_processor.commandDone();
}

void CommandRoutes::answerWithoutLogic(Command* command, bool nothingToDo) {
    if (nothingToDo)
        answerReady(command);
    else
        answerNotConnected();
}

void CommandRoutes::answerNotConnected() {
    writeStatusLine("|ERROR|" + LogicErrorTexts::closeDevice(0));
    emit m_processor.commandError();
    m_processor.quit();
}

void CommandRoutes::writeStatusLine(const QString& tail) {
    m_processor.m_status.writeNumbered(tail);
}

bool CommandRoutes::emptyRoundList(const QString& file, int encoding) {
    if (file.isEmpty() || file.contains(QChar(0)) || QFileInfo(file).isDir())
        return false;
    QFile list(file);
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A UTF-16LE list without rounds is its byte-order mark alone.
    if (encoding == StrConv::ENCODING_UTF16LE && list.write("\xFF\xFE", 2) != 2)
        return false;
    return list.flush();
}

CommandRoutes::Roads CommandRoutes::bothRoads(const QString& device, LogicEvents::Kind wiredKind,
                                              const MakeLogic& makeWired, LogicEvents::Kind remoteKind,
                                              const MakeLogic& makeRemote) {
    TessalineProcessor& p = m_processor;
    Roads roads;
    roads.wiredEvents = p.m_reports.watch(wiredKind);
    roads.wired = sideConcerned(p.m_localDevices, device) ? makeWired(p.m_localDevices, *roads.wiredEvents) : nullptr;
    roads.wiredEvents = p.m_reports.adopt(roads.wiredEvents, roads.wired);
    roads.remoteEvents = p.m_reports.watch(remoteKind);
    roads.remote =
        sideConcerned(p.m_remoteDevices, device) ? makeRemote(p.m_remoteDevices, *roads.remoteEvents) : nullptr;
    roads.remoteEvents = p.m_reports.adopt(roads.remoteEvents, roads.remote);
    return roads;
}
