// The tools mode from end to end, as a person uses it: the window over the
// program's own Logics, a simulated handheld behind the fake debug bridge. The
// handheld is chosen, the day's code typed, a round file loaded and unloaded
// again, and quitting ends the handheld's communication.

#include "AccessPage.h"
#include "Clock.h"
#include "HandheldWorld.h"
#include "HomePage.h"
#include "MessageBoxCloser.h"
#include "MessageOptions.h"
#include "ToolsAccessCode.h"
#include "ToolsController.h"
#include "ToolsPage.h"
#include "ToolsWindow.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

#include "GuiResources.h"
#include "TestRegistry.h"

namespace {

constexpr int kActionMs = 120000;

QStringList listRows(const QListWidget& list) {
    QStringList rows;
    for (int row = 0; row < list.count(); ++row) {
        const QListWidgetItem* item = list.item(row);
        if (!item->data(Qt::CheckStateRole).isValid())
            rows << item->text() + (item->foreground().color() == QColor(Qt::gray) ? " (grey)" : " (no box)");
        else
            rows << item->text() + (item->checkState() == Qt::Checked ? " [x]" : " [ ]");
    }
    return rows;
}

// The tools window over the program's own Logics and the simulated cabled
// handheld, its clock and lock set; every "Parcourir" chooses `chosen`, the
// round file of two rounds at first.
struct SimTools {
    HandheldWorld world;
    FixedClock clock{QDateTime(QDate(2025, 6, 2), QTime(9, 30))};
    ToolsController controller;
    ToolsSecrets secrets;
    std::unique_ptr<ToolsWindow> window;
    QString chosen;

    // Empty when every piece runs, else what failed.
    QString build() {
        const QString missing = world.build();
        if (!missing.isEmpty())
            return missing;
        secrets.salt = QString::fromLatin1(support::randomText(6));
        controller.setToolsSecrets(secrets);
        controller.setClock(&clock);
        window = std::make_unique<ToolsWindow>(&controller, nullptr);
        chosen = world.folder.file("round_two.rtr");
        window->toolsPage()->setFileChooser([this](QWidget*, const QString&, bool) { return chosen; });
        return QString();
    }
};

} // namespace

class ToolsWindowSimTest : public QObject {
    Q_OBJECT

    // From the home page to the tools page: the handheld, its rounds, the code.
    static void unlock(ToolsWindow& window, const QString& salt, const Clock& clock) {
        ToolsController& controller = *window.controller();
        QTest::mouseClick(window.homePage()->nextButton(), Qt::LeftButton);
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::AccessIndex));
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QCOMPARE(window.accessPage()->deviceLabel()->text(), QString(kSerial));
        const QString code = ToolsAccessCode::dayCode(salt, controller.deviceName(), clock.now().date(),
                                                      window.accessPage()->keyField()->text());
        QTest::keyClicks(window.accessPage()->codeField(), code);
        QTest::keyClick(window.accessPage()->codeField(), Qt::Key_Return);
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::ToolsIndex));
    }

