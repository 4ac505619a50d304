// The program's windows on a real X server, the keys held through the server's
// XTEST extension so that the server's own repeats make the stream of events,
// with every processor busy meanwhile: a Return, an Enter or a Space held on one
// control, whose press acts there (or goes down before the window opens), keeps
// arriving after the focus has moved on (a dialog closed, a page changed, a
// list came in); nothing may act on it then. A cancelled press (Space, then
// Escape or Tab) acts nowhere, and a deliberate press still works.

#include "HandheldRecords.h"
#include "AboutWidget.h"
#include "AboutWindow.h"
#include "DiagWidget.h"
#include "DiagWindow.h"
#include "DiagnosticController.h"
#include "EntryDialog.h"
#include "FolderWaitWindow.h"
#include "GraphicController.h"
#include "GraphicWindow.h"
#include "GuiResources.h"
#include "HeldKeyRows.h"
#include "HeldKeys.h"
#include "MessageBoxCloser.h"
#include "ProgramFolderFixture.h"
#include "SynchroSelectiveWidget.h"
#include "ToolsWindowBench.h"
#include "XSession.h"

#include <UsbProbe.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

using held_keys::BoxWatch;
using held_keys::kHoldMs;
using held_keys::tap;
using support::KeyHold;
using support::Steps;
using support::XKey;

// ---------------------------------------------------------------------------
// The tools window
// ---------------------------------------------------------------------------

class HeldKeysToolsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        X_SESSION_REQUIRED();
        GuiResources::initialize();
    }

    // A Return or Enter held in the file dialog of "Parcourir" chooses the file
    // on its press, and a Space held on the dialog's "Open" on its release; the
    // focus then goes to "Exécuter", where the key's repeats land: no command runs.
    void executeAfterTheFileDialog_data() {
        held_keys::addKeyRows(
            {{"Return", XKey::Return, 10}, {"Enter", XKey::KeypadEnter, 5}, {"Space", XKey::Space, 5}});
    }
    void executeAfterTheFileDialog() {
        QFETCH(int, key);
        QFETCH(int, holds);
        QTemporaryDir home;
        QFile marks(home.filePath("marks.txt"));
        QVERIFY(marks.open(QIODevice::WriteOnly) && marks.write("marks\r\n") > 0);
        marks.close();
        const QByteArray previousHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
        auto restoreHome = qScopeGuard([previousHome] { qputenv("HOME", previousHome); });

        tools_bench::KeyboardTools k({"Nord"});
        k.open();
        if (QTest::currentTestFailed())
            return;
        for (int hold = 1; hold <= holds; ++hold) {
            const int before = k.tools.processors;
            k.page->fillLocationPath(QString());
            k.page->browseButton()->setFocus();
            KeyHold keyHold(held_keys::session(), XKey(key));
            BoxWatch boxes;
            QPointer<QFileDialog> dialog;
            QWidget* where = nullptr;
            Steps steps;
            steps
                .then("Parcourir",
                      [&] { QMetaObject::invokeMethod(k.page->browseButton(), "click", Qt::QueuedConnection); })
                .then(
                    "the file dialog in front",
                    [&] {
                        dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                        return dialog && dialog->isActiveWindow();
                    },
                    [&] {
                        // The file's name typed, as a person does.
                        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                        auto* buttons = dialog->findChild<QDialogButtonBox*>();
                        if (name)
                            name->setText(QStringLiteral("marks.txt"));
                        where = XKey(key) == XKey::Space && buttons
                                    ? static_cast<QWidget*>(buttons->button(QDialogButtonBox::Open))
                                    : static_cast<QWidget*>(name);
                        if (where)
                            where->setFocus();
                    });
            held_keys::holdWhenFocused(
                steps, "the key's place in the dialog", [&] { return where; }, keyHold)
                .then(
                    "the key let go",
                    [&] {
                        if (boxes.look())
                            boxes.closeAll();
                        return keyHold.over() && !QApplication::activeModalWidget();
                    },
                    [] {});
            RUN_STEPS(steps);
            QVERIFY2(k.tools.processors == before && boxes.seen() == 0,
                     qPrintable(QStringLiteral("hold %1: %2 command(s) ran, %3 result box(es)")
                                    .arg(hold)
                                    .arg(k.tools.processors - before)
                                    .arg(boxes.seen())));
            VERIFY_REPEATED(keyHold);
            QCOMPARE(k.page->getFileLocation(), marks.fileName());
            QCOMPARE(QApplication::focusWidget(), k.page->executeButton());
            TOOLS_WAIT_FOR_ACTIONS(k.tools.controller, 30000);
        }
        // A deliberate Return on "Exécuter" runs the command.
        MessageBoxCloser closer;
        const int before = k.tools.processors;
        tap(XKey::Return);
        QTRY_COMPARE(k.tools.processors, before + 1);
        TOOLS_WAIT_FOR_ACTIONS(k.tools.controller, 30000);
        QTRY_COMPARE(closer.boxes().size(), 1);
    }

    // A Return or Enter held on "Précédent" goes back to the home page on its
    // press and a Space on its release; its repeats there choose no handheld.
    void homePageAfterPrevious_data() {
        held_keys::addKeyRows(
            {{"Return", XKey::Return, 5}, {"Enter", XKey::KeypadEnter, 5}, {"Space", XKey::Space, 5}});
    }
    void homePageAfterPrevious() {
        QFETCH(int, key);
        QFETCH(int, holds);
        tools_bench::KeyboardTools k({"Nord"});
        k.open();
        if (QTest::currentTestFailed())
            return;
        QSignalSpy chosen(k.window.homePage(), &HomePage::goToPassword);
        for (int hold = 1; hold <= holds; ++hold) {
            if (k.window.stack()->currentIndex() != int(ToolsWindow::ToolsIndex)) {
                tools_bench::chooseHandheld(k.window, 0);
                tools_bench::typeCode(k.window, k.tools.dayCode());
                TOOLS_WAIT_FOR_ACTIONS(k.tools.controller, 30000);
                if (QTest::currentTestFailed())
                    return;
                QCOMPARE(k.window.stack()->currentIndex(), int(ToolsWindow::ToolsIndex));
            }
            const int chosenBefore = chosen.count();
            k.page->previousButton()->setFocus();
            KeyHold keyHold(held_keys::session(), XKey(key));
            Steps steps;
            held_keys::holdUntilLetGo(
                steps, "Précédent", [&] { return k.page->previousButton(); }, keyHold);
            RUN_STEPS(steps);
            QVERIFY2(chosen.count() == chosenBefore,
                     qPrintable(QStringLiteral("hold %1: the home page's Suivant was pressed").arg(hold)));
            VERIFY_REPEATED(keyHold);
            QCOMPARE(k.window.stack()->currentIndex(), int(ToolsWindow::HomeIndex));
        }
        // A deliberate Return on the home page goes on to the access page.
        k.window.homePage()->nextButton()->setFocus();
        tap(XKey::Return);
        QTRY_COMPARE(k.window.stack()->currentIndex(), int(ToolsWindow::AccessIndex));
        TOOLS_WAIT_FOR_ACTIONS(k.tools.controller, 30000);
    }

    // The Return or Enter that ran a command is still held when its result box
    // opens: the box stays until it is let go, and a deliberate Return closes it.
    void resultBoxOutlivesTheKeyThatRanTheCommand_data() {
        held_keys::addKeyRows({{"Return", XKey::Return, 5}, {"Enter", XKey::KeypadEnter, 5}});
    }
    void resultBoxOutlivesTheKeyThatRanTheCommand() {
        QFETCH(int, key);
        QFETCH(int, holds);
        tools_bench::KeyboardTools k({"Nord"});
        k.open();
        if (QTest::currentTestFailed())
            return;
        for (int hold = 1; hold <= holds; ++hold) {
            k.readyToLoadMarks();
            const int before = k.tools.processors;
            KeyHold keyHold(held_keys::session(), XKey(key));
            BoxWatch boxes;
            bool openWhenLetGo = false;
            Steps steps;
            held_keys::boxOutlivesTheHold(
                steps, "Exécuter", [&] { return k.page->executeButton(); }, keyHold, boxes, openWhenLetGo);
            RUN_STEPS(steps);
            QVERIFY2(openWhenLetGo && boxes.seen() == 1 && k.tools.processors == before + 1,
                     qPrintable(QStringLiteral("hold %1: %2 command(s), %3 box(es), the box %4 when the key was let go")
                                    .arg(hold)
                                    .arg(k.tools.processors - before)
                                    .arg(boxes.seen())
                                    .arg(openWhenLetGo ? "open" : "closed")));
            VERIFY_REPEATED(keyHold);
            TOOLS_WAIT_FOR_ACTIONS(k.tools.controller, 30000);
        }
    }

    // A Space held on a round of the list ticks or unticks it once.
    void spaceHeldOnARoundTicksItOnce() {
        tools_bench::KeyboardTools k({"Nord", "Sud"});
        k.open();
        if (QTest::currentTestFailed())
            return;
        k.page->commandList()->setCurrentIndex(ToolsPage::RemoveRounds);
        QTRY_COMPARE(k.page->roundList()->count(), 2);
        TOOLS_WAIT_FOR_ACTIONS(k.tools.controller, 30000);
        QTest::mouseClick(k.page->severalButton(), Qt::LeftButton);
        QListWidget* list = k.page->roundList();
        QListWidgetItem* round = list->item(0);
        int changes = 0;
        connect(list, &QListWidget::itemChanged, list, [&changes, round](QListWidgetItem* item) {
            if (item == round)
                ++changes;
        });
        for (int hold = 1; hold <= 5; ++hold) {
            list->setFocus();
            list->setCurrentRow(0);
            const Qt::CheckState before = round->checkState();
            const int changesBefore = changes;
            KeyHold keyHold(held_keys::session(), XKey::Space);
            Steps steps;
            held_keys::holdUntilLetGo(
                steps, "the round list", [&] { return list; }, keyHold);
            RUN_STEPS(steps);
            QVERIFY2(changes == changesBefore + 1 && round->checkState() != before,
                     qPrintable(QStringLiteral("hold %1 ticked or unticked the round %2 time(s)")
                                    .arg(hold)
                                    .arg(changes - changesBefore)));
            VERIFY_REPEATED(keyHold);
        }
    }

    // The Return or Enter that sent a wrong code is still held when the box
    // saying so opens: the box stays until it is let go, and no code is sent again.
    void wrongCodeBoxOutlivesTheKeyThatSentIt_data() {
        held_keys::addKeyRows({{"Return", XKey::Return, 5}, {"Enter", XKey::KeypadEnter, 5}});
    }
    void wrongCodeBoxOutlivesTheKeyThatSentIt() {
        QFETCH(int, key);
        QFETCH(int, holds);
        tools_bench::KeyboardTools k({"Nord"});
        tools_bench::openWindow(k.window);
        k.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&k.window));
        tools_bench::chooseHandheld(k.window, 0);
        if (QTest::currentTestFailed())
            return;
        AccessPage* access = k.window.accessPage();
        QSignalSpy sent(access, &AccessPage::goToTools);
        for (int hold = 1; hold <= holds; ++hold) {
            QString wrong = k.tools.dayCode();
            wrong[0] = wrong[0] == QLatin1Char('1') ? QLatin1Char('2') : QLatin1Char('1');
            access->codeField()->setText(wrong);
            access->codeField()->setFocus();
            const int sentBefore = sent.count();
            KeyHold keyHold(held_keys::session(), XKey(key));
            BoxWatch boxes;
            bool openWhenLetGo = false;
            Steps steps;
            held_keys::boxOutlivesTheHold(
                steps, "the code field", [&] { return access->codeField(); }, keyHold, boxes, openWhenLetGo);
            RUN_STEPS(steps);
            QVERIFY2(
                openWhenLetGo && boxes.seen() == 1 && sent.count() == sentBefore + 1,
                qPrintable(QStringLiteral("hold %1: %2 code(s) sent, %3 box(es), the box %4 when the key was let go")
                               .arg(hold)
                               .arg(sent.count() - sentBefore)
                               .arg(boxes.seen())
                               .arg(openWhenLetGo ? "open" : "closed")));
            VERIFY_REPEATED(keyHold);
            QCOMPARE(k.window.stack()->currentIndex(), int(ToolsWindow::AccessIndex));
        }
    }
};

