#include "GraphicWindow.h"

#include "GraphicController.h"
#include "GraphicWidget.h"
#include "ScreenFit.h"
#include "SynchroSelectiveWidget.h"

#include <QCloseEvent>
#include <QVBoxLayout>

GraphicWindow::GraphicWindow(const QString& script, const QString& statusFile, bool verbose)
    : QMainWindow(nullptr), m_controller(nullptr), m_layout(new QVBoxLayout()), m_central(new QWidget(nullptr)),
      m_selectiveWidget(nullptr), m_graphicWidget(nullptr) {
    // The run starts here, before the window is shown; its first signals wait in
    // the main thread's queue until the event loop runs.
    m_controller = new GraphicController(script, statusFile, verbose, nullptr);
    setWindowTitle(QStringLiteral("Tessaline"));
    setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
    setMaximumWidth(300);

    m_graphicWidget = new GraphicWidget(nullptr);
    connect(m_controller, &GraphicController::loadingChanged, m_graphicWidget, &GraphicWidget::displayPercent);
    connect(m_controller, &GraphicController::listActionsChanged, m_graphicWidget, &GraphicWidget::displayAction);
    connect(m_controller, &GraphicController::errorVisibleChanged, m_graphicWidget,
            &GraphicWidget::displayConnectionProblem);
    m_layout->addWidget(m_graphicWidget);

    m_central->setLayout(m_layout);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_central->setContentsMargins(0, 0, 0, 0);
    setCentralWidget(m_central);

    connect(m_controller, &GraphicController::close, this, &GraphicWindow::close);
    connect(m_controller, &GraphicController::selectiveDiscoveryFinished, this,
            &GraphicWindow::on_m_controller_selectiveDiscoveryFinished);
    connect(m_controller, &GraphicController::afterSelectiveDiscoveryFinished, this,
            &GraphicWindow::on_m_controller_afterSelectiveDiscoveryFinished);
    connect(m_controller, &GraphicController::switchToSelectiveWindow, this, &GraphicWindow::switchToSelectiveWindow);

    // Its natural size, within its screen. Left to itself, a window is shown no
    // taller than two thirds of the screen, which on a small screen at a large
    // scale would squeeze the page below its footer.
    resize(ScreenFit::fitted(sizeHint(), ScreenFit::available(this)));
}

SynchroSelectiveWidget* GraphicWindow::selectivePage() {
    if (m_selectiveWidget)
        return m_selectiveWidget;
    m_selectiveWidget = new SynchroSelectiveWidget(nullptr);
    connect(m_selectiveWidget, &SynchroSelectiveWidget::sendCheckedDevices, m_controller,
            &GraphicController::sendCheckedDevices);
    connect(m_selectiveWidget, &SynchroSelectiveWidget::continueCom, m_controller, &GraphicController::continueCom);
    // Once the person lets the run go on, the page tells what it does rather than a greyed button.
    connect(m_controller, &GraphicController::listActionsChanged, m_selectiveWidget,
            &SynchroSelectiveWidget::showRunAction);
    m_selectiveWidget->hide();
    m_layout->addWidget(m_selectiveWidget);
    return m_selectiveWidget;
}

void GraphicWindow::on_m_controller_selectiveDiscoveryFinished(QList<Record> local, QList<Record> synchro) {
    // The rows are filled before the page shows.
    selectivePage()->recupRecordsList(local, synchro);
    switchToSelectiveWindow();
}

void GraphicWindow::on_m_controller_afterSelectiveDiscoveryFinished(QList<Record> local, QList<Record> synchro) {
    selectivePage()->displayRecordList(local, synchro);
}

void GraphicWindow::switchToSelectiveWindow() {
    selectivePage();
    m_graphicWidget->hide();
    m_selectiveWidget->show();
    ScreenFit::fixHeight(this, 500);
}

void GraphicWindow::switchToGraphicWindow() {
    if (m_selectiveWidget)
        m_selectiveWidget->hide();
    m_graphicWidget->show();
}

void GraphicWindow::closeFor(const QString& cause) {
    if (m_closeCause.isEmpty())
        m_closeCause = cause;
    QWidget::close();
}

void GraphicWindow::closeEvent(QCloseEvent* event) {
    // Deletes ".token" at once (direct connection) and ends the run in order: every
    // command not finished gets its line, and the run's end ends the program.
    emit m_controller->aboutToClose();
    m_controller->stopRun(m_closeCause);
    event->accept();
    setFixedWidth(350);
}