private slots:
    void initTestCase() { GuiResources::initialize(); }

    void loadUnloadAndQuit() {
        SimTools tools;
        const QString missing = tools.build();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        HandheldWorld& world = tools.world;
        const FixedClock& clock = tools.clock;
        ToolsController& controller = tools.controller;
        const ToolsSecrets& secrets = tools.secrets;
        ToolsWindow& window = *tools.window;
        ToolsPage* page = window.toolsPage();
        QString& chosen = tools.chosen;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The search lists the cabled handheld.
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QCOMPARE(window.homePage()->deviceList()->count(), 1);
        QCOMPARE(window.homePage()->deviceList()->currentText(), QString(kSerial));
        unlock(window, secrets.salt, clock);
        if (QTest::currentTestFailed())
            return;

        // A round file's two rounds, loaded at once.
        page->commandList()->setCurrentIndex(ToolsPage::LoadRounds);
        QTest::mouseClick(page->browseButton(), Qt::LeftButton);
        QCOMPARE(listRows(*page->roundList()), QStringList({"TOURNEE NORD [ ]", "TOURNEE SUD [ ]"}));
        QVERIFY(page->executeButton()->isEnabled());
        MessageBoxCloser closer;
        QTest::mouseClick(page->executeButton(), Qt::LeftButton);
        QVERIFY(page->waitLabel()->isVisible());
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QTRY_COMPARE(closer.boxes().size(), 1);
        QCOMPARE(closer.boxes().at(0).text, controller.message("DOWNLOADROUND_DONE")->title());
        QCOMPARE(closer.boxes().at(0).informative, controller.message("DOWNLOADROUND_DONE")->description());
        QCOMPARE(closer.boxes().at(0).icon, QMessageBox::Information);
        // Loaded: grey, nothing left to load.
        QCOMPARE(listRows(*page->roundList()), QStringList({"TOURNEE NORD (grey)", "TOURNEE SUD (grey)"}));
        QVERIFY(page->noticeLabel()->isVisible());
        QVERIFY(!page->executeButton()->isEnabled());

        // Back through the code: the handheld's own list now greys the file's rounds.
        QTest::mouseClick(page->previousButton(), Qt::LeftButton);
        unlock(window, secrets.salt, clock);
        if (QTest::currentTestFailed())
            return;
        page->commandList()->setCurrentIndex(ToolsPage::LoadRounds);
        QTest::mouseClick(page->browseButton(), Qt::LeftButton);
        QCOMPARE(listRows(*page->roundList()), QStringList({"TOURNEE NORD (grey)", "TOURNEE SUD (grey)"}));
        QVERIFY(!page->executeButton()->isEnabled());

        // Unloaded into a folder that does not exist yet.
        chosen = world.folder.file("unloaded/rounds.dat");
        page->commandList()->setCurrentIndex(ToolsPage::UnloadRounds);
        QVERIFY(page->getFileLocation().endsWith(QString("/support/") + kSerial + "/rounds.dat"));
        QTest::mouseClick(page->browseButton(), Qt::LeftButton);
        QCOMPARE(page->getFileLocation(), chosen);
        QVERIFY(page->executeButton()->isEnabled());
        closer.clear();
        QTest::mouseClick(page->executeButton(), Qt::LeftButton);
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QTRY_COMPARE(closer.boxes().size(), 1);
        QCOMPARE(closer.boxes().at(0).text, controller.message("UPLOADROUND_DONE")->title());
        QCOMPARE(closer.boxes().at(0).icon, QMessageBox::Information);
        QFile unloaded(chosen);
        QVERIFY(unloaded.open(QIODevice::ReadOnly));
        const QByteArray content = unloaded.readAll();
        QVERIFY(content.contains("R00001"));
        QVERIFY(content.contains("R00002"));

        // Quitting ends the handheld's communication.
        world.handheld->clearRecords();
        emit window.closeDevices();
        QVERIFY(world.handheld->requests().contains("CLOS"));
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QCOMPARE(closer.boxes().size(), 1);
    }

    // The handheld holds two rounds; on the tools page a person goes down the
    // commands with the arrows and presses Return. The arrows change the command
    // and Return opens the list of commands: no round leaves the handheld.
    void strayReturnKeepsTheRounds() {
        SimTools tools;
        const QString missing = tools.build();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        const FixedClock& clock = tools.clock;
        ToolsController& controller = tools.controller;
        const ToolsSecrets& secrets = tools.secrets;
        ToolsWindow& window = *tools.window;
        ToolsPage* page = window.toolsPage();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        unlock(window, secrets.salt, clock);
        if (QTest::currentTestFailed())
            return;
        MessageBoxCloser closer;
        page->commandList()->setCurrentIndex(ToolsPage::LoadRounds);
        QTest::mouseClick(page->browseButton(), Qt::LeftButton);
        QTest::mouseClick(page->executeButton(), Qt::LeftButton);
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QTRY_COMPARE(closer.boxes().size(), 1);
        QCOMPARE(tools.world.handheld->roundCodes(), QStringList({"R00001", "R00002"}));

        // In again, as a person finds the page.
        QTest::mouseClick(page->previousButton(), Qt::LeftButton);
        unlock(window, secrets.salt, clock);
        if (QTest::currentTestFailed())
            return;
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        page->commandList()->setFocus();
        closer.clear();
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return})
            QTest::keyClick(QApplication::focusWidget(), key);
        QCOMPARE(page->getCommandId(), int(ToolsPage::RemoveRounds));
        TOOLS_WAIT_FOR_ACTIONS(controller, kActionMs);
        QCOMPARE(tools.world.handheld->roundCodes(), QStringList({"R00001", "R00002"}));
        QCOMPARE(closer.boxes().size(), 0);
        page->commandList()->hidePopup();
    }
};

TS_TEST(ToolsWindowSimTest)
#include "tst_tools_window_sim.moc"
