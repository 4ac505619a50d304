/*
 * Builds the tools window as a stack of three pages (home, access and tools) over one controller,
 * and wires page signals to controller slots and back. A handheld chosen on the home page opens
 * the access page with a key from the controller. An accepted code shows the tools page, where a
 * command runs only while the controller reports no action running. Each page change resizes the
 * window to the fixed size of that page, and the controller is asked for the device list once at
 * the end of construction.
 */
#include "ToolsWindow.h"

#include "AccessPage.h"
#include "HomePage.h"
#include "Record.h"
#include "ScreenFit.h"
#include "Style.h"
#include "ToolsController.h"
#include "ToolsPage.h"

#include <QSize>
#include <QStackedWidget>

namespace {

// The window's fixed size for each page of the stack.
QSize pageSize(int index) {
    // HomeIndex and any index outside the enum share the smallest size.
    switch (index) {
    case ToolsWindow::AccessIndex:
        return {270, 510};
    case ToolsWindow::ToolsIndex:
        return {270, 600};
    default:
        return {270, 340};
    }
}

} // namespace

ToolsWindow::ToolsWindow(QWidget* parent) : ToolsWindow(nullptr, parent) {}

// Without a given controller the window makes its own; the tools page is built from the
// controller's round model, so the controller is set before the pages are made.
ToolsWindow::ToolsWindow(ToolsController* controller, QWidget* parent)
    : QMainWindow(parent), m_controller(controller ? controller : new ToolsController(nullptr)),
      m_stack(new QStackedWidget(nullptr)), m_style(new Style(nullptr)) {
    m_homePage = new HomePage(m_style, nullptr);
    m_accessPage = new AccessPage(m_style, nullptr);
    m_toolsPage = new ToolsPage(m_controller->roundModel(), m_style, nullptr);

    setWindowTitle(tr("Tessaline - Outils"));
    ScreenFit::fixSize(this, pageSize(HomeIndex));
    setStyleSheet(QStringLiteral("QMainWindow{background: white}"));

    // Added in PageIndex order, so the enum values are the stack indices.
    m_stack->addWidget(m_homePage);
    m_stack->addWidget(m_accessPage);
    m_stack->addWidget(m_toolsPage);
    m_stack->setCurrentIndex(HomeIndex);
    setCentralWidget(m_stack);

    connect(this, &ToolsWindow::closeDevices, m_controller, &ToolsController::closeDevices);
    connect(m_homePage, &HomePage::askListDevices, m_controller, &ToolsController::trackDevices);
    connect(m_controller, &ToolsController::recordListChanged, m_homePage, &HomePage::fillListDevices);
    // These lambdas run at once in the emitting thread, so the page has switched before the signal
    // returns.
    connect(
        m_homePage, &HomePage::goToPassword, this, [this](const Record& record) { openAccessPage(record); },
        Qt::DirectConnection);
    connect(
        m_accessPage, &AccessPage::goToTools, this, [this](const QString& code) { tryCode(code); },
        Qt::DirectConnection);
    connect(
        m_accessPage, &AccessPage::goBackHome, this, [this] { showPage(HomeIndex); }, Qt::DirectConnection);
    connect(
        m_toolsPage, &ToolsPage::goBackHome, this, [this] { showPage(HomeIndex); }, Qt::DirectConnection);
    connect(
        m_toolsPage, &ToolsPage::executeCommand, this, [this] { runChosenCommand(); }, Qt::DirectConnection);
    connect(
        m_controller, &ToolsController::notActionRunChanged, m_toolsPage,
        [this](bool idle) { m_toolsPage->enableInterface(idle); }, Qt::DirectConnection);
    connect(
        m_controller, &ToolsController::msgChanged, m_toolsPage,
        [this](QString title, QString description, bool success) {
            m_toolsPage->displayMessagePostCommand(title, description, success);
        },
        Qt::DirectConnection);
    connect(m_toolsPage, &ToolsPage::getListRoundsOfFile, m_controller, &ToolsController::askListRounds);
    // Asking for a handheld's rounds only passes the command id chosen on the tools page to the
    // controller.
    connect(
        m_toolsPage, &ToolsPage::getListRoundsOfDevice, this,
        [this] { m_controller->setIdCommand(m_toolsPage->getCommandId()); }, Qt::DirectConnection);
    connect(m_controller, &ToolsController::roundModelChanged, m_toolsPage, &ToolsPage::fillListRounds);
    connect(m_controller, &ToolsController::progressChanged, m_toolsPage, &ToolsPage::displayProgress);

    // Asked once here so the home page is filled on opening, through recordListChanged.
    m_controller->trackDevices();
}

void ToolsWindow::showPage(int index) {
    m_stack->setCurrentIndex(index);
    // Resized after the switch, to the size of the page now shown.
    ScreenFit::fixSize(this, pageSize(index));
}

void ToolsWindow::openAccessPage(const Record& record) {
    m_controller->setRecord(record);
    // The day's codes are issued for the handheld's serial as the cable reports it.
    m_controller->setDeviceName(record.serial);
    showPage(AccessIndex);
    // The key is asked for only after the record and the device name are set on the controller.
    const QString key = m_controller->generateKey();
    // The app's own serial is shown when the record has one, the cable's serial otherwise.
    m_accessPage->fillDeviceAndKey(record.appSerial.isEmpty() ? record.serial : record.appSerial, key);
}

void ToolsWindow::tryCode(const QString& code) {
    if (m_controller->checkPassword(code)) {
        m_toolsPage->setRecord(m_controller->record());
        showPage(ToolsIndex);
        m_toolsPage->canExecute();
        return;
    }
    // Not the person's mistake: no code could have opened it.
    if (!m_controller->isAccessConfigured()) {
        m_accessPage->displayAccessNotConfigured(m_controller->accessSettingsUnread());
        return;
    }
    // A wrong code brings a newly generated key to the access page.
    m_accessPage->displayWrongPassword(m_controller->generateKey());
}

void ToolsWindow::runChosenCommand() {
    // One command at a time, whatever reached the button.
    if (!m_controller->notActionRun())
        return;
    // Command id, file location and round choice are read from the tools page at the moment the
    // command is run.
    m_controller->processCommand(m_toolsPage->getCommandId(), m_toolsPage->getFileLocation(),
                                 m_toolsPage->isAllRoundsSelected() ? -1 : -2);
}