// ---------------------------------------------------------------------------
// The diagnostic window
// ---------------------------------------------------------------------------

namespace {

// No handheld on USB: the first check fails at once, with its box.
class NoUsbHandheld : public UsbProbe {
public:
    std::optional<UsbDevice> findDevice(const QString&) const override { return std::nullopt; }
    InterfaceState debugInterfaceState(const UsbDevice&) const override { return NoInterface; }
};

struct DiagBench {
    support::ProgramFolderFixture folder;
    DiagWindow window;
    DiagWidget* page = window.widget();
    QPushButton* button = page->diagnosticButton();

    DiagBench() {
        window.controller()->setUsbProbe(std::make_unique<NoUsbHandheld>());
        window.show();
        window.activateWindow();
        page->serialEdit()->setText(QStringLiteral("SIM0001"));
    }
};

} // namespace

class HeldKeysDiagnosticTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        X_SESSION_REQUIRED();
        GuiResources::initialize();
    }

    // A Return or Enter held on a run's result box closes it on its press, a
    // Space on its "OK" on its release; the focus is then back on
    // "Diagnostiquer", where the key's repeats land: no run starts.
    void diagnoseAfterItsResultBox_data() {
        held_keys::addKeyRows(
            {{"Return", XKey::Return, 5}, {"Enter", XKey::KeypadEnter, 5}, {"Space", XKey::Space, 5}});
    }
    void diagnoseAfterItsResultBox() {
        QFETCH(int, key);
        QFETCH(int, holds);
        DiagBench bench;
        QVERIFY(QTest::qWaitForWindowActive(&bench.window));
        QSignalSpy launched(bench.page, &DiagWidget::launchDiagnostic);
        for (int hold = 1; hold <= holds; ++hold) {
            bench.button->setFocus();
            const int before = launched.count();
            KeyHold keyHold(held_keys::session(), XKey(key));
            BoxWatch boxes;
            QPointer<QMessageBox> box;
            QWidget* where = nullptr;
            Steps steps;
            steps.then("Diagnostiquer", [&] { QMetaObject::invokeMethod(bench.button, "click", Qt::QueuedConnection); })
                .then(
                    "the result box in front",
                    [&] {
                        box = support::boxInFront();
                        return box && box->isActiveWindow();
                    },
                    [&] {
                        boxes.look();
                        where = box->defaultButton();
                        if (!where)
                            where = box->button(QMessageBox::Ok);
                        if (where)
                            where->setFocus();
                    });
            held_keys::holdWhenFocused(
                steps, "the box's button", [&] { return where; }, keyHold)
                .then(
                    "the key let go",
                    [&] {
                        boxes.look();
                        return keyHold.over();
                    },
                    [&] { boxes.closeAll(); });
            RUN_STEPS(steps);
            QVERIFY2(launched.count() == before + 1 && boxes.seen() == 1,
                     qPrintable(QStringLiteral("hold %1: %2 run(s), %3 box(es)")
                                    .arg(hold)
                                    .arg(launched.count() - before)
                                    .arg(boxes.seen())));
            VERIFY_REPEATED(keyHold);
        }
    }

    // The Return or Enter that started a run is still held when the run's box
    // opens: the box stays until the key is let go, and no other run starts.
    void resultBoxOutlivesTheKeyThatRanIt_data() {
        held_keys::addKeyRows({{"Return", XKey::Return, 5}, {"Enter", XKey::KeypadEnter, 5}});
    }
    void resultBoxOutlivesTheKeyThatRanIt() {
        QFETCH(int, key);
        QFETCH(int, holds);
        DiagBench bench;
        QVERIFY(QTest::qWaitForWindowActive(&bench.window));
        QSignalSpy launched(bench.page, &DiagWidget::launchDiagnostic);
        for (int hold = 1; hold <= holds; ++hold) {
            bench.page->serialEdit()->setFocus();
            const int before = launched.count();
            KeyHold keyHold(held_keys::session(), XKey(key));
            BoxWatch boxes;
            bool openWhenLetGo = false;
            Steps steps;
            held_keys::boxOutlivesTheHold(
                steps, "the serial field", [&] { return bench.page->serialEdit(); }, keyHold, boxes, openWhenLetGo);
            RUN_STEPS(steps);
            QVERIFY2(openWhenLetGo && boxes.seen() == 1 && launched.count() == before + 1,
                     qPrintable(QStringLiteral("hold %1: %2 run(s), %3 box(es), the box %4 when the key was let go")
                                    .arg(hold)
                                    .arg(launched.count() - before)
                                    .arg(boxes.seen())
                                    .arg(openWhenLetGo ? "open" : "closed")));
            VERIFY_REPEATED(keyHold);
        }
    }

    // Space down on "Diagnostiquer", then Escape or Tab, then Space up: no run.
    void cancelledPressStartsNoRun_data() { held_keys::addCancelRows(); }
    void cancelledPressStartsNoRun() {
        QFETCH(int, cancel);
        DiagBench bench;
        QVERIFY(QTest::qWaitForWindowActive(&bench.window));
        QSignalSpy launched(bench.page, &DiagWidget::launchDiagnostic);
        for (int press = 1; press <= 5; ++press) {
            bench.button->setFocus();
            BoxWatch boxes;
            Steps steps;
            held_keys::cancelledPress(steps, bench.button, XKey(cancel), boxes);
            RUN_STEPS(steps);
            QVERIFY2(launched.isEmpty() && boxes.seen() == 0,
                     qPrintable(QStringLiteral("press %1 started a run").arg(press)));
            QVERIFY(bench.window.isVisible());
        }
        // A deliberate Space starts one.
        MessageBoxCloser closer;
        bench.button->setFocus();
        tap(XKey::Space);
        QTRY_COMPARE(launched.count(), 1);
    }
};

