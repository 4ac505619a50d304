/*
 * Puts a DiagWidget in a fixed-size white window and wires it to a DiagnosticController: the page
 * starts a run with the typed serial, and each check's result and help text come back to the page.
 */
#include "DiagWindow.h"

#include "DiagWidget.h"
#include "DiagnosticController.h"
#include "ScreenFit.h"

DiagWindow::DiagWindow(QWidget* parent)
    : QMainWindow(parent), m_controller(new DiagnosticController(nullptr)), m_widget(new DiagWidget(nullptr)) {
    setWindowTitle(tr("Tessaline - Diagnostic"));
    setCentralWidget(m_widget);
    ScreenFit::fixSize(this, {270, 450});
    setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
    // The test value arrives as the row index of displayResultAction.
    connect(m_controller, &DiagnosticController::actionChanged, m_widget, &DiagWidget::displayResultAction);
    connect(m_controller, &DiagnosticController::help, m_widget, &DiagWidget::displayMessage);
    connect(m_widget, &DiagWidget::launchDiagnostic, m_controller, &DiagnosticController::executeProcess);
}

DiagWindow::~DiagWindow() {
    // The controller waits for its workers; the page must not hear from it meanwhile.
    m_controller->disconnect(m_widget);
    delete m_controller;
}
