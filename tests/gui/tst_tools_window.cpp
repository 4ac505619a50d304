// The tools window and its three pages offscreen, over a tools controller with
// the processor's scriptable fake Logics: page sizes, the choice of a handheld,
// the access code, the sections and the "Exécuter" button of every command, the
// default unload file, the round list and the messages.

#include "AccessPage.h"
#include "Clock.h"
#include "HomePage.h"
#include "MessageBoxCloser.h"
#include "Patience.h"
#include "ProcessCommandsWithDevice.h"
#include "RoundItem.h"
#include "RoundModel.h"
#include "ScreenFit.h"
#include "SmallScreens.h"
#include "Style.h"
#include "TessalineProcessor.h"
#include "ToolsAccessCode.h"
#include "ToolsController.h"
#include "ToolsPage.h"
#include "ToolsTestSupport.h"
#include "ToolsWindow.h"
#include "ToolsWindowBench.h"
#include "FakeLogicFactory.h"
#include "RefusedBridge.h"
#include "TextCopy.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QSvgWidget>
#include <QVBoxLayout>
#include <QtTest>

#include "GuiResources.h"
#include "TestRegistry.h"

#include <memory>

namespace {

using namespace tools_bench;

QSize fixedSize(const QWidget& widget) {
    return widget.minimumSize() == widget.maximumSize() ? widget.minimumSize() : QSize();
}

// The texts of the round list, "(grey)" after a round that cannot be ticked,
// "[x]" or "[ ]" after one that can.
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

// A tools page on its own, over a model that the handheld's list fills when the
// page asks for it.
struct PageBench {
    Style style;
    RoundModel model;
    QWidget window;
    ToolsPage* page;
    QList<QPair<QString, bool>> deviceRounds{{"Nord", false}, {"Sud", false}};
    QString chosenFile;
    int chooserCalls = 0;
    bool lastSave = false;

    PageBench() : page(new ToolsPage(&model, &style, &window)) {
        window.setFixedSize(270, 600);
        QObject::connect(page, &ToolsPage::getListRoundsOfDevice, page, [this] {
            model.clear();
            for (const auto& round : deviceRounds)
                model.addRound(new RoundItem(round.first, round.first.left(1) + "01", round.second));
            page->fillListRounds();
        });
        page->setFileChooser([this](QWidget*, const QString&, bool save) {
            ++chooserCalls;
            lastSave = save;
            return chosenFile;
        });
        window.show();
        page->setRecord(handheld("R58M1111"));
    }
};

} // namespace

class ToolsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { GuiResources::initialize(); }
    // The pages' designed sizes, on a screen with room for them.
    void init() { ScreenFit::useAvailableSize(QSize(1920, 1080)); }
    void cleanupTestCase() { ScreenFit::useAvailableSize(QSize()); }

    // A person goes from the home page to the tools page and back with the
    // keyboard alone: Return presses the page's next button, Escape closes.
    void keyboardAlone() {
        FakeTools tools({handheld("W0000001"), handheld("W0000002")}, {{"Nord", "R1"}});
        ToolsWindow window(&tools.controller, nullptr);
        openWindow(window);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.homePage()->deviceList()->setFocus();
        QTest::keyClick(window.homePage()->deviceList(), Qt::Key_Down);
        QTest::keyClick(window.homePage()->deviceList(), Qt::Key_Return);
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::AccessIndex));
        QCOMPARE(tools.controller.record().serial, QString("W0000002"));
        TOOLS_WAIT_FOR_ACTIONS(tools.controller, 30000);
        // Return with no code typed does nothing; with the code, it opens the tools once.
        QTRY_COMPARE(QApplication::focusWidget(), window.accessPage()->codeField());
        QSignalSpy tried(window.accessPage(), &AccessPage::goToTools);
        QTest::keyClick(window.accessPage()->codeField(), Qt::Key_Return);
        QCOMPARE(tried.count(), 0);
        QTest::keyClicks(window.accessPage()->codeField(), tools.dayCode());
        QTest::keyClick(window.accessPage()->codeField(), Qt::Key_Return);
        QCOMPARE(tried.count(), 1);
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::ToolsIndex));
        // Tab reaches "Précédent", whose Return goes back home.
        window.toolsPage()->previousButton()->setFocus();
        QTest::keyClick(window.toolsPage()->previousButton(), Qt::Key_Return);
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::HomeIndex));
        QTest::keyClick(window.homePage()->deviceList(), Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    // "Suivant" does not move when the list arrives and "Rafraichir" takes the
    // place of the animation.
    void nextButtonStaysPut() {
        FakeTools tools({handheld("W0000001")}, {}, [](FakeLogicFactory& factory) { factory.setDiscoveryDelay(1000); });
        ToolsWindow window(&tools.controller, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        HomePage* home = window.homePage();
        // Still searching: the animation shows.
        QVERIFY(!home->refreshButton()->isVisible());
        const int searching = home->nextButton()->mapTo(&window, QPoint()).y();
        TOOLS_WAIT_FOR_ACTIONS(tools.controller, 30000);
        QTRY_VERIFY(home->refreshButton()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(home->nextButton()->mapTo(&window, QPoint()).y(), searching);
    }

    // On a 1366 x 768 screen at 1.25 and a 1920 x 1080 screen at 2, every page
    // of the window leaves room for a title bar and a panel, with its footer in
    // the window; the access page's buttons stay in sight below its scrolling
    // body, the tools page's are reachable in it.
    void pagesFitSmallScreens_data() { addSmallScreenRows(); }
    void pagesFitSmallScreens() {
        QFETCH(QSize, available);
        ScreenFit::useAvailableSize(available);
        FakeTools tools({handheld("W0000001")}, {{"Nord", "R1"}});
        ToolsWindow window(&tools.controller, nullptr);
        openWindow(window);
        auto check = [&](const char* page) {
            QCoreApplication::processEvents();
            QWidget* shown = window.stack()->currentWidget();
            QVERIFY2(window.height() + 60 <= available.height(),
                     qPrintable(QString("%1: %2 pixels").arg(page).arg(window.height())));
            auto* footer = shown->findChild<QSvgWidget*>();
            QVERIFY2(footer && footer->isVisible(), page);
            const QRect place(footer->mapTo(&window, QPoint()), footer->size());
            QVERIFY2(footer->height() >= footer->sizeHint().height(), page);
            QVERIFY2(place.bottom() < window.height(), qPrintable(QString("%1: %2").arg(page).arg(place.bottom())));
            // A scrolling body reaches down to what stays below it (buttons or the
            // footer), but for the layout's spacing.
            if (auto* scroll = shown->findChild<QScrollArea*>()) {
                int below = place.top();
                for (QPushButton* button : shown->findChildren<QPushButton*>())
                    if (button->isVisible() && !scroll->isAncestorOf(button))
                        below = qMin(below, button->mapTo(&window, QPoint()).y());
                const int gap = below - scroll->mapTo(&window, QPoint(0, scroll->height())).y();
                QVERIFY2(gap <= shown->layout()->spacing(), qPrintable(QString("%1: gap of %2").arg(page).arg(gap)));
            }
        };
        // Whole in sight, without scrolling: in the window, above the footer, and
        // within the visible part of any scrolling body it stands in.
        auto inSight = [&window](QWidget* widget, QSvgWidget* footer) {
            const QRect place(widget->mapTo(&window, QPoint()), widget->size());
            if (place.bottom() >= footer->mapTo(&window, QPoint()).y() || place.top() < 0)
                return false;
            for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(up)) {
                    const QRect inView(widget->mapTo(area->viewport(), QPoint()), widget->size());
                    if (!area->viewport()->rect().contains(inView))
                        return false;
                }
            return true;
        };
        check("home");
        chooseHandheld(window, 0);
        check("access");
        auto* accessFooter = window.accessPage()->findChild<QSvgWidget*>();
        QVERIFY(inSight(window.accessPage()->previousButton(), accessFooter));
        QVERIFY(inSight(window.accessPage()->nextButton(), accessFooter));
        typeCode(window, tools.dayCode());
        check("tools");
        if (QTest::currentTestFailed())
            return;
        // The body scrolls to the buttons below.
        auto* scroll = window.toolsPage()->findChild<QScrollArea*>();
        QVERIFY(scroll);
        scroll->ensureWidgetVisible(window.toolsPage()->executeButton());
        QCoreApplication::processEvents();
        const QPoint inView = window.toolsPage()->executeButton()->mapTo(scroll->viewport(), QPoint());
        QVERIFY2(inView.y() >= 0 &&
                     inView.y() + window.toolsPage()->executeButton()->height() <= scroll->viewport()->height(),
                 qPrintable(QString::number(inView.y())));
    }

    // ---------------------------------------------------------------------------
    // The window
    // ---------------------------------------------------------------------------

    // Each page fixes the window's size; the person cannot resize it.
    void pageSizesAndWay() {
        FakeTools tools({handheld("W0000001")}, {{"Nord", "R1"}});
        ToolsWindow window(&tools.controller, nullptr);
        QCOMPARE(window.windowTitle(), QString("Tessaline - Outils"));
        openWindow(window);
        QCOMPARE(fixedSize(window), QSize(270, 340));
        chooseHandheld(window, 0);
        QCOMPARE(fixedSize(window), QSize(270, 510));
        typeCode(window, tools.dayCode());
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::ToolsIndex));
        QCOMPARE(fixedSize(window), QSize(270, 600));
        QTest::mouseClick(window.toolsPage()->previousButton(), Qt::LeftButton);
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::HomeIndex));
        QCOMPARE(fixedSize(window), QSize(270, 340));
        // The home page keeps its list; no new search is started.
        QCOMPARE(window.homePage()->deviceList()->count(), 1);
        QCOMPARE(window.controller()->runningActions(), 0);
        // The code is asked for again.
        chooseHandheld(window, 0);
        QTest::mouseClick(window.accessPage()->previousButton(), Qt::LeftButton);
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::HomeIndex));
        QCOMPARE(fixedSize(window), QSize(270, 340));
    }

    // The access page shows the handheld under its application's serial when it
    // has one, a five-digit key, and an empty masked code field; the lock is
    // computed for the handheld's serial.
    void choosingAHandheldShowsItsNumberAndAKey() {
        FakeTools tools({handheld("W0000001"), handheld("W0000002", CommunicationMode::Wired, "APP-0002")});
        ToolsWindow window(&tools.controller, nullptr);
        openWindow(window);
        QCOMPARE(window.homePage()->deviceList()->itemText(1), QString("APP-0002"));
        chooseHandheld(window, 1);
        AccessPage* access = window.accessPage();
        QCOMPARE(access->deviceLabel()->text(), QString("APP-0002"));
        QCOMPARE(tools.controller.record().serial, QString("W0000002"));
        QCOMPARE(tools.controller.deviceName(), QString("W0000002"));
        QVERIFY(QRegularExpression("^[1-9][0-9]{4}$").match(access->keyField()->text()).hasMatch());
        QCOMPARE(access->keyField()->text(), tools.controller.key());
        QVERIFY(access->keyField()->isReadOnly());
        QVERIFY(access->codeField()->text().isEmpty());
        QCOMPARE(access->codeField()->echoMode(), QLineEdit::Password);

        // Back and again: a new key and an empty code field.
        QTest::keyClicks(access->codeField(), "12345");
        QTest::mouseClick(access->previousButton(), Qt::LeftButton);
        tools.clock.advance(1000);
        chooseHandheld(window, 0);
        QCOMPARE(access->deviceLabel()->text(), QString("W0000001"));
        QCOMPARE(access->keyField()->text(), tools.controller.key());
        QVERIFY(access->codeField()->text().isEmpty());
    }

    // Three wrong codes: a warning each, in plain text, then a new key; the
    // window stays on the access page with the refused code still typed.
    void threeWrongCodes() {
        FakeTools tools({handheld("W0000001")});
        ToolsWindow window(&tools.controller, nullptr);
        openWindow(window);
        chooseHandheld(window, 0);
        MessageBoxCloser closer;
        QStringList keys{window.accessPage()->keyField()->text()};
        for (int attempt = 0; attempt < 3; ++attempt) {
            // Nothing, then near misses of the code of the key on screen.
            const QString code = attempt == 0   ? QString()
                                 : attempt == 1 ? tools.dayCode() + "0"
                                                : " " + tools.dayCode();
            tools.clock.advance(1000);
            typeCode(window, code);
            QCOMPARE(closer.boxes().size(), keys.size());
            QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::AccessIndex));
            QCOMPARE(window.accessPage()->codeField()->text(), code);
            keys << window.accessPage()->keyField()->text();
            QCOMPARE(keys.last(), tools.controller.key());
            QVERIFY2(keys.last() != keys.at(keys.size() - 2), "the key did not change");
        }
        for (const MessageBoxCloser::Box& box : closer.boxes()) {
            QCOMPARE(box.text, QString::fromUtf8("Code erroné"));
            QVERIFY(box.informative.contains("(Numero du portable + code aleatoire)"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.format, Qt::PlainText);
        }
        // The code of the key now shown opens the tools page.
        typeCode(window, tools.dayCode());
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::ToolsIndex));
        QCOMPARE(closer.boxes().size(), 3);
    }

    // Without the tools settings no code can open the tools: the person is told
    // what the deployment lacks rather than that the code was wrong; where its
    // settings are there and this account could not read them, which file, why
    // and the mend, rather than to fill in settings that are there.
    void accessNotConfigured_data() {
        QTest::addColumn<QString>("unread");
        QTest::addColumn<QStringList>("named");
        QTest::addColumn<QString>("notNamed");
        QTest::newRow("no settings") << QString() << QStringList{"tools/salt", "tools/password_hash", "deployment.ini"}
                                     << QString();
        const QString unread = "/opt/Tessaline/deployment.ini cannot be read by this account (user bob (1001)): "
                               "Permission denied; it belongs to user alice (1000) (mode 0600). To let every member "
                               "of group office read it, user alice (1000) or root runs: chgrp office "
                               "'/opt/Tessaline/deployment.ini' && chmod g+r '/opt/Tessaline/deployment.ini'";
        QTest::newRow("settings this account cannot read")
            << unread << QStringList{unread, "n'ont pas pu être lus"} << QString("Renseignez");
    }
    void accessNotConfigured() {
        QFETCH(QString, unread);
        QFETCH(QStringList, named);
        QFETCH(QString, notNamed);
        FakeTools tools({handheld("W0000001")});
        ToolsSecrets secrets;
        secrets.unread = unread;
        tools.controller.setToolsSecrets(secrets);
        ToolsWindow window(&tools.controller, nullptr);
        openWindow(window);
        chooseHandheld(window, 0);
        MessageBoxCloser closer;
        const QString key = window.accessPage()->keyField()->text();
        typeCode(window, tools.dayCode());
        QCOMPARE(window.stack()->currentIndex(), int(ToolsWindow::AccessIndex));
        QCOMPARE(closer.boxes().size(), 1);
        const MessageBoxCloser::Box box = closer.boxes().first();
        QCOMPARE(box.text, QString::fromUtf8("Accès aux outils non configuré"));
        for (const QString& text : named)
            QVERIFY2(box.informative.contains(text), qPrintable(box.informative));
        if (!notNamed.isEmpty())
            QVERIFY2(!box.informative.contains(notNamed), qPrintable(box.informative));
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(window.accessPage()->keyField()->text(), key);
    }

    // The person types the code at once: the focus starts in the code field, not in
    // the read-only key, and comes back there after a wrong code.
    void accessPageFocusIsInTheCodeField() {
        FakeTools tools({handheld("W0000001")});
        ToolsWindow window(&tools.controller, nullptr);
        openWindow(window);
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        chooseHandheld(window, 0);
        QTRY_VERIFY(window.accessPage()->codeField()->hasFocus());
        QCOMPARE(window.accessPage()->keyField()->focusPolicy(), Qt::ClickFocus);
        MessageBoxCloser closer;
        QTest::keyClicks(QApplication::focusWidget(), "000");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(closer.boxes().size(), 1);
        // The window's focus child, which gets the keyboard once the window is active again.
        QCOMPARE(window.focusWidget(), static_cast<QWidget*>(window.accessPage()->codeField()));
    }

    // Return sends a typed code but never an empty one.
    void returnInTheCodeField() {
        Style style;
        AccessPage page(&style);
        QSignalSpy sent(&page, &AccessPage::goToTools);
        page.show();
        QTest::keyClick(page.codeField(), Qt::Key_Return);
        QCOMPARE(sent.count(), 0);
        QTest::mouseClick(page.nextButton(), Qt::LeftButton);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.takeFirst().at(0).toString(), QString());
        QTest::keyClicks(page.codeField(), "a1b2");
        QTest::keyClick(page.codeField(), Qt::Key_Return);
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.takeFirst().at(0).toString(), QString("a1b2"));
    }

    // Execute passes the command, its file and the round choice: -1 for all
    // rounds, -2 for those ticked.
    void executeSendsTheChoice() {
        QStringList batches;
        QMutex batchesLock;
        // At an IP address: no application update follows the removal.
        FakeTools tools({handheld("W0000001", CommunicationMode::Wifi)}, {{"Nord", "R1"}, {"Sud", "R2"}},
                        [&](FakeLogicFactory& factory) {
                            factory.setBehaviour("batch", [&](FakeLogicBase* logic) {
                                auto* batch = static_cast<ProcessCommandsWithDevice*>(logic->command.get());
                                QMutexLocker locker(&batchesLock);
                                for (int i = 1; i < batch->commands.size(); ++i)
                                    batches << batch->commands.at(i)->name;
                                locker.unlock();
                                fake::batchSucceeds()(logic);
                            });
                        });
        ToolsWindow window(&tools.controller, nullptr);
        openWindow(window);
        chooseHandheld(window, 0);
        typeCode(window, tools.dayCode());
        ToolsPage* page = window.toolsPage();
        MessageBoxCloser closer;
        page->commandList()->setCurrentIndex(ToolsPage::RemoveRounds);
        QCOMPARE(listRows(*page->roundList()), QStringList({"Nord [ ]", "Sud [ ]"}));
        QTest::mouseClick(page->severalButton(), Qt::LeftButton);
        QVERIFY(!page->isAllRoundsSelected());
        QVERIFY(!page->executeButton()->isEnabled());
        page->roundList()->item(1)->setCheckState(Qt::Checked);
        QVERIFY(page->executeButton()->isEnabled());
        QCOMPARE(tools.controller.roundModel()->getSelectedRounds(), QStringList{"R2"});
        QTest::mouseClick(page->executeButton(), Qt::LeftButton);
        TOOLS_WAIT_FOR_ACTIONS(tools.controller, 30000);
        QCOMPARE(batches, QStringList{"REMOVEROUND"});
        QTRY_COMPARE(closer.boxes().size(), 1);
        QCOMPARE(closer.boxes().at(0).icon, QMessageBox::Information);
        // Only the ticked round went.
        QCOMPARE(listRows(*page->roundList()), QStringList({"Nord [ ]"}));
        QVERIFY(page->executeButton()->isVisible());
    }

    // While a command runs the page waits and no second command can start.
    void oneCommandAtATime() {
        FakeTools tools({handheld("W0000001")}, {},
                        [](FakeLogicFactory& factory) { factory.setBehaviour("batch", fake::batchSucceeds(600)); });
        ToolsWindow window(&tools.controller, nullptr);
        openWindow(window);
        chooseHandheld(window, 0);
        typeCode(window, tools.dayCode());
        ToolsPage* page = window.toolsPage();
        page->fillLocationPath(tools.folder.file("marks.txt"));
        QVERIFY(page->executeButton()->isEnabled());
        MessageBoxCloser closer;
        QSignalSpy progress(&tools.controller, &ToolsController::progressChanged);
        const int before = tools.processors;
        QTest::mouseClick(page->executeButton(), Qt::LeftButton);
        QVERIFY(!tools.controller.notActionRun());
        QVERIFY(!page->executeButton()->isVisible());
        QVERIFY(page->waitLabel()->isVisible());
        QVERIFY(page->progressLabel()->isVisible());
        QVERIFY(!page->previousButton()->isEnabled());
        QVERIFY(!page->commandList()->isEnabled());
        emit page->executeCommand();
        tools.controller.processCommand(1, tools.folder.file("messages.txt"), -1);
        QCOMPARE(tools.processors, before + 1);
        TOOLS_WAIT_FOR_ACTIONS(tools.controller, 30000);
        QTRY_COMPARE(closer.boxes().size(), 1);
        QVERIFY(page->executeButton()->isVisible());
        QVERIFY(page->executeButton()->isEnabled());
        QVERIFY(!page->waitLabel()->isVisible());
        QVERIFY(!page->progressLabel()->isVisible());
        // What the batch was doing was told on the way.
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toString(), QString::fromUtf8("Chargement des tournées"));
    }

    // The page shows what the running command does, and forgets it at the end.
    void progressText() {
        PageBench bench;
        ToolsPage* page = bench.page;
        page->displayProgress("early");
        QVERIFY(!page->progressLabel()->isVisible());
        page->enableInterface(false);
        QVERIFY(page->progressLabel()->isVisible());
        page->displayProgress(QString::fromUtf8("Chargement de la tournée R042"));
        QCOMPARE(page->progressLabel()->text(), QString::fromUtf8("Chargement de la tournée R042"));
        page->enableInterface(true);
        QVERIFY(!page->progressLabel()->isVisible());
        page->displayProgress("late");
        QVERIFY(page->progressLabel()->text().isEmpty());
    }

    // ---------------------------------------------------------------------------
    // The home page
    // ---------------------------------------------------------------------------

    // The closed list is narrower than a remote handheld's number: two numbers
    // that differ only at their end still look different, the middle given up.
    void closedListShowsTheEndOfTheNumber() {
        Style style;
        QWidget window;
        window.setFixedSize(270, 340);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* page = new HomePage(&style);
        layout->addWidget(page);
        page->fillListDevices({handheld("REMOTE0000000000000000000001", CommunicationMode::Cellular),
                               handheld("REMOTE0000000000000000000002", CommunicationMode::Cellular)});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QComboBox* list = page->deviceList();
        QVERIFY2(list->fontMetrics().horizontalAdvance(list->currentText()) > list->width(),
                 "the numbers must be wider than the list for this test");
        const QImage first = list->grab().toImage();
        list->setCurrentIndex(1);
        QCoreApplication::processEvents();
        const QImage second = list->grab().toImage();
        QVERIFY(first != second);
        QCOMPARE(list->toolTip(), QString("REMOTE0000000000000000000002"));
    }

    void homePageList() {
        Style style;
        HomePage page(&style);
        page.show();
        QSignalSpy asked(&page, &HomePage::askListDevices);
        QSignalSpy chosen(&page, &HomePage::goToPassword);
        // Searching at first.
        QVERIFY(!page.refreshButton()->isVisible());
        QVERIFY(page.animationLabel()->isVisible());
        QVERIFY(!page.nextButton()->isEnabled());

        page.fillListDevices({handheld("W1"), handheld("W2", CommunicationMode::Wifi, "SAME"),
                              handheld("W3", CommunicationMode::Cellular, "SAME")});
        QCOMPARE(page.deviceList()->count(), 3);
        QCOMPARE(page.deviceList()->itemText(0), QString("W1"));
        QCOMPARE(page.deviceList()->itemText(2), QString("SAME"));
        QCOMPARE(page.deviceList()->currentIndex(), 0);
        QVERIFY(page.nextButton()->isEnabled());
        QVERIFY(page.refreshButton()->isVisible());
        QVERIFY(!page.animationLabel()->isVisible());
        // Two entries shown alike: the choice follows the position.
        page.deviceList()->setCurrentIndex(2);
        QTest::mouseClick(page.nextButton(), Qt::LeftButton);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).value<Record>().serial, QString("W3"));

        QTest::mouseClick(page.refreshButton(), Qt::LeftButton);
        QCOMPARE(asked.count(), 1);
        QVERIFY(!page.refreshButton()->isVisible());
        QVERIFY(page.animationLabel()->isVisible());
        page.fillListDevices({});
        QCOMPARE(page.deviceList()->count(), 0);
        QVERIFY(!page.nextButton()->isEnabled());
        QVERIFY(page.refreshButton()->isVisible());
    }

    // After a search, a debug bridge the start check refuses is said in the check's
    // own words, not left as a list without cabled handhelds; the handhelds found
    // by other roads are still listed. A link the account cannot follow is the
    // check's to refuse too. A missing bridge says nothing.
    void refusedBridgeIsSaid_data() {
        refused_bridge::addRows();
        QTest::newRow("missing") << "missing" << QString() << QString();
    }
    void refusedBridgeIsSaid() {
        QFETCH(QString, bridge);
        QFETCH(QString, named);
        QFETCH(QString, mend);
        const QString unavailable = refused_bridge::unavailable(bridge);
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        const bool refused = !named.isEmpty();
        QList<Record> found{handheld("C0000001", CommunicationMode::Cellular)};
        if (!refused)
            found.prepend(handheld("W0000001"));
        FakeTools tools(found);
        QTemporaryDir elsewhere;
        FakeAdbControl adb(tools.folder.path());
        QString refusal;
        QVERIFY(refused_bridge::place(adb, tools.folder.path(), bridge, &refusal, elsewhere.path()));

        MessageBoxCloser closer;
        ToolsWindow window(&tools.controller, nullptr);
        // The search's outcome is handled, and the bridge looked at, in the window's thread.
        const auto account = refused_bridge::lookAs(bridge);
        openWindow(window);
        QStringList listed;
        for (int i = 0; i < window.homePage()->deviceList()->count(); ++i)
            listed << window.homePage()->deviceList()->itemText(i);
        QCOMPARE(listed, (refused ? QStringList{"C0000001"} : QStringList{"W0000001", "C0000001"}));
        if (!refused) {
            QVERIFY(closer.boxes().isEmpty());
            return;
        }
        QTRY_COMPARE(closer.boxes().size(), 1);
        refused_bridge::checkBox(closer.boxes().at(0), refusal, tools.folder.path() + named, tools.folder.path(), mend);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(window.homePage()->nextButton()->isEnabled());
    }

    // The refusal's mend is copied as printed, whole, however the box wraps it
    // and whatever the style: the box's text is selected with the mouse, and
    // Ctrl+C reaches it past the window's rule for held keys.
    void refusalBoxTextIsCopied() {
        if (!text_copy::StyleThatSelectsNothing::unavailable().isEmpty())
            QSKIP(qPrintable(text_copy::StyleThatSelectsNothing::unavailable()));
        const text_copy::StyleThatSelectsNothing style;
        FakeTools tools({handheld("C0000001", CommunicationMode::Cellular)});
        QTemporaryDir elsewhere;
        FakeAdbControl adb(tools.folder.path());
        QString refusal;
        QVERIFY(refused_bridge::place(adb, tools.folder.path(), "dangling", &refusal, elsewhere.path()));
        const QString command = refused_bridge::commandIn(refusal);
        QVERIFY2(command.startsWith("rm '" + tools.folder.path() + "/platform-tools/adb'"), qPrintable(refusal));

        MessageBoxCloser closer;
        bool wrapped = false;
        QString whole;
        QString mend;
        closer.setOnEachBox([&](QMessageBox& box) {
            const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
            wrapped = label && QFontMetrics(label->font()).horizontalAdvance(command) > label->width();
            whole = text_copy::copied(box);
            mend = text_copy::copied(box, command);
        });
        ToolsWindow window(&tools.controller, nullptr);
        openWindow(window);
        QTRY_COMPARE(closer.boxes().size(), 1);
        const MessageBoxCloser::Box& box = closer.boxes().at(0);
        QVERIFY(box.informativeInteraction.testFlag(Qt::TextSelectableByMouse));
        QVERIFY(box.informativeInteraction.testFlag(Qt::TextSelectableByKeyboard));
        QVERIFY2(wrapped, "the command fits on one line of the box: nothing shows it copied whole across lines");
        QCOMPARE(whole, box.informative);
        QCOMPARE(mend, command);
    }

    // ---------------------------------------------------------------------------
    // The tools page
    // ---------------------------------------------------------------------------

    // Each command shows the sections it needs, and "Exécuter" waits for what it
    // lacks: a file for the loads, a round for the round commands.
    void sectionsAndButtonByCommand_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<bool>("file");
        QTest::addColumn<bool>("choice");
        QTest::addColumn<bool>("heading");
        QTest::addColumn<int>("deviceAsked");
        QTest::addColumn<bool>("executeAtOnce");
        QTest::addColumn<bool>("executeWithFile");
        QTest::newRow("marks") << 0 << true << false << false << 0 << false << true;
        QTest::newRow("messages") << 1 << true << false << false << 0 << false << true;
        QTest::newRow("rounds, before the file's list") << 2 << true << false << false << 0 << false << false;
        QTest::newRow("removal") << 3 << false << true << true << 1 << true << true;
        QTest::newRow("unload: default file") << 4 << true << true << true << 1 << true << true;
        QTest::newRow("update") << 5 << false << false << false << 0 << true << true;
    }
    void sectionsAndButtonByCommand() {
        QFETCH(int, entry);
        QFETCH(bool, file);
        QFETCH(bool, choice);
        QFETCH(bool, heading);
        QFETCH(int, deviceAsked);
        QFETCH(bool, executeAtOnce);
        QFETCH(bool, executeWithFile);
        PageBench bench;
        ToolsPage* page = bench.page;
        QSignalSpy asked(page, &ToolsPage::getListRoundsOfDevice);
        page->commandList()->setCurrentIndex(entry);
        QCOMPARE(page->getCommandId(), entry);
        QCOMPARE(page->fileSection()->isVisible(), file);
        QCOMPARE(page->choiceSection()->isVisible(), choice);
        QCOMPARE(page->roundsLabel()->isVisible(), heading);
        QVERIFY(!page->listSection()->isVisible());
        QCOMPARE(asked.count(), deviceAsked);
        QCOMPARE(page->executeButton()->isEnabled(), executeAtOnce);
        QVERIFY(page->isAllRoundsSelected());
        if (file)
            page->fillLocationPath("/data/chosen.txt");
        QCOMPARE(page->executeButton()->isEnabled(), executeWithFile);
        // Back to the first entry: the file field is emptied and the choice falls back.
        page->commandList()->setCurrentIndex(entry == 0 ? 1 : 0);
        QVERIFY(page->getFileLocation().isEmpty());
        QVERIFY(!page->executeButton()->isEnabled());
        QCOMPARE(page->roundList()->count(), 0);
    }

    // The round load: choosing a file lists its rounds, those on the handheld grey.
    void roundLoadFromAFile() {
        PageBench bench;
        ToolsPage* page = bench.page;
        QSignalSpy fileAsked(page, &ToolsPage::getListRoundsOfFile);
        QObject::connect(page, &ToolsPage::getListRoundsOfFile, page, [&bench] {
            bench.model.clear();
            bench.model.addRound(new RoundItem("Nord", "R1", true));
            bench.model.addRound(new RoundItem("Sud", "R2", false));
            bench.page->fillListRounds();
        });
        page->commandList()->setCurrentIndex(ToolsPage::LoadRounds);
        // Cancelled: nothing asked.
        QTest::mouseClick(page->browseButton(), Qt::LeftButton);
        QCOMPARE(bench.chooserCalls, 1);
        QVERIFY(!bench.lastSave);
        QCOMPARE(fileAsked.count(), 0);
        bench.chosenFile = "/data/rounds.rtr";
        QTest::mouseClick(page->browseButton(), Qt::LeftButton);
        QCOMPARE(fileAsked.count(), 1);
        QCOMPARE(fileAsked.at(0).at(0).toString(), QString("/data/rounds.rtr"));
        QCOMPARE(page->fileLocation()->toolTip(), QString("/data/rounds.rtr"));
        QVERIFY(page->choiceSection()->isVisible());
        QVERIFY(page->executeButton()->isEnabled());
        QTest::mouseClick(page->severalButton(), Qt::LeftButton);
        QVERIFY(page->listSection()->isVisible());
        QCOMPARE(listRows(*page->roundList()), QStringList({"Nord (grey)", "Sud [ ]"}));
        QVERIFY(!page->executeButton()->isEnabled());
        page->roundList()->item(1)->setCheckState(Qt::Checked);
        QVERIFY(page->executeButton()->isEnabled());
        QCOMPARE(page->getListRoundsChecked(), QStringList{"Sud"});
        page->roundList()->item(1)->setCheckState(Qt::Unchecked);
        QVERIFY(!page->executeButton()->isEnabled());
        // A refill starts every round unticked, in the model too.
        page->roundList()->item(1)->setCheckState(Qt::Checked);
        page->fillListRounds();
        QCOMPARE(listRows(*page->roundList()), QStringList({"Nord (grey)", "Sud [ ]"}));
        QCOMPARE(bench.model.getSelectedRounds(), QStringList());
        QVERIFY(page->isAllRoundsSelected());
        QVERIFY(!page->listSection()->isVisible());
        QVERIFY(!page->noticeLabel()->isVisible());

        // Every round of the file already on the handheld: the notice, and nothing to run.
        bench.model.clear();
        bench.model.addRound(new RoundItem("Nord", "R1", true));
        page->fillListRounds();
        QVERIFY(page->noticeLabel()->isVisible());
        QVERIFY(!page->executeButton()->isEnabled());
    }

    // An empty list just asked for says so.
    // A round file chosen just now is warned of in a box; the handheld's own list,
    // asked for by merely going through the commands, is said in the page: a box
    // would take the next key.
    void emptyListWarning_data() {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("hint");
        QTest::newRow("file") << 2 << "Verifiez que le fichier est dans le bon format";
        QTest::newRow("handheld, removal") << 3 << "";
        QTest::newRow("handheld, unload") << 4 << "";
    }
    void emptyListWarning() {
        QFETCH(int, entry);
        QFETCH(QString, hint);
        PageBench bench;
        bench.deviceRounds.clear();
        bench.chosenFile = "/data/empty.rtr";
        MessageBoxCloser closer;
        bench.page->commandList()->setCurrentIndex(entry);
        auto* inPage = bench.page->findChild<QLabel*>("emptyListLabel");
        QVERIFY(inPage);
        if (hint.isEmpty()) {
            QVERIFY(inPage->isVisible());
            QCOMPARE(inPage->text(), QString::fromUtf8("Liste de tournées vide"));
            QVERIFY(!bench.page->executeButton()->isEnabled());
            QTest::qWait(50);
            QCOMPARE(closer.boxes().size(), 0);
            // Another command, another list: the words go.
            bench.page->commandList()->setCurrentIndex(ToolsPage::LoadMarks);
            QVERIFY(!inPage->isVisible());
            return;
        }
        QTest::mouseClick(bench.page->browseButton(), Qt::LeftButton);
        QVERIFY(!inPage->isVisible());
        QTRY_COMPARE(closer.boxes().size(), 1);
        QCOMPARE(closer.boxes().at(0).text, QString::fromUtf8("Liste de tournées vide"));
        QVERIFY(closer.boxes().at(0).informative.startsWith(
            QString::fromUtf8("La liste des tournees n'a pas pu être charge.\n") + hint));
        QCOMPARE(closer.boxes().at(0).icon, QMessageBox::Warning);
        QVERIFY(!bench.page->executeButton()->isEnabled());
    }

    // ---------------------------------------------------------------------------
    // The tools page from the keyboard
    // ---------------------------------------------------------------------------

    // Keys a person presses while going through the page run no command: Return
    // does what the focused widget does (the list of commands opens, a round is
    // ticked), never press "Exécuter" in its place.
    void strayKeysRunNothing_data() {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("severalRounds");
        QTest::addColumn<QString>("after");
        QTest::newRow("Down x3, Return") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}
                                         << false << "list open";
        QTest::newRow("End, Return") << QList<int>{Qt::Key_End, Qt::Key_Return} << false << "list open";
        QTest::newRow("Return on a round") << QList<int>{Qt::Key_Return} << true << "Nord ticked";
    }
    void strayKeysRunNothing() {
        QFETCH(QList<int>, keys);
        QFETCH(bool, severalRounds);
        QFETCH(QString, after);
        KeyboardTools k({"Nord", "Sud"});
        k.open();
        if (QTest::currentTestFailed())
            return;
        FakeTools& tools = k.tools;
        ToolsPage* page = k.page;
        MessageBoxCloser closer;
        const int before = tools.processors;
        if (severalRounds) {
            page->commandList()->setCurrentIndex(ToolsPage::RemoveRounds);
            QTest::mouseClick(page->severalButton(), Qt::LeftButton);
            page->roundList()->setFocus();
            page->roundList()->setCurrentRow(0);
        }
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTest::qWait(50);
        QCOMPARE(tools.processors, before);
        QCOMPARE(tools.controller.runningActions(), 0);
        QCOMPARE(closer.boxes().size(), 0);
        if (after == "list open") {
            QTRY_VERIFY(page->commandList()->view()->isVisible());
            page->commandList()->hidePopup();
        } else {
            QCOMPARE(listRows(*page->roundList()), QStringList({"Nord [x]", "Sud [ ]"}));
            QVERIFY(page->executeButton()->isEnabled());
        }
    }

    // "Exécuter" runs its command once per press: when its result box is closed
    // the focus is on the list of commands, and a further Return runs nothing.
    void oneRunPerPressOfExecute() {
        KeyboardTools k({"Nord"});
        k.open();
        if (QTest::currentTestFailed())
            return;
        k.readyToLoadMarks();
        MessageBoxCloser closer;
        const int before = k.tools.processors;
        QTest::keyClick(k.page->executeButton(), Qt::Key_Return);
        TOOLS_WAIT_FOR_ACTIONS(k.tools.controller, 30000);
        QTRY_COMPARE(closer.boxes().size(), 1);
        QCOMPARE(k.tools.processors, before + 1);
        // The box had no parent: the window is active again once it is closed.
        k.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&k.window));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(&k.window, Qt::Key_Return);
        QTest::qWait(50);
        QCOMPARE(k.tools.processors, before + 1);
        QCOMPARE(closer.boxes().size(), 1);
        // The Return went to the list of commands, which opened.
        QCOMPARE(k.window.focusWidget(), k.page->commandList());
        QVERIFY(k.page->commandList()->view()->isVisible());
        k.page->commandList()->hidePopup();
    }

    // After a file is chosen the next step is "Exécuter": the focus goes there,
    // and a Return does not open the file dialog again.
    void fileChosenFocusGoesToExecute() {
        KeyboardTools k({"Nord"});
        k.open();
        if (QTest::currentTestFailed())
            return;
        int chosen = 0;
        const QString file = k.tools.folder.file("marks.txt");
        k.page->setFileChooser([&chosen, file](QWidget*, const QString&, bool) {
            ++chosen;
            return file;
        });
        k.page->browseButton()->setFocus();
        QTest::keyClick(k.page->browseButton(), Qt::Key_Return);
        QCOMPARE(chosen, 1);
        QCOMPARE(k.page->getFileLocation(), file);
        QCOMPARE(QApplication::focusWidget(), k.page->executeButton());
        MessageBoxCloser closer;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        TOOLS_WAIT_FOR_ACTIONS(k.tools.controller, 30000);
        QTRY_COMPARE(closer.boxes().size(), 1);
        QCOMPARE(chosen, 1);
    }

    // A button of the tools window acts only when a press completes on it: a press
    // that Escape, the focus leaving or a release outside the button cancels does
    // nothing, and the repeats of a held Return press nothing, even when they land
    // on "Exécuter" after the file dialog it closed.
    void cancelledPressesDoNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("way");
        const struct {
            const char* name;
            const char* button;
            const char* way;
        } rows[] = {
            {"Exécuter, Space then Escape", "execute", "escape"},
            {"Exécuter, Space then Tab", "execute", "tab"},
            {"Exécuter, released outside", "execute", "outside"},
            {"Exécuter, a held Return from the file dialog", "execute", "repeat"},
            {"Parcourir, Space then Escape", "browse", "escape"},
            {"Précédent, Space then Tab", "previous", "tab"},
            {"Plusieurs, Space then Escape", "several", "escape"},
            {"home page's Suivant, Space then Escape", "home next", "escape"},
            {"access page's Suivant, Space then Escape", "access next", "escape"},
        };
        for (const auto& row : rows)
            QTest::newRow(row.name) << QString(row.button) << QString(row.way);
    }
    void cancelledPressesDoNothing() {
        QFETCH(QString, button);
        QFETCH(QString, way);
        KeyboardTools k({"Nord", "Sud"});
        ToolsPage* page = k.page;
        int chosen = 0;
        const QString file = k.tools.folder.file("marks.txt");
        page->setFileChooser([&chosen, file](QWidget*, const QString&, bool) {
            ++chosen;
            return file;
        });
        QPushButton* target = nullptr;
        if (button == "home next" || button == "access next") {
            openWindow(k.window);
            k.window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&k.window));
            target = k.window.homePage()->nextButton();
            if (button == "access next") {
                chooseHandheld(k.window, 0);
                QTest::keyClicks(k.window.accessPage()->codeField(), k.tools.dayCode());
                target = k.window.accessPage()->nextButton();
            }
            if (QTest::currentTestFailed())
                return;
        } else {
            k.open();
            if (QTest::currentTestFailed())
                return;
            if (button == "several")
                page->commandList()->setCurrentIndex(ToolsPage::RemoveRounds);
            else if (button != "browse" && way != "repeat")
                k.readyToLoadMarks();
            target = button == "execute"    ? page->executeButton()
                     : button == "browse"   ? page->browseButton()
                     : button == "previous" ? page->previousButton()
                                            : page->severalButton();
        }
        MessageBoxCloser closer;
        QSignalSpy executed(page, &ToolsPage::executeCommand);
        const int stackBefore = k.window.stack()->currentIndex();
        const int processorsBefore = k.tools.processors;
        QVERIFY(target->isVisible() && (target->isEnabled() || way == "repeat"));
        if (way == "repeat") {
            // Return closes the file dialog on its press; the focus then goes to
            // "Exécuter", where the key's repeats arrive until it is let go.
            page->browseButton()->setFocus();
            QTest::keyPress(page->browseButton(), Qt::Key_Return);
            QCOMPARE(chosen, 1);
            QCOMPARE(QApplication::focusWidget(), target);
            for (int i = 0; i < 5; ++i) {
                QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r", true);
                QApplication::sendEvent(QApplication::focusWidget(), &up);
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
                QApplication::sendEvent(QApplication::focusWidget(), &down);
            }
            QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Return);
        } else if (way == "outside") {
            QTest::mousePress(target, Qt::LeftButton);
            const QPoint outside(-20, target->height() / 2);
            QMouseEvent move(QEvent::MouseMove, outside, target->mapToGlobal(outside), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(target, &move);
            QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, outside);
        } else {
            target->setFocus();
            QTest::keyPress(target, Qt::Key_Space);
            QVERIFY(target->isDown());
            QTest::keyPress(target, way == "tab" ? Qt::Key_Tab : Qt::Key_Escape);
            QVERIFY(!target->isDown());
            QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : target, Qt::Key_Space);
        }
        QTest::qWait(50);
        QCOMPARE(executed.count(), 0);
        QCOMPARE(k.tools.processors, processorsBefore);
        QCOMPARE(k.tools.controller.runningActions(), 0);
        QCOMPARE(closer.boxes().size(), 0);
        QCOMPARE(k.window.stack()->currentIndex(), stackBefore);
        QVERIFY(k.window.isVisible());
        QCOMPARE(chosen, way == "repeat" ? 1 : 0);
        QVERIFY(page->isAllRoundsSelected());
    }

    // While a command runs no key starts anything and the focus is off the file
    // field; Escape is waited out: the window stays, its result box with it, and
    // only then does Escape close it.
    void commandAtWorkKeepsTheWindow() {
        KeyboardTools k({}, [](FakeLogicFactory& factory) { factory.setBehaviour("batch", fake::batchSucceeds(600)); });
        k.open();
        if (QTest::currentTestFailed())
            return;
        k.readyToLoadMarks();
        bool windowShownWithTheBox = false;
        QObject::connect(&k.tools.controller, &ToolsController::msgChanged, &k.window,
                         [&] { windowShownWithTheBox = k.window.isVisible(); });
        MessageBoxCloser closer;
        QTest::keyClick(k.page->executeButton(), Qt::Key_Return);
        QVERIFY(!k.tools.controller.notActionRun());
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != k.page->fileLocation());
        QTest::keyClick(focused ? focused : static_cast<QWidget*>(&k.window), Qt::Key_Escape);
        QTest::keyClick(&k.window, Qt::Key_Escape);
        QTest::keyClick(&k.window, Qt::Key_Return);
        QVERIFY(k.window.isVisible());
        TOOLS_WAIT_FOR_ACTIONS(k.tools.controller, 30000);
        QTRY_COMPARE(closer.boxes().size(), 1);
        QVERIFY(windowShownWithTheBox);
        QVERIFY(k.window.isVisible());
        k.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&k.window));
        QTRY_COMPARE(QApplication::focusWidget(), k.page->commandList());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!k.window.isVisible());
    }

    // Every control of the page shows when it has the focus, the list of commands included.
    void focusShowsOnEveryControl() {
        KeyboardTools k({"Nord"});
        k.open();
        if (QTest::currentTestFailed())
            return;
        k.page->commandList()->setCurrentIndex(ToolsPage::UnloadRounds);
        QTest::mouseClick(k.page->severalButton(), Qt::LeftButton);
        k.page->roundList()->setCurrentRow(0);
        const QList<QWidget*> controls{k.page->commandList(),   k.page->fileLocation(),  k.page->browseButton(),
                                       k.page->allButton(),     k.page->severalButton(), k.page->roundList(),
                                       k.page->previousButton()};
        QStringList unmarked;
        for (QWidget* control : controls) {
            k.page->setFocus();
            QCoreApplication::processEvents();
            const QImage without = control->grab().toImage();
            control->setFocus(Qt::TabFocusReason);
            QCoreApplication::processEvents();
            QCOMPARE(QApplication::focusWidget(), control);
            if (control->grab().toImage() == without)
                unmarked << control->metaObject()->className() + QString(" ") + control->property("text").toString();
        }
        QVERIFY2(unmarked.isEmpty(), qPrintable(unmarked.join(", ")));
    }

    // The unload goes by default to the home folder's "support/<handheld>/rounds.dat",
    // the handheld's number reduced to a safe folder name.
    void defaultUnloadPath_data() {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QString>("appSerial");
        QTest::addColumn<QString>("folder");
        QTest::newRow("serial") << "R58M1234ABCD"
                                << ""
                                << "R58M1234ABCD";
        QTest::newRow("application serial") << "R58M1234ABCD"
                                            << "APP-77"
                                            << "APP-77";
        QTest::newRow("a separator") << "a/b"
                                     << ""
                                     << "a_b";
        QTest::newRow("climbing out") << "../../etc"
                                      << ""
                                      << "______etc";
        QTest::newRow("blank and backslash") << "R 1\\2"
                                             << ""
                                             << "R_1_2";
    }
    void defaultUnloadPath() {
        QFETCH(QString, serial);
        QFETCH(QString, appSerial);
        QFETCH(QString, folder);
        PageBench bench;
        bench.page->setRecord(handheld(serial, CommunicationMode::Wired, appSerial));
        bench.page->commandList()->setCurrentIndex(ToolsPage::UnloadRounds);
        QCOMPARE(bench.page->getFileLocation(), QDir::homePath() + "/support/" + folder + "/rounds.dat");
        QVERIFY(bench.page->executeButton()->isEnabled());
        // Cancelling the save dialog empties it, default path included.
        QTest::mouseClick(bench.page->browseButton(), Qt::LeftButton);
        QVERIFY(bench.lastSave);
        QVERIFY(bench.page->getFileLocation().isEmpty());
        QVERIFY(!bench.page->executeButton()->isEnabled());
    }

    // The application update works only over the cable.
    void updateEntryOnlyOnTheCable_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("cable") << int(CommunicationMode::Wired) << true;
        QTest::newRow("IP address") << int(CommunicationMode::Wifi) << false;
        QTest::newRow("remote") << int(CommunicationMode::Cellular) << false;
    }
    void updateEntryOnlyOnTheCable() {
        QFETCH(int, mode);
        QFETCH(bool, enabled);
        PageBench bench;
        auto* entries = qobject_cast<QStandardItemModel*>(bench.page->commandList()->model());
        QVERIFY(entries);
        bench.page->commandList()->setCurrentIndex(ToolsPage::UpdateApplication);
        bench.page->setRecord(handheld("H1", mode));
        QCOMPARE(bench.page->getCommandId(), int(ToolsPage::LoadMarks));
        QCOMPARE(entries->item(ToolsPage::UpdateApplication)->isEnabled(), enabled);
        QCOMPARE(bench.page->commandList()->count(), 6);
        // Coming back with a cabled handheld makes it choosable again.
        bench.page->setRecord(handheld("H2"));
        QVERIFY(entries->item(ToolsPage::UpdateApplication)->isEnabled());
    }

    // While a command runs with the round list shown, its progress line takes room
    // from the list, never from the footer.
    void progressLineKeepsTheFooter() {
        PageBench bench;
        ToolsPage* page = bench.page;
        bench.deviceRounds = {{"Nord", false}, {"Sud", false}, {"Est", false}, {"Ouest", false}};
        page->commandList()->setCurrentIndex(ToolsPage::UnloadRounds);
        QTest::mouseClick(page->severalButton(), Qt::LeftButton);
        QVERIFY(page->listSection()->isVisible());
        auto* footer = page->findChild<QSvgWidget*>();
        QVERIFY(footer);
        QCoreApplication::processEvents();
        const int footerHeight = footer->height();
        QVERIFY2(footerHeight >= footer->sizeHint().height(), qPrintable(QString::number(footerHeight)));
        page->enableInterface(false);
        page->displayProgress(
            QString::fromUtf8("Déchargement de la tournée Ouest (R0004) en cours, veuillez patienter"));
        QCoreApplication::processEvents();
        QVERIFY(page->progressLabel()->isVisible());
        QCOMPARE(footer->height(), footerHeight);
        QVERIFY(page->roundList()->height() > 0);
        // Nothing is drawn beyond the page.
        QVERIFY(footer->geometry().bottom() < page->height());
    }

    // A disabled command is drawn grey in the open list, not black like the others.
    void disabledCommandLooksDisabled() {
        PageBench bench;
        bench.page->setRecord(handheld("H1", CommunicationMode::Cellular));
        QComboBox* list = bench.page->commandList();
        list->showPopup();
        QAbstractItemView* view = list->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window()));
        const QImage shot = view->viewport()->grab().toImage();
        // The darkest grey level of the text of a row.
        auto darkest = [&](int row) {
            const QRect rect = view->visualRect(list->model()->index(row, 0)) & shot.rect();
            int level = 255;
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    level = qMin(level, qGray(shot.pixel(x, y)));
            return level;
        };
        list->hidePopup();
        QVERIFY2(darkest(ToolsPage::LoadMarks) < 60, qPrintable(QString::number(darkest(ToolsPage::LoadMarks))));
        QVERIFY2(darkest(ToolsPage::UpdateApplication) > 100,
                 qPrintable(QString::number(darkest(ToolsPage::UpdateApplication))));
    }

    // Outcome messages may carry a hub's or a handheld's text: never read as markup.
    void outcomeMessagesArePlainText() {
        Style style;
        RoundModel model;
        ToolsPage page(&model, &style);
        MessageBoxCloser closer;
        page.displayMessagePostCommand("Warning", "<b>refused</b> <img src=x>", false);
        page.displayMessagePostCommand("Chargement des tournées", "Chargement des tournées terminé", true);
        QCOMPARE(closer.boxes().size(), 2);
        QCOMPARE(closer.boxes().at(0).informative, QString("<b>refused</b> <img src=x>"));
        QCOMPARE(closer.boxes().at(0).format, Qt::PlainText);
        QCOMPARE(closer.boxes().at(0).informativeFormat, Qt::PlainText);
        QCOMPARE(closer.boxes().at(0).icon, QMessageBox::Warning);
        QCOMPARE(closer.boxes().at(1).icon, QMessageBox::Information);
    }
};

TS_TEST(ToolsWindowTest)
#include "tst_tools_window.moc"