// ---------------------------------------------------------------------------
// The about window
// ---------------------------------------------------------------------------

namespace {

struct AboutBench {
    support::ProgramFolderFixture folder;
    std::unique_ptr<AboutWindow> window;
    AboutWidget* page = nullptr;
    std::unique_ptr<QSignalSpy> updates;

    // The window over the handheld address table `table`.
    explicit AboutBench(const QByteArray& table = QByteArray()) {
        if (!table.isNull())
            folder.write("manual_identification.csv", table);
        window = std::make_unique<AboutWindow>();
        page = window->widget();
        // The hand-over itself is not wanted here, only whether it was asked for.
        QObject::disconnect(page, &AboutWidget::checkUpdate, nullptr, nullptr);
        updates = std::make_unique<QSignalSpy>(page, &AboutWidget::checkUpdate);
        window->show();
        window->activateWindow();
    }
};

} // namespace

class HeldKeysAboutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        X_SESSION_REQUIRED();
        GuiResources::initialize();
    }

    // A key held on "Copier" keeps arriving once the focus has moved to
    // "Vérifier les mises à jour" (as a closing dialog hands the focus back):
    // no update is asked for.
    void updateWhenTheFocusComesToItHeld_data() {
        held_keys::addKeyRows(
            {{"Return", XKey::Return, 5}, {"Enter", XKey::KeypadEnter, 5}, {"Space", XKey::Space, 5}});
    }
    void updateWhenTheFocusComesToItHeld() {
        QFETCH(int, key);
        QFETCH(int, holds);
        AboutBench bench;
        QVERIFY(QTest::qWaitForWindowActive(bench.window.get()));
        bench.page->tabs()->setCurrentIndex(1);
        for (int hold = 1; hold <= holds; ++hold) {
            bench.page->copyButton()->setFocus();
            KeyHold keyHold(held_keys::session(), XKey(key));
            Steps steps;
            held_keys::holdWhenFocused(
                steps, "Copier", [&] { return bench.page->copyButton(); }, keyHold)
                .then(
                    "the key held a moment", [&] { return keyHold.elapsedMs() > 300; },
                    [&] { bench.page->updateButton()->setFocus(); })
                .then(
                    "the key let go", [&] { return keyHold.over(); }, [] {});
            RUN_STEPS(steps);
            QVERIFY2(bench.updates->isEmpty(), qPrintable(QStringLiteral("hold %1 asked for the update").arg(hold)));
            VERIFY_REPEATED(keyHold);
            QVERIFY(bench.page->updateButton()->isEnabled());
        }
        // A deliberate Return asks for it.
        QVERIFY(support::focusedAndActive(bench.page->updateButton()));
        tap(XKey::Return);
        QTRY_COMPARE(bench.updates->count(), 1);
    }

    // Space down on "Vérifier les mises à jour", then Escape or Tab, then Space up: no update.
    void cancelledPressAsksNoUpdate_data() { held_keys::addCancelRows(); }
    void cancelledPressAsksNoUpdate() {
        QFETCH(int, cancel);
        AboutBench bench;
        QVERIFY(QTest::qWaitForWindowActive(bench.window.get()));
        bench.page->tabs()->setCurrentIndex(1);
        for (int press = 1; press <= 5; ++press) {
            bench.page->updateButton()->setFocus();
            BoxWatch boxes;
            Steps steps;
            held_keys::cancelledPress(steps, bench.page->updateButton(), XKey(cancel), boxes);
            RUN_STEPS(steps);
            QVERIFY2(bench.updates->isEmpty(), qPrintable(QStringLiteral("press %1 asked for the update").arg(press)));
            QVERIFY(bench.window->isVisible());
        }
        bench.page->updateButton()->setFocus();
        tap(XKey::Space);
        QTRY_COMPARE(bench.updates->count(), 1);
    }

    // The Return or Enter that confirmed a handheld already in the table is
    // still held when the box saying so opens: the box stays until it is let go,
    // and the entry is not confirmed again.
    void conflictBoxOutlivesTheKeyThatConfirmed_data() {
        held_keys::addKeyRows({{"Return", XKey::Return, 5}, {"Enter", XKey::KeypadEnter, 5}});
    }
    void conflictBoxOutlivesTheKeyThatConfirmed() {
        QFETCH(int, key);
        QFETCH(int, holds);
        AboutBench bench("A1,10.0.0.1\n");
        QVERIFY(QTest::qWaitForWindowActive(bench.window.get()));
        for (int hold = 1; hold <= holds; ++hold) {
            QPointer<EntryDialog> dialog;
            KeyHold keyHold(held_keys::session(), XKey(key));
            BoxWatch boxes;
            bool openWhenLetGo = false;
            int confirmed = 0;
            Steps steps;
            steps.then("+", [&] { bench.page->addButton()->click(); })
                .then(
                    "the entry dialog open",
                    [&] {
                        for (EntryDialog* open : bench.page->findChildren<EntryDialog*>())
                            if (open->isVisible())
                                dialog = open;
                        return dialog != nullptr;
                    },
                    [&] { dialog->activateWindow(); })
                .then(
                    "the entry dialog in front", [&] { return dialog->isActiveWindow(); },
                    [&] {
                        QObject::connect(dialog, &EntryDialog::validate, dialog, [&confirmed] { ++confirmed; });
                        dialog->serialEdit()->setText(QStringLiteral("A1"));
                        dialog->addressEdit()->setText(QStringLiteral("10.0.0.9"));
                        dialog->serialEdit()->setFocus();
                    });
            held_keys::boxOutlivesTheHold(
                steps, "the serial field", [&] { return dialog->serialEdit(); }, keyHold, boxes, openWhenLetGo);
            steps.then("the entry dialog closed", [&] { emit dialog->close(); });
            RUN_STEPS(steps);
            QVERIFY2(openWhenLetGo && boxes.seen() == 1 && confirmed == 1,
                     qPrintable(QStringLiteral("hold %1: confirmed %2 time(s), %3 box(es), the box %4 when the key was "
                                               "let go")
                                    .arg(hold)
                                    .arg(confirmed)
                                    .arg(boxes.seen())
                                    .arg(openWhenLetGo ? "open" : "closed")));
            VERIFY_REPEATED(keyHold);
            QCOMPARE(bench.page->table()->rowCount(), 1);
            QTRY_VERIFY(!dialog);
        }
    }
};

