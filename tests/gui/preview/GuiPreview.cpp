// Shows the pages of the graphic mode, the diagnostic window, the about
// window's two tabs, the three pages of the tools window (the tools page also
// while a command runs) and the wait for a busy program folder, with sample
// content, one window at a time,
// and writes a screenshot of each: scripts/screenshots runs it under Xvfb so that
// people can look at the pages with their fonts and artwork.
//
//   ts_gui_preview <output folder>

#include "../HandheldRecords.h"
#include "Record.h"
#include "AboutWidget.h"
#include "AccessPage.h"
#include "AboutWindow.h"
#include "DiagWidget.h"
#include "DiagWindow.h"
#include "FolderWaitWindow.h"
#include "GraphicWidget.h"
#include "GuiResources.h"
#include "HomePage.h"
#include "RoundItem.h"
#include "RoundModel.h"
#include "ScreenFit.h"
#include "Style.h"
#include "SynchroSelectiveWidget.h"
#include "TessalineProcessor.h"
#include "ToolsPage.h"

#include <UCIDGenerator.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <cstdio>
#include <functional>

namespace {

bool shootWindow(const QString& path, QWidget& window) {
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        return false;
    // Let the layouts settle and the animation show a frame.
    QTest::qWait(300);
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    const QPixmap picture = shot.isNull() || shot.width() < 10 ? window.grab() : shot;
    return picture.save(path, "PNG");
}

bool shoot(const QString& path, int height, const std::function<QWidget*()>& makePage) {
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessaline"));
    window.setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
    window.setMaximumWidth(300);
    window.setCentralWidget(makePage());
    if (height > 0)
        ScreenFit::fixHeight(&window, height);
    else // as the graphic window sizes itself
        window.resize(ScreenFit::fitted(window.sizeHint(), ScreenFit::available(&window)));
    return shootWindow(path, window);
}

// A page of the tools window, at the window's size for that page, with the
// focus on `focused` when given.
bool shootTools(const QString& path, const QSize& size, QWidget* page, QWidget* focused = nullptr) {
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tessaline - Outils"));
    window.setStyleSheet(QStringLiteral("QMainWindow{background: white}"));
    ScreenFit::fixSize(&window, size);
    window.setCentralWidget(page);
    if (focused) {
        window.show();
        window.activateWindow();
        // A window manager that never activates it still gets its picture, focus drawn or not.
        if (!QTest::qWaitForWindowActive(&window, 5000))
            qWarning("The preview window was not activated: the focus may not show");
        focused->setFocus();
    }
    return shootWindow(path, window);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setPalette(QApplication::style()->standardPalette());
    GuiResources::initialize();
    if (argc != 2) {
        std::fprintf(stderr, "usage: ts_gui_preview <output folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(out.path());

    const QList<Record> local{handheldRecord("R58M11112222", Wired, "online"),
                              handheldRecord("192.168.1.20", Wifi, "online")};
    const QList<Record> remote{
        handheldRecord("SYN-4F2A0001", Cellular, "online"), handheldRecord("SYN-4F2A0002", Cellular, "online"),
        handheldRecord("SYN-4F2A0003", Cellular, "offline"), handheldRecord("SYN-4F2A0004", Cellular, "batterylow")};

    bool ok = shoot(out.filePath("progress.png"), 0, [] {
        auto* page = new GraphicWidget();
        for (const char* action :
             {"Initialisation", "Détection des appareils", "2 appareil(s) connecté(s)", "Traitement en cours"})
            page->displayAction(QString::fromUtf8(action), QString());
        page->displayAction(QString::fromUtf8("Chargement de la tournée"), QStringLiteral("R042"));
        page->displayPercent(66);
        return page;
    });
    ok = shoot(out.filePath("selection.png"), 500,
               [&] {
                   auto* page = new SynchroSelectiveWidget();
                   page->recupRecordsList(local, remote);
                   return page;
               }) &&
         ok;
    // The first remote handheld ticked from the keyboard, as a person would.
    auto chosen = [&] {
        auto* page = new SynchroSelectiveWidget();
        page->recupRecordsList(local, remote);
        auto* table = page->findChild<QTableWidget*>("selectionTable");
        table->setCurrentCell(0, 1);
        QTest::keyClick(table, Qt::Key_Space);
        page->getDevicesChecked();
        return page;
    };
    ok = shoot(out.filePath("selection-status.png"), 500,
               [&] {
                   SynchroSelectiveWidget* page = chosen();
                   page->displayRecordList(local, {remote[0], handheldRecord("SYN-4F2A0002", Cellular, "locked")});
                   return page;
               }) &&
         ok;
    ok = shoot(out.filePath("selection-running.png"), 500,
               [&] {
                   SynchroSelectiveWidget* page = chosen();
                   page->displayRecordList(local, {remote[0], remote[1]});
                   QTest::mouseClick(page->findChild<QPushButton*>("continueButton"), Qt::LeftButton);
                   page->showRunAction(QString::fromUtf8("Liste des tournée(s)"), QString());
                   return page;
               }) &&
         ok;
    {
        // A run whose permission check failed, as the window shows it once its box is closed.
        DiagWindow window;
        window.widget()->serialEdit()->setText(QStringLiteral("R58M11112222"));
        for (int row = 0; row < 3; ++row)
            window.widget()->displayResultAction(row, true);
        window.widget()->displayResultAction(3, false);
        ok = shootWindow(out.filePath("diagnostic.png"), window) && ok;
    }
    {
        // The about window reads its table from the program folder: a sample one.
        QTemporaryDir folder;
        QFile table(folder.filePath("manual_identification.csv"));
        if (table.open(QIODevice::WriteOnly))
            table.write("R58M11112222,192.168.1.20\nSIM0002,192.168.1.21\nTAB-7C41,10.0.4.17\n");
        table.close();
        // A sample identifier, not this machine's.
        QFile machineId(folder.filePath("machine-id"));
        if (machineId.open(QIODevice::WriteOnly))
            machineId.write("0123456789abcdef0123456789abcdef\n");
        machineId.close();
        UCIDGenerator::setMachineIdFile(machineId.fileName().toStdString());
        TessalineProcessor::setProgramFolder(folder.path());
        AboutWindow window;
        ok = shootWindow(out.filePath("about-devices.png"), window) && ok;
        window.widget()->tabs()->setCurrentIndex(1);
        ok = shootWindow(out.filePath("about.png"), window) && ok;
        TessalineProcessor::setProgramFolder(QString());
        UCIDGenerator::setMachineIdFile(std::string());
    }
    {
        // A window mode waiting for a program folder that a script run holds.
        FolderWaitWindow window(QStringLiteral("/home/office/Tessaline"), 48213, QStringLiteral("tools"),
                                QDateTime(QDate::currentDate(), QTime(8, 42)), 120000);
        ok = shootWindow(out.filePath("folder-wait.png"), window) && ok;
    }
    {
        Style style;
        auto* home = new HomePage(&style);
        home->fillListDevices(
            {handheldRecord("R58M11112222", Wired, "online"), handheldRecord("192.168.1.20", Wifi, "online")});
        ok = shootTools(out.filePath("tools-home.png"), QSize(270, 340), home) && ok;

        // Remote handhelds, whose numbers differ only at their end.
        auto* remoteHome = new HomePage(&style);
        remoteHome->fillListDevices({handheldRecord("REMOTE0000000000004F2A0001", Cellular, "online"),
                                     handheldRecord("REMOTE0000000000004F2A0002", Cellular, "online")});
        remoteHome->deviceList()->setCurrentIndex(1);
        ok = shootTools(out.filePath("tools-home-remote.png"), QSize(270, 340), remoteHome) && ok;

        auto* access = new AccessPage(&style);
        access->fillDeviceAndKey(QStringLiteral("R58M11112222"), QStringLiteral("48213"));
        access->codeField()->setText(QStringLiteral("3fa9c01e"));
        ok = shootTools(out.filePath("tools-access.png"), QSize(270, 510), access) && ok;

        // A round file of three rounds, one of them already on the handheld, two ticked.
        RoundModel model;
        model.addRound(new RoundItem(QStringLiteral("TOURNEE NORD"), QStringLiteral("R00001"), true));
        model.addRound(new RoundItem(QStringLiteral("TOURNEE SUD"), QStringLiteral("R00002"), false));
        model.addRound(new RoundItem(QStringLiteral("CENTRE VILLE"), QStringLiteral("R00003"), false));
        auto* tools = new ToolsPage(&model, &style);
        tools->setFileChooser(
            [](QWidget*, const QString&, bool) { return QStringLiteral("/home/office/rounds/june.rtr"); });
        tools->setRecord(handheldRecord("R58M11112222", Wired, "online"));
        tools->commandList()->setCurrentIndex(ToolsPage::LoadRounds);
        tools->browseFile();
        tools->fillListRounds();
        tools->severalButton()->click();
        tools->roundList()->item(1)->setCheckState(Qt::Checked);
        tools->roundList()->item(2)->setCheckState(Qt::Checked);
        ok = shootTools(out.filePath("tools.png"), QSize(270, 600), tools) && ok;

        // The same page while the load runs.
        RoundModel runningModel;
        auto* running = new ToolsPage(&runningModel, &style);
        running->setRecord(handheldRecord("R58M11112222", Wired, "online"));
        running->commandList()->setCurrentIndex(ToolsPage::LoadRounds);
        running->fillLocationPath(QStringLiteral("/home/office/rounds/june.rtr"));
        running->enableInterface(false);
        running->displayProgress(QString::fromUtf8("Chargement de la tournée R00002"));
        ok = shootTools(out.filePath("tools-running.png"), QSize(270, 600), running) && ok;

        // The removal chosen with the arrows on a handheld without rounds, the
        // focus still on the list of commands.
        RoundModel emptyModel;
        auto* empty = new ToolsPage(&emptyModel, &style);
        empty->setRecord(handheldRecord("R58M11112222", Wired, "online"));
        empty->commandList()->setCurrentIndex(ToolsPage::RemoveRounds);
        ok = shootTools(out.filePath("tools-empty-removal.png"), QSize(270, 600), empty, empty->commandList()) && ok;
    }
    for (const QString& name : out.entryList({"*.png"}))
        std::printf("%s\n", qPrintable(out.filePath(name)));
    return ok ? 0 : 1;
}
