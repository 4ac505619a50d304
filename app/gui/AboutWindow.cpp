/*
 * Puts an AboutWidget in a fixed-size white window and wires it both ways to an AboutController;
 * the controller's close is re-emitted as this window's own close signal.
 */
#include "AboutWindow.h"

#include "AboutController.h"
#include "AboutWidget.h"
#include "ScreenFit.h"

AboutWindow::AboutWindow(QWidget* parent)
    : QMainWindow(parent), m_controller(new AboutController(nullptr)), m_widget(new AboutWidget(nullptr)) {
    setWindowTitle(tr("A Propos"));
    setCentralWidget(m_widget);
    ScreenFit::fixSize(this, {270, 450});
    setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
    connect(m_widget, &AboutWidget::checkUpdate, m_controller, &AboutController::checkForUpdate);
    connect(m_controller, &AboutController::updateFailed, m_widget, &AboutWidget::displayUpdateFailure);
    connect(m_controller, &AboutController::updaterAlreadyRunning, m_widget, &AboutWidget::displayUpdaterRunning);
    connect(m_controller, &AboutController::close, this, &AboutWindow::close);
}

// The controller was made without a parent, so only this deletes it; the page goes with the window
// as its central widget.
AboutWindow::~AboutWindow() {
    delete m_controller;
}