// ---------------------------------------------------------------------------
// The remote-selection page of the graphic window
// ---------------------------------------------------------------------------

namespace {

// The graphic window of an empty script, once its run has ended, on the
// selection page with two remote handhelds online and one cabled one; the
// states come back `statesAfterMs` after "Valider", as the second discovery's would.
struct SelectionBench {
    support::ProgramFolderFixture folder{QByteArray{}};
    GraphicWindow window{QString(), QString(), false};
    SynchroSelectiveWidget* page = nullptr;
    QTableWidget* table = nullptr;
    QPushButton* validate = nullptr;
    QPushButton* next = nullptr;
    std::unique_ptr<QSignalSpy> chosen;
    std::unique_ptr<QSignalSpy> continued;
    const Record local = handheldRecord("R58M11112222", Wired, "online");

    bool open(int statesAfterMs) {
        QSignalSpy closed(&window, &GraphicWindow::close);
        if (!closed.wait(20000) || !window.controller()->processor()->wait(20000))
            return false;
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return false;
        chosen = std::make_unique<QSignalSpy>(window.controller(), &GraphicController::sendCheckedDevices);
        continued = std::make_unique<QSignalSpy>(window.controller(), &GraphicController::continueCom);
        TessalineProcessor* processor = window.controller()->processor();
        QObject::connect(window.controller(), &GraphicController::sendCheckedDevices, processor,
                         [this, processor, statesAfterMs](const QStringList&) {
                             QTimer::singleShot(statesAfterMs, processor, [this, processor] {
                                 emit processor->afterSelectiveDiscoveryFinished(
                                     {local}, {handheldRecord("PHONE01", Cellular, "online")});
                             });
                         });
        emit processor->selectiveDiscoveryFinished(
            {local}, {handheldRecord("PHONE01", Cellular, "online"), handheldRecord("PHONE02", Cellular, "online")});
        page = window.selectiveWidget();
        if (!page)
            return false;
        table = page->findChild<QTableWidget*>("selectionTable");
        validate = page->findChild<QPushButton*>("validateButton");
        next = page->findChild<QPushButton*>("continueButton");
        table->cellWidget(0, 0)->findChild<QCheckBox*>()->setChecked(true);
        return table && validate && next;
    }
};

} // namespace

class HeldKeysSelectionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        X_SESSION_REQUIRED();
        GuiResources::initialize();
    }

    // A Return or Enter held on "Valider" confirms the choice on its press, a
    // Space on its release; the states come in while it is held and the focus
    // moves to "Continuer" by itself, where the key's repeats land: the run
    // waits on "Continuer" until a deliberate Return.
    void continueAfterValidate_data() {
        held_keys::addKeyRows(
            {{"Return", XKey::Return, 5}, {"Enter", XKey::KeypadEnter, 5}, {"Space", XKey::Space, 5}});
    }
    void continueAfterValidate() {
        QFETCH(int, key);
        QFETCH(int, holds);
        for (int hold = 1; hold <= holds; ++hold) {
            SelectionBench bench;
            QVERIFY(bench.open(300));
            bench.validate->setFocus();
            KeyHold keyHold(held_keys::session(), XKey(key));
            Steps steps;
            held_keys::holdWhenFocused(
                steps, "Valider", [&] { return bench.validate; }, keyHold)
                .then(
                    "the key let go and the states shown",
                    [&] { return keyHold.over() && (bench.next->isVisible() || !bench.continued->isEmpty()); }, [] {});
            RUN_STEPS(steps);
            QCOMPARE(bench.chosen->count(), 1);
            QVERIFY2(bench.continued->isEmpty(),
                     qPrintable(QStringLiteral("hold %1 let the run go on past the states").arg(hold)));
            VERIFY_REPEATED(keyHold);
            QVERIFY(bench.next->isEnabled());
            QCOMPARE(QApplication::focusWidget(), bench.next);
            // A deliberate Return lets it go on.
            tap(XKey::Return);
            QTRY_COMPARE(bench.continued->count(), 1);
        }
    }

    // Space down on "Valider" or "Continuer", then Escape or Tab, then Space up:
    // the choice is not confirmed, the run does not go on.
    void cancelledPressDoesNothing_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("cancel");
        QTest::newRow("Valider, Space then Escape") << "validate" << int(XKey::Escape);
        QTest::newRow("Valider, Space then Tab") << "validate" << int(XKey::Tab);
        QTest::newRow("Continuer, Space then Escape") << "continue" << int(XKey::Escape);
        QTest::newRow("Continuer, Space then Tab") << "continue" << int(XKey::Tab);
    }
    void cancelledPressDoesNothing() {
        QFETCH(QString, button);
        QFETCH(int, cancel);
        SelectionBench bench;
        QVERIFY(bench.open(0));
        QPushButton* target = bench.validate;
        if (button == "continue") {
            QTest::mouseClick(bench.validate, Qt::LeftButton);
            QTRY_VERIFY(bench.next->isVisible());
            target = bench.next;
        }
        const int chosenBefore = bench.chosen->count();
        for (int press = 1; press <= 5; ++press) {
            target->setFocus();
            BoxWatch boxes;
            Steps steps;
            held_keys::cancelledPress(steps, target, XKey(cancel), boxes);
            RUN_STEPS(steps);
            QVERIFY2(bench.chosen->count() == chosenBefore && bench.continued->isEmpty(),
                     qPrintable(QStringLiteral("press %1 acted").arg(press)));
        }
        target->setFocus();
        tap(XKey::Space);
        if (button == "continue")
            QTRY_COMPARE(bench.continued->count(), 1);
        else
            QTRY_COMPARE(bench.chosen->count(), chosenBefore + 1);
    }

    // A Space held on a handheld of the table ticks or unticks it once.
    void spaceHeldOnTheTableTicksOnce() {
        SelectionBench bench;
        QVERIFY(bench.open(0));
        QCheckBox* box = bench.table->cellWidget(1, 0)->findChild<QCheckBox*>();
        QVERIFY(box->isEnabled());
        QSignalSpy toggled(box, &QCheckBox::toggled);
        for (int hold = 1; hold <= 5; ++hold) {
            bench.table->setFocus();
            bench.table->setCurrentCell(1, 1);
            const bool before = box->isChecked();
            KeyHold keyHold(held_keys::session(), XKey::Space);
            Steps steps;
            held_keys::holdUntilLetGo(
                steps, "the table", [&] { return bench.table; }, keyHold);
            RUN_STEPS(steps);
            QVERIFY2(toggled.count() == hold && box->isChecked() != before,
                     qPrintable(QStringLiteral("hold %1 ticked or unticked it %2 time(s)")
                                    .arg(hold)
                                    .arg(toggled.count() - hold + 1)));
            VERIFY_REPEATED(keyHold);
        }
    }
};

