/*
 * Owns one TessalineProcessor per controller. The constructor sets it up, lets the test hook see
 * it, wires its signals and starts its thread. If set-up fails, the application is told to exit
 * with code 1 instead. Progress comes from two paths: setLoading takes a percentage directly,
 * while setLoadingRatio counts finished lines against the total given by setNbCmd. The two share
 * m_loading, so a signal goes out only on a change.
 */
#include "GraphicController.h"

#include "SetupFailureBox.h"
#include "TessalineProcessor.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>

namespace {
GraphicController::ProcessorHook& processorHook() {
    // This static is local to a function, so every controller shares one hook. It must be set
    // before a controller is built to see that controller's processor.
    static GraphicController::ProcessorHook hook;
    return hook;
}
} // namespace

void GraphicController::setProcessorHook(ProcessorHook hook) {
    processorHook() = std::move(hook);
}

GraphicController::GraphicController(QString script, QString statusFile, bool verbose, QObject* parent)
    : QObject(parent), m_processor(new TessalineProcessor()) {
    if (!setupProcessorOrReport(*m_processor, script, statusFile, verbose)) {
        // Without its process log the run cannot be traced; the program ends with a
        // failure code rather than a silent 0.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
        return;
    }
    if (processorHook())
        processorHook()(m_processor);

    TessalineProcessor* p = m_processor;
    // A direct connection makes invalidateToken run inside the emit, before aboutToClose returns,
    // whatever the processor's thread affinity.
    connect(this, &GraphicController::aboutToClose, p, &TessalineProcessor::invalidateToken, Qt::DirectConnection);
    // Signals emitted from the run's thread reach these slots through the event loop of the
    // controller's thread.
    connect(p, &TessalineProcessor::currentActionChanged, this, &GraphicController::setListActions);
    connect(p, &TessalineProcessor::increaseProgress, this, &GraphicController::setLoading);
    connect(p, &TessalineProcessor::increaseRatioProgress, this, &GraphicController::setLoadingRatio);
    connect(p, &TessalineProcessor::sendCommandWillRun, this, &GraphicController::listActionsChanged);
    connect(p, &TessalineProcessor::sendNbCommand, this, &GraphicController::setNbCmd);
    connect(p, &TessalineProcessor::finished, this, &GraphicController::close);
    connect(p, &TessalineProcessor::devicesConnected, this, &GraphicController::onDevicesConnected);
    connect(p, &TessalineProcessor::problemConnectionDevice, this, &GraphicController::onProblemConnectionDevice);
    connect(p, &TessalineProcessor::selectiveDiscoveryFinished, this, &GraphicController::selectiveDiscoveryFinished);
    connect(p, &TessalineProcessor::afterSelectiveDiscoveryFinished, this,
            &GraphicController::afterSelectiveDiscoveryFinished);
    connect(p, &TessalineProcessor::switchToSelectiveWindow, this, &GraphicController::switchToSelectiveWindow);
    connect(this, &GraphicController::sendCheckedDevices, p, &TessalineProcessor::receiveCheckedDevices);
    connect(this, &GraphicController::continueCom, p, &TessalineProcessor::continueCom);

    m_processor->start(QThread::InheritPriority);
}

void GraphicController::stopRun(const QString& cause) {
    // At the run's next wait; its end closes the window as any run's end does.
    if (m_processor)
        m_processor->stopRun(cause);
}

void GraphicController::setNbCmd(int nb) {
    // The same count sent again keeps the progress. A new count restarts the finished-line tally
    // from zero.
    if (nb == m_nbCmd)
        return;
    m_nbCmd = nb;
    m_doneCount = 0;
}

void GraphicController::setLoading(int load) {
    // Clamped first: 130 becomes 100 and -5 becomes 0.
    load = qBound(0, load, 100);
    if (load == m_loading)
        return;
    m_loading = load;
    emit loadingChanged(load);
}

void GraphicController::setLoadingRatio() {
    ++m_doneCount;
    // With no announced total, lines are still counted but no percentage is computed, which avoids
    // a division by zero.
    if (m_nbCmd == 0)
        return;
    // More finished lines than announced commands (a LISTROUND reports twice) must not pass 100.
    const int percent = qBound(0, m_doneCount * 100 / m_nbCmd, 100);
    if (percent == m_loading)
        return;
    m_loading = percent;
    emit loadingChanged(percent);
}

void GraphicController::setListActions(QString action) {
    // Each action text is listed once. A repeat is dropped without a signal, and a new one goes
    // out with an empty detail.
    if (m_listActions.contains(action))
        return;
    m_listActions << action;
    emit listActionsChanged(action, QString(QLatin1String("")));
}

void GraphicController::onDevicesConnected(int count, bool stopped) {
    setListActions(QString::number(count) + QLatin1Char(' ') + tr("appareil(s) connecté(s)"));
    // No handheld and a stopped discovery count as a connection problem. Zero handhelds alone are
    // only listed.
    if (count == 0 && stopped)
        onProblemConnectionDevice();
}

void GraphicController::onProblemConnectionDevice() {
    // The error signal goes out before close.
    emit errorVisibleChanged();
    emit close();
}
