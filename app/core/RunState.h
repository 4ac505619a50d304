#pragma once

#include "NestedWait.h"
#include "Record.h"
#include "StatusFile.h"

#include <QList>
#include <QMutex>
#include <QVector>

#include <memory>

class Command;
class LogicFactory;

// What one run of the processor shares with the routes of its commands
// (CommandRoutes) and the reports of their Logics (LogicReports): the status file,
// the command queue, the inner commands of the batches run so far, the count of
// the current command's Logics still running, the handhelds found, the line files'
// code page, the Logic factory and the wait for the current command's end. The
// thread that runs the queue and the thread that owns the processor both touch the
// queue, the batches' commands, the count and the status file: under lock().
class RunState {
public:
    explicit RunState(std::unique_ptr<LogicFactory> factory);
    ~RunState();
    RunState(const RunState&) = delete;
    RunState& operator=(const RunState&) = delete;

    QRecursiveMutex& lock() { return m_lock; }
    StatusFile& status() { return m_status; }
    const StatusFile& status() const { return m_status; }

    // The commands still to run, in order; the run owns them.
    QVector<Command*>& queue() { return m_queue; }
    const QVector<Command*>& queue() const { return m_queue; }
    // Releases every queued command: the rest of the run is not run.
    void dropQueue();
    // Releases a command, with the inner commands of a batch.
    static void release(Command* command);
    // The inner commands of a batch, kept until the run ends: its Logics share them.
    void keepBatchCommands(const QList<Command*>& commands);
    void releaseBatchCommands();

    // The current command's Logics, all counted before any runs, so that one that
    // ends during its start cannot end the command while another is still to start.
    void countLogics(int count);
    // One Logic of the current command ended: true when it was the last.
    bool logicEnded();
    // Whether a Logic of the current command has still to end.
    bool logicsRunning();

    // Every handheld found, those reached by cable or address, the remote ones.
    QList<Record>& devices() { return m_devices; }
    QList<Record>& localDevices() { return m_localDevices; }
    QList<Record>& remoteDevices() { return m_remoteDevices; }
    const QList<Record>& devices() const { return m_devices; }
    const QList<Record>& localDevices() const { return m_localDevices; }
    const QList<Record>& remoteDevices() const { return m_remoteDevices; }
    // A discovery's handhelds: they become the found ones, and each joins its side.
    void takeFound(const QList<Record>& found);

    // The code page of the line files the run's commands carry.
    int encoding() const { return m_encoding; }
    void setEncoding(int encoding) { m_encoding = encoding; }

    // The maker of the discovery and the Logics; a run without one cannot go on.
    LogicFactory& factory();
    LogicFactory* factoryIfAny() { return m_factory.get(); }
    void setFactory(std::unique_ptr<LogicFactory> factory);

    // Waits in an event loop of the calling thread until endCommand() is called,
    // from any thread; an end that comes first makes the next wait end at once.
    void waitForCommandEnd() { m_wait.wait(); }
    void endCommand() { m_wait.quit(); }

private:
    QRecursiveMutex m_lock;
    StatusFile m_status;
    QVector<Command*> m_queue;
    QVector<Command*> m_batchCommands;
    int m_pendingLogics = 0;
    QList<Record> m_devices;
    QList<Record> m_localDevices;
    QList<Record> m_remoteDevices;
    int m_encoding = 0;
    std::unique_ptr<LogicFactory> m_factory;
    NestedWait m_wait;
};