// ---------------------------------------------------------------------------
// The wait for a busy program folder
// ---------------------------------------------------------------------------

class HeldKeysFolderWaitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        X_SESSION_REQUIRED();
        GuiResources::initialize();
    }

    // The window opens while a key is held (the one that started the program):
    // its repeats do not stop the wait; a deliberate Return does.
    void stopWhenTheWindowOpensWithTheKeyHeld_data() {
        held_keys::addKeyRows(
            {{"Return", XKey::Return, 5}, {"Enter", XKey::KeypadEnter, 5}, {"Space", XKey::Space, 5}});
    }
    void stopWhenTheWindowOpensWithTheKeyHeld() {
        QFETCH(int, key);
        QFETCH(int, holds);
        QTemporaryDir folder;
        for (int hold = 1; hold <= holds; ++hold) {
            std::unique_ptr<FolderWaitWindow> window;
            std::unique_ptr<QSignalSpy> stopped;
            KeyHold keyHold(held_keys::session(), XKey(key));
            Steps steps;
            held_keys::holdThenOpen(steps, keyHold, [&] {
                window = std::make_unique<FolderWaitWindow>(folder.path(), 4242, QStringLiteral("tools"),
                                                            QDateTime::currentDateTime(), 60000);
                stopped = std::make_unique<QSignalSpy>(window.get(), &FolderWaitWindow::stopWaiting);
                window->show();
                window->activateWindow();
            });
            RUN_STEPS(steps);
            QVERIFY2(stopped->isEmpty() && window->isVisible(),
                     qPrintable(QStringLiteral("hold %1 stopped the wait").arg(hold)));
            VERIFY_REPEATED(keyHold);
            QVERIFY(window->isActiveWindow());
            tap(XKey::Return);
            QTRY_COMPARE(stopped->count(), 1);
        }
    }

    // Space down on "Ne plus attendre", then Escape, then Space up: the wait goes on.
    void cancelledPressKeepsWaiting() {
        QTemporaryDir folder;
        FolderWaitWindow window(folder.path(), 4242, QStringLiteral("tools"), QDateTime::currentDateTime(), 60000);
        QSignalSpy stopped(&window, &FolderWaitWindow::stopWaiting);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* button = window.findChild<QPushButton*>("stopWaitingButton");
        QVERIFY(button);
        for (int press = 1; press <= 5; ++press) {
            button->setFocus();
            BoxWatch boxes;
            Steps steps;
            held_keys::cancelledPress(steps, button, XKey::Escape, boxes);
            RUN_STEPS(steps);
            QVERIFY2(stopped.isEmpty() && window.isVisible(),
                     qPrintable(QStringLiteral("press %1 stopped the wait").arg(press)));
        }
        button->setFocus();
        tap(XKey::Space);
        QTRY_COMPARE(stopped.count(), 1);
    }
};

TS_TEST(HeldKeysToolsWindowTest)
TS_TEST(HeldKeysDiagnosticTest)
TS_TEST(HeldKeysAboutTest)
TS_TEST(HeldKeysSelectionTest)
TS_TEST(HeldKeysFolderWaitTest)
#include "tst_held_keys.moc"
