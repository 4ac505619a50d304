/*
 * Holds one processor run's shared state and frees what it owns on destruction: the queued
 * commands first, then the kept inner commands of the batches. The queue, the batch commands and
 * the pending-Logic count change only under the recursive mutex. The found-device lists and the
 * factory are not locked here.
 */
#include "RunState.h"

#include "CommunicationMode.h"
#include "LogicFactory.h"
#include "ProcessCommandsWithDevice.h"

#include <StrConv.h>

#include <QtGlobal>

RunState::RunState(std::unique_ptr<LogicFactory> factory)
    : m_encoding(StrConv::ENCODING_ANSI), m_factory(std::move(factory)) {}

RunState::~RunState() {
    dropQueue();
    releaseBatchCommands();
}

void RunState::dropQueue() {
    QMutexLocker locker(&m_lock);
    for (Command* command : qAsConst(m_queue))
        release(command);
    m_queue.clear();
}

void RunState::release(Command* command) {
    // A batch's inner commands are deleted along with it; any other command is deleted alone.
    if (auto* batch = dynamic_cast<ProcessCommandsWithDevice*>(command))
        qDeleteAll(batch->commands);
    delete command;
}

void RunState::keepBatchCommands(const QList<Command*>& commands) {
    QMutexLocker locker(&m_lock);
    m_batchCommands += commands.toVector();
}

void RunState::releaseBatchCommands() {
    QMutexLocker locker(&m_lock);
    qDeleteAll(m_batchCommands);
    m_batchCommands.clear();
}

void RunState::countLogics(int count) {
    QMutexLocker locker(&m_lock);
    m_pendingLogics += count;
}

bool RunState::logicEnded() {
    QMutexLocker locker(&m_lock);
    // Clamped at zero, so an extra end reports true again rather than going negative: with a count
    // of 1, two ends give 0 and then 0, and both return true.
    if (m_pendingLogics > 0)
        --m_pendingLogics;
    return m_pendingLogics == 0;
}

bool RunState::logicsRunning() {
    QMutexLocker locker(&m_lock);
    return m_pendingLogics > 0;
}

void RunState::takeFound(const QList<Record>& found) {
    m_devices = found;
    for (const Record& record : found) {
        // Cellular handhelds join the remote list and every other mode joins the local one. Both
        // side lists are appended to, while m_devices is replaced.
        if (record.mode == CommunicationMode::Cellular)
            m_remoteDevices.append(record);
        else
            m_localDevices.append(record);
    }
}

LogicFactory& RunState::factory() {
    // Aborts the process rather than return a reference through a null pointer.
    if (!m_factory)
        qFatal("TessalineProcessor: no Logic factory installed");
    return *m_factory;
}

void RunState::setFactory(std::unique_ptr<LogicFactory> factory) {
    m_factory = std::move(factory);
}
