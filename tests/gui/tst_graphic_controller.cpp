/*
 * Tests GraphicController and GraphicWindow by running small scripts from a ProgramFolderFixture
 * on the TessalineProcessor that each controller owns. Most tests first wait for the run to end,
 * which means the close signal followed by the processor thread stopping. They then emit the
 * processor's signals by hand and check what the controller emits, what the pages show, the window
 * sizes and the status lines in log.txt. A test that needs scripted Logics sets
 * GraphicController's processor hook just before building the window and clears it right after, so
 * the hook only reaches that window's processor. cleanup() undoes any screen size a test forced
 * through ScreenFit.
 */
#include "HandheldRecords.h"
#include "TessalineProcessor.h"
#include "FakeLogicFactory.h"
#include "ProcessCommandsWithDevice.h"
#include "GraphicController.h"
#include "GraphicWidget.h"
#include "GraphicWindow.h"
#include "ScreenFit.h"
#include "SynchroSelectiveWidget.h"

#include <LogInitializer.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QSvgWidget>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "HandheldPhases.h"
#include "HandheldWorld.h"
#include "ProcessorTestSupport.h"
#include "ProgramFolderFixture.h"
#include "SmallScreens.h"
#include "TestRegistry.h"

#include <memory>
#include <string>

namespace {

// Bounds every wait in this file, whether on a signal or on the processor thread, to 20 seconds,
// so a run that never ends fails the test instead of hanging it.
constexpr int kRunTimeoutMs = 20000;

// Whether the run of the window's empty script has ended, leaving its pages to
// be driven by hand.
bool runEnded(GraphicWindow& window) {
    // The spy only sees close if it exists before the event loop delivers that signal, so this
    // helper is called right after the window is built, as every caller does.
    QSignalSpy closed(&window, &GraphicWindow::close);
    // Both waits are needed: close marks the end of the script, and waiting on the processor
    // thread makes sure nothing else runs there while the test emits processor signals itself. If
    // close never comes, the thread wait is skipped and the result is false.
    return closed.wait(kRunTimeoutMs) && window.controller()->processor()->wait(kRunTimeoutMs);
}

// Three commands that the processor answers without a handheld.
const QByteArray kThreeCommands = "UPDATEDATEDEVICE WITHDEVICE ALL_DEVICES\r\n"
                                  "DOWNLOADUSERS WITHDEVICE ALL_DEVICES FROMFILE users.txt\r\n"
                                  "GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE version.txt\r\n";

// Each listActionsChanged emission carries two strings, and they are joined only when the second
// is non-empty. For example, ("Chargement de la tournée", "R1") gives "Chargement de la tournée |
// R1", while ("Etape", "") gives "Etape".
QStringList actions(const QSignalSpy& spy) {
    QStringList texts;
    for (const QList<QVariant>& args : spy)
        texts << args.at(0).toString() + (args.at(1).toString().isEmpty() ? QString() : " | " + args.at(1).toString());
    return texts;
}

// Accepts the next modal box from inside its own loop, remembering its texts.
class BoxCloser : public QObject {
public:
    // A modal QMessageBox runs its own event loop, and this timer keeps firing inside it. That
    // lets the box be found and accepted while the code that opened it is still blocked.
    BoxCloser() {
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No modal box yet, so the next 10 ms tick looks again. The poll keeps running after
            // it accepts a box, so a later box would overwrite text.
            if (!box)
                return;
            text = box->text();
            // Records whether the slot that met the box ran in the application's thread.
            inMainThread = QThread::currentThread() == qApp->thread();
            box->accept();
        });
        m_poll.start(10);
    }
    QString text;
    bool inMainThread = false;

private:
    QTimer m_poll;
};

} // namespace

// Each private slot is one QtTest case; the ones with a _data twin run once per row, and cleanup()
// runs after every case.
class GraphicControllerTest : public QObject {
    Q_OBJECT

private slots:
    // With three commands, each finished one adds a third: 1/3 gives 33, 2/3 gives 66 and 3/3
    // gives 100. The spies are made before waiting because these signals are emitted during the
    // run itself.
    void scriptOfThreeCommandsShowsThirds() {
        support::ProgramFolderFixture folder(kThreeCommands);
        GraphicController controller(QString(), QString(), false);
        QSignalSpy percent(&controller, &GraphicController::loadingChanged);
        QSignalSpy listed(&controller, &GraphicController::listActionsChanged);
        QSignalSpy closed(&controller, &GraphicController::close);
        // The wait spins the event loop, which is how the run's signals reach the spies.
        QVERIFY(closed.wait(kRunTimeoutMs));
        QCOMPARE(percent.count(), 3);
        QCOMPARE(percent.at(0).at(0).toInt(), 33);
        QCOMPARE(percent.at(1).at(0).toInt(), 66);
        QCOMPARE(percent.at(2).at(0).toInt(), 100);
        const QStringList texts = actions(listed);
        QCOMPARE(texts.first(), QString("Initialisation"));
        // No handheld is present in this test, so the device line reads zero.
        QVERIFY2(texts.contains(QString::fromUtf8("0 appareil(s) connecté(s)")), qPrintable(texts.join(", ")));
        QCOMPARE(texts.last(), QString::fromUtf8("Terminé"));
        QCOMPARE(texts.count("Initialisation"), 1);
        // The processor thread may still be finishing after close, so the test waits for it before
        // checking that the run left its log file.
        QVERIFY(controller.processor()->wait(kRunTimeoutMs));
        QVERIFY(QFile::exists(folder.file("log.txt")));
    }

    // The script is empty, and the spy is made only after the run has stopped. Every
    // loadingChanged counted here therefore comes from the calls below.
    void counters() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicController controller(QString(), QString(), false);
        QSignalSpy closed(&controller, &GraphicController::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(controller.processor()->wait(kRunTimeoutMs));
        QSignalSpy percent(&controller, &GraphicController::loadingChanged);

        // No command count yet: a finished line changes nothing.
        controller.setNbCmd(0);
        // With a command count of zero there is no ratio to compute, so no loadingChanged is
        // emitted.
        controller.setLoadingRatio();
        QCOMPARE(percent.count(), 0);

        // Setting a count of 4 starts with nothing done; one finished line then gives 1/4 = 25.
        controller.setNbCmd(4);
        QCOMPARE(controller.doneCount(), 0);
        controller.setLoadingRatio();
        controller.setNbCmd(4); // the same count keeps what is done
        QCOMPARE(controller.doneCount(), 1);
        QCOMPARE(percent.last().at(0).toInt(), 25);
        // Changing the count to 2 resets the done count to 0 and emits nothing, so the spy still
        // holds one emission.
        controller.setNbCmd(2); // a new count starts again, silently
        QCOMPARE(controller.doneCount(), 0);
        QCOMPARE(percent.count(), 1);

        // A percentage never leaves 0..100, even with more lines than commands.
        controller.setLoadingRatio();
        controller.setLoadingRatio();
        controller.setLoadingRatio();
        QCOMPARE(controller.loading(), 100);
        // setLoading clamps its argument into 0..100 as well: 250 becomes 100 and -3 becomes 0.
        controller.setLoading(250);
        QCOMPARE(controller.loading(), 100);
        controller.setLoading(-3);
        QCOMPARE(controller.loading(), 0);
    }

    // The same step text sent twice in a row is listed only once, while each sendCommandWillRun is
    // listed every time, with its key after " | ".
    void actionsListedOnceButCommandsEveryTime() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicController controller(QString(), QString(), false);
        QSignalSpy closed(&controller, &GraphicController::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(controller.processor()->wait(kRunTimeoutMs));
        QSignalSpy listed(&controller, &GraphicController::listActionsChanged);
        TessalineProcessor* p = controller.processor();
        // Emitted by hand on the stopped processor, so the controller's slots run straight from
        // this thread.
        emit p->currentActionChanged("Etape");
        emit p->currentActionChanged("Etape");
        emit p->sendCommandWillRun("Chargement de la tournée", "R1");
        emit p->sendCommandWillRun("Chargement de la tournée", "R1");
        QCOMPARE(actions(listed), QStringList({"Etape", QString::fromUtf8("Chargement de la tournée | R1"),
                                               QString::fromUtf8("Chargement de la tournée | R1")}));
    }

    // problem is true only when no handheld was found and the processor was stopped. Three
    // handhelds found with a stop, or none found without one, raise no error.
    void deviceCount_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("problem");
        QTest::newRow("none found, run goes on") << 0 << false << false;
        QTest::newRow("none found, stopped") << 0 << true << true;
        QTest::newRow("three found, stopped") << 3 << true << false;
    }

    void deviceCount() {
        QFETCH(int, count);
        QFETCH(bool, stopped);
        QFETCH(bool, problem);
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicController controller(QString(), QString(), false);
        QSignalSpy closed(&controller, &GraphicController::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(controller.processor()->wait(kRunTimeoutMs));
        // The run's own close was counted while waiting, so the spy is emptied before the
        // emissions under test.
        closed.clear();
        QSignalSpy listed(&controller, &GraphicController::listActionsChanged);
        QSignalSpy error(&controller, &GraphicController::errorVisibleChanged);
        // Emitted twice: the device line must be listed once, while the error and close signals
        // follow each emission when there is a problem.
        emit controller.processor()->devicesConnected(count, stopped);
        emit controller.processor()->devicesConnected(count, stopped);
        const QString text = QString::number(count) + QString::fromUtf8(" appareil(s) connecté(s)");
        QCOMPARE(actions(listed), QStringList{text});
        QCOMPARE(error.count(), problem ? 2 : 0);
        QCOMPARE(closed.count(), problem ? 2 : 0);
    }

    // A connection problem reported on another thread must show "Problème de connexion" in a box
    // run by the main thread, and must close the window once the box is accepted.
    void connectionProblemBoxInMainThreadThenClose() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicWindow window(QString(), QString(), false);
        QSignalSpy closed(&window, &GraphicWindow::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(window.controller()->processor()->wait(kRunTimeoutMs));
        closed.clear();
        // Made before the worker starts, so the poll is already running when the box opens.
        BoxCloser closer;
        // Reported from a worker, as the batch Logics do.
        TessalineProcessor* p = window.controller()->processor();
        // QThread::create runs the lambda on a new thread, so the signal is emitted from outside
        // the GUI thread.
        QThread* worker = QThread::create([p] { emit p->problemConnectionDevice(); });
        worker->start();
        // Waiting spins the main loop, where the box is shown, accepted by BoxCloser, and then
        // close is emitted.
        QVERIFY(closed.wait(kRunTimeoutMs));
        // QThread::create hands ownership to the caller, so the thread is joined and then deleted
        // here.
        worker->wait();
        delete worker;
        QCOMPARE(closer.text, QString::fromUtf8("Problème de connexion"));
        QVERIFY(closer.inMainThread);
    }

    // The token file survives a run that ends by itself but is removed when the window is closed.
    void userClosingDeletesTokenRunEndKeepsIt() {
        support::ProgramFolderFixture folder(kThreeCommands);
        {
            QFile token(folder.file(".token"));
            QVERIFY(token.open(QIODevice::WriteOnly));
            // Gives the token some content so the file exists before the window is built.
            token.write("1700000000000");
        }
        GraphicWindow window(QString(), QString(), false);
        window.show();
        QSignalSpy closed(&window, &GraphicWindow::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(QFile::exists(folder.file(".token")));
        // GraphicWindow::close names a signal in this class, as the spy shows, and that name hides
        // QWidget's slot. The qualified call performs the real widget close, which returns true
        // when the close is accepted.
        QVERIFY(window.QWidget::close());
        QVERIFY(!QFile::exists(folder.file(".token")));
        // The progress window keeps its width of 350 through the run.
        QCOMPARE(window.width(), 350);
        QVERIFY(window.controller()->processor()->wait(kRunTimeoutMs));
    }

    // Closing the window while a command is stuck removes the token and stops the processor thread
    // before any later command runs.
    void userClosingDuringRunEndsItInOrder() {
        support::ProgramFolderFixture folder(
            "LISTDEVICE TOFILE devices.txt\r\nGETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt\r\n");
        {
            QFile token(folder.file(".token"));
            QVERIFY(token.open(QIODevice::WriteOnly));
        }
        // The device listing never ends: the run waits for it until the window closes.
        QSignalSpy* started = nullptr;
        GraphicController::setProcessorHook([&started](TessalineProcessor* processor) {
            auto factory = std::make_unique<FakeLogicFactory>();
            // The listDevice behaviour does nothing, so the listing never reports an end, and the
            // run waits on it.
            factory->setBehaviour("listDevice", [](FakeLogicBase*) {});
            processor->setLogicFactory(std::move(factory));
            started = new QSignalSpy(processor, &TessalineProcessor::sendCommandWillRun);
        });
        GraphicWindow window(QString(), QString(), false);
        // Cleared at once so no later window gets this factory.
        GraphicController::setProcessorHook(nullptr);
        std::unique_ptr<QSignalSpy> listing(started);
        window.show();
        QSignalSpy closed(&window, &GraphicWindow::close);
        // Returns once the first command, the device listing, has been announced.
        QVERIFY(listing->wait(kRunTimeoutMs));
        TessalineProcessor* p = window.controller()->processor();
        QVERIFY(p->isRunning());
        QVERIFY(window.QWidget::close());
        QVERIFY(!QFile::exists(folder.file(".token")));
        // The run's wait ends and its thread stops, without running what was left.
        QVERIFY(p->wait(kRunTimeoutMs));
        // The second command would write v.txt, so its absence shows the run stopped before
        // reaching it.
        QVERIFY(!QFile::exists(folder.file("v.txt")));
    }

    // The selection page is built only when discovery results arrive. With no remote handheld it
    // returns an empty choice straight away.
    void selectionPageShownOnRequest() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicWindow window(QString(), QString(), false);
        QSignalSpy closed(&window, &GraphicWindow::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(window.controller()->processor()->wait(kRunTimeoutMs));
        window.show();
        QVERIFY(!window.graphicWidget()->isHidden());
        // Not built until the run asks for it.
        QVERIFY(!window.selectiveWidget());
        QSignalSpy chosen(window.controller(), &GraphicController::sendCheckedDevices);
        Record local;
        local.serial = "R58M11112222";
        local.mode = Wired;
        local.status = "online";
        // One wired handheld and no remote one. This swaps the progress page for the selection
        // page and sets the window height to 500.
        emit window.controller()->processor()->selectiveDiscoveryFinished({local}, {});
        QVERIFY(window.graphicWidget()->isHidden());
        QVERIFY(window.selectiveWidget());
        QVERIFY(!window.selectiveWidget()->isHidden());
        QCOMPARE(window.height(), 500);
        // No remote handheld: the page hands back an empty choice at once.
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toStringList(), QStringList());
        // The selection page caps the window at 300 pixels wide.
        QVERIFY(window.maximumWidth() <= 300);
    }

    // The window never grows wider than 300 pixels, whatever step the selection
    // page shows: its content fits that width rather than forcing a wider window.
    void selectionPageFitsTheWindow() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicWindow window(QString(), QString(), false);
        QSignalSpy closed(&window, &GraphicWindow::close);
        QVERIFY(closed.wait(kRunTimeoutMs));
        QVERIFY(window.controller()->processor()->wait(kRunTimeoutMs));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Builds a remote (Cellular) handheld with the given serial and status.
        auto remote = [](const QString& serial, const QString& status) {
            Record r;
            r.serial = serial;
            r.mode = Cellular;
            r.status = status;
            return r;
        };
        Record local;
        local.serial = "R58M11112222";
        local.mode = Wired;
        local.status = "online";
        const QList<Record> synchro{remote("PHONE0000123456", "online"), remote("PHONE0000654321", "batterylow")};
        // Empty when the window and its page fit 300 pixels, else what they measure.
        auto fits = [&window](const char* step) {
            // Lets pending layout events run so both size hints reflect the step just shown. The
            // larger of the window's and the page's minimum widths must also stay within 300.
            QCoreApplication::processEvents();
            const int needed =
                qMax(window.minimumSizeHint().width(), window.selectiveWidget()->minimumSizeHint().width());
            if (window.width() <= 300 && needed <= 300)
                return QString();
            return QString::fromLatin1(step) + ": window " + QString::number(window.width()) + ", needs " +
                   QString::number(needed);
        };
        // First step: the page waits for the discovery list.
        emit window.controller()->processor()->switchToSelectiveWindow();
        QString problem = fits("waiting for the list");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        emit window.controller()->processor()->selectiveDiscoveryFinished({local}, synchro);
        problem = fits("choosing");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        // Clicking "Valider" moves the page to waiting for the states of the chosen handhelds.
        QTest::mouseClick(window.selectiveWidget()->findChild<QPushButton*>("validateButton"), Qt::LeftButton);
        problem = fits("waiting for the states");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        emit window.controller()->processor()->afterSelectiveDiscoveryFinished({local}, synchro);
        problem = fits("states shown");
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    }

    // A person ticks two remote handhelds and lets the run go on with the keyboard
    // alone: Tab goes from the table to "Valider", Space ticks the current row,
    // Return presses the button a mouse user would press next. The page then
    // tells which handhelds the run works on and what it does.
    void selectionFromTheKeyboard() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicWindow window(QString(), QString(), false);
        // The window must be active before showing the page, so that key clicks go to the focused
        // widget.
        QVERIFY(runEnded(window));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto remote = [](const QString& serial, const QString& status) {
            return handheldRecord(serial, Cellular, status);
        };
        const Record local = handheldRecord("R58M11112222", Wired, "online");
        const QList<Record> synchro{remote("PHONE01", "online"), remote("PHONE02", "online"),
                                    remote("PHONE03", "online"), remote("PHONE04", "offline")};
        QSignalSpy chosen(window.controller(), &GraphicController::sendCheckedDevices);
        QSignalSpy continued(window.controller(), &GraphicController::continueCom);
        emit window.controller()->processor()->selectiveDiscoveryFinished({local}, synchro);
        SynchroSelectiveWidget* page = window.selectiveWidget();
        auto* table = page->findChild<QTableWidget*>("selectionTable");
        auto* validate = page->findChild<QPushButton*>("validateButton");
        auto* next = page->findChild<QPushButton*>("continueButton");
        // Focus reaches the table only after events are processed, so this is retried until it
        // does.
        QTRY_COMPARE(QApplication::focusWidget(), table);

        // Tab leaves the table and comes back to it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), validate);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), table);
        // Rows: PHONE01, PHONE02, PHONE03 (online), the cabled one, PHONE04.
        QTest::keyClick(table, Qt::Key_Space);
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Space);
        // Space on the cabled handheld changes nothing: it always takes part.
        QTest::keyClick(table, Qt::Key_Down);
        QTest::keyClick(table, Qt::Key_Space);
        QStringList ticked;
        // Column 0 holds a widget wrapping the checkbox, and column 1 the text shown. For the
        // cabled handheld that text is "11112222", and its box is ticked.
        for (int row = 0; row < table->rowCount(); ++row)
            if (table->cellWidget(row, 0)->findChild<QCheckBox*>()->isChecked())
                ticked << table->item(row, 1)->text();
        QCOMPARE(ticked, QStringList({"PHONE01", "PHONE03", "11112222"}));
        // Return presses "Valider": sendCheckedDevices carries only the ticked remote keys,
        // without the cabled one. The keys are sorted before comparing so their order is not
        // relied on.
        QTest::keyClick(table, Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        QStringList keys = chosen.at(0).at(0).toStringList();
        keys.sort();
        QCOMPARE(keys, QStringList({"PHONE01", "PHONE03"}));

        // The states come back for the two ticked handhelds, and "Continuer" appears.
        emit window.controller()->processor()->afterSelectiveDiscoveryFinished(
            {local}, {remote("PHONE01", "online"), remote("PHONE03", "online")});
        QTRY_VERIFY(next->isVisible());
        // Return on the focused widget presses "Continuer": continueCom is emitted once, and the
        // button is disabled.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(continued.count(), 1);
        QVERIFY(!next->isEnabled());
        // A second Return cannot let the run go on twice.
        QTest::keyClick(&window, Qt::Key_Return);
        QCOMPARE(continued.count(), 1);
        // Once the run goes on, the page lists every handheld it works on, local and ticked
        // remote, and shows each command as "text : key".
        auto* handhelds = page->findChild<QLabel*>("runHandhelds");
        auto* action = page->findChild<QLabel*>("runAction");
        QTRY_VERIFY(handhelds->isVisible());
        QVERIFY2(handhelds->text().contains("PHONE01") && handhelds->text().contains("PHONE03") &&
                     handhelds->text().contains("R58M11112222"),
                 qPrintable(handhelds->text()));
        emit window.controller()->processor()->sendCommandWillRun(QString::fromUtf8("Liste des tournée(s)"), "R042");
        QTRY_VERIFY2(action->text().contains(QString::fromUtf8("Liste des tournée(s) : R042")),
                     qPrintable(action->text()));
    }

    // "Valider" with nothing ticked: no state is asked of any remote handheld,
    // and the page says at once that only the local handhelds are worked on.
    void nothingTickedSaysSo() {
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicWindow window(QString(), QString(), false);
        QVERIFY(runEnded(window));
        window.show();
        const Record local = handheldRecord("R58M11112222", Wired, "online");
        const Record remote = handheldRecord("PHONE01", Cellular, "online");
        // One wired and one remote handheld, with "Valider" then clicked while nothing is ticked.
        emit window.controller()->processor()->selectiveDiscoveryFinished({local}, {remote});
        SynchroSelectiveWidget* page = window.selectiveWidget();
        QTest::mouseClick(page->findChild<QPushButton*>("validateButton"), Qt::LeftButton);
        auto* notice = page->findChild<QLabel*>("noRemoteNotice");
        QVERIFY(notice && notice->isVisible());
        QVERIFY2(notice->text().contains(QString::fromUtf8("seuls les portables raccordés à ce poste")),
                 qPrintable(notice->text()));
        auto* handhelds = page->findChild<QLabel*>("runHandhelds");
        QVERIFY(handhelds->isVisible());
        QVERIFY2(handhelds->text().contains("R58M11112222") && !handhelds->text().contains("PHONE01"),
                 qPrintable(handhelds->text()));
        // No animation turns as if an answer were coming.
        for (QLabel* label : page->findChildren<QLabel*>())
            QVERIFY(!label->movie() || !label->isVisible());
        // Step texts from the processor still reach the runAction label on this page.
        emit window.controller()->processor()->currentActionChanged("Traitement en cours");
        QTRY_VERIFY(page->findChild<QLabel*>("runAction")->text().contains("Traitement en cours"));
    }

    // The window of a run the office software started answers no Escape, on
    // either page: the run goes on. Closing the window still ends it, and then
    // every command of the script has its line in the status file, those not
    // finished with their cause.
    void escapeKeepsTheRunClosingEndsItWithEveryLine_data() {
        // The status file gets a header line ";NNNN|command" for each command, followed by its
        // result line. Here every result is "NNNN|ERROR|stopped: the window was closed".
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<QStringList>("lines");
        const QString stopped = "|ERROR|stopped: the window was closed";
        QTest::newRow("progress page")
            << QByteArray("DOWNLOADMARK WITHDEVICE W0000001 FROMFILE m.txt\r\n"
                          "DOWNLOADMESSAGE WITHDEVICE W0000001 FROMFILE g.txt\r\n"
                          "GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt\r\n")
            << false << QStringList{";0001|DOWNLOADMARK WITHDEVICE W0000001 FROMFILE m.txt",      "0001" + stopped,
                                    ";0002|DOWNLOADMESSAGE WITHDEVICE W0000001 FROMFILE g.txt",   "0002" + stopped,
                                    ";0003|GETDEVICEVERSION WITHDEVICE ALL_DEVICES TOFILE v.txt", "0003" + stopped};
        // The selection row uses a device listing, which opens the selection page instead of the
        // progress page.
        QTest::newRow("selection page") << QByteArray("LISTDEVICE TOFILE d.txt\r\nLISTROUND TOFILE r.txt\r\n") << true
                                        << QStringList{";0001|LISTDEVICE TOFILE d.txt", "0001" + stopped,
                                                       ";0002|LISTROUND TOFILE r.txt", "0002" + stopped};
    }
    void escapeKeepsTheRunClosingEndsItWithEveryLine() {
        QFETCH(QByteArray, script);
        QFETCH(bool, selection);
        QFETCH(QStringList, lines);
        support::ProgramFolderFixture folder(script);
        // The batch starts its first command and then works on until the window closes.
        QSignalSpy* startedSpy = nullptr;
        GraphicController::setProcessorHook([&startedSpy](TessalineProcessor* processor) {
            auto factory = std::make_unique<FakeLogicFactory>();
            // Both handhelds are found: one wired (W0000001) and one remote (PHONE01).
            factory->setFound(
                {handheldRecord("W0000001", Wired, "online"), handheldRecord("PHONE01", Cellular, "online")});
            factory->setBehaviour("batch", [](FakeLogicBase* logic) {
                // The batch Logic only emits emitRunNext with the batch's second command and does
                // nothing more, so the batch never ends by itself.
                logic->emitRunNext(static_cast<ProcessCommandsWithDevice*>(logic->command.get())->commands.at(1));
            });
            processor->setLogicFactory(std::move(factory));
            startedSpy = new QSignalSpy(processor, &TessalineProcessor::currentCommandChanged);
        });
        GraphicWindow window(QString(), QString(), false);
        GraphicController::setProcessorHook(nullptr);
        std::unique_ptr<QSignalSpy> started(startedSpy);
        QSignalSpy closed(&window, &GraphicWindow::close);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TessalineProcessor* p = window.controller()->processor();
        // The test waits until the page under test is up: either the selection page is visible, or
        // the first status line has been written.
        if (selection)
            QTRY_VERIFY(window.selectiveWidget() && window.selectiveWidget()->isVisible());
        else
            QTRY_COMPARE(support::statusLines(folder.file("log.txt")).size(), 1);

        // Escape goes to the focused widget, or to the window when nothing has focus, and then
        // once more to the window itself.
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : &window, Qt::Key_Escape);
        QTest::keyClick(&window, Qt::Key_Escape);
        // Gives any close triggered by Escape time to be processed before checking that the
        // window, the run and the spy are unchanged.
        QTest::qWait(50);
        QVERIFY(window.isVisible());
        QVERIFY(p->isRunning());
        QCOMPARE(closed.count(), 0);

        // Closing ends the run, and the status file then holds a header and a stopped line for
        // every command, including those never started.
        QVERIFY(window.QWidget::close());
        QVERIFY(p->wait(kRunTimeoutMs));
        QCOMPARE(support::statusLines(folder.file("log.txt")), lines);
    }

    // The window closed while a cabled batch works, with the program's own Logics and
    // a simulated handheld: once its database is on its way back, the run waits for
    // the handheld's answer and its commands get READY, the handheld holding their
    // work; before that the handheld keeps its own database and the commands say
    // they were stopped. The rest of the script is stopped either way.
    void closingWhileABatchWorks_data() {
        // The phase is passed as an int and turned back into support::BatchPhase. loadLine is the
        // expected result line of the first command, and rounds are the round codes the handheld
        // holds at the end.
        QTest::addColumn<int>("phase");
        QTest::addColumn<QString>("loadLine");
        QTest::addColumn<QStringList>("rounds");
        const QString stopped = "|ERROR|stopped: the window was closed";
        // Once the database has been sent, the run waits for the handheld: the command gets READY
        // and the handheld holds both rounds. In the two earlier phases the command is stopped and
        // no round is held.
        QTest::newRow("database sent, not yet confirmed")
            << int(support::BatchPhase::Sent) << "0001|READY|No error" << QStringList{"R00001", "R00002"};
        QTest::newRow("during the download") << int(support::BatchPhase::Download) << "0001" + stopped << QStringList();
        QTest::newRow("upload announced, not accepted")
            << int(support::BatchPhase::Announced) << "0001" + stopped << QStringList();
    }
    void closingWhileABatchWorks() {
        QFETCH(int, phase);
        QFETCH(QString, loadLine);
        QFETCH(QStringList, rounds);
        HandheldWorld world;
        // build() returns what it could not set up; an empty string means the simulated world is
        // ready.
        const QString missing = world.build();
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(world.folder.write("script.txt", "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n"
                                                 "LISTDEVICE TOFILE devices.txt\r\n"));
        // The watch records each phase the handheld reaches, and holdAt keeps the handheld in the
        // chosen phase for 1000, so the window can be closed while it is there.
        support::PhaseWatch watch(*world.handheld);
        support::holdAt(*world.handheld, support::BatchPhase(phase), 1000);
        GraphicWindow window(QString(), QString(), false);
        TessalineProcessor* p = window.controller()->processor();
        QSignalSpy finished(p, &TessalineProcessor::finished);
        window.show();
        // Closing happens only once the handheld is known to be in the chosen phase.
        QTRY_VERIFY_WITH_TIMEOUT(watch.reached(support::BatchPhase(phase)), kRunTimeoutMs);

        QVERIFY(window.QWidget::close());
        // The handheld is served by this thread's loop while the run ends.
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, kRunTimeoutMs);
        QVERIFY(p->wait(kRunTimeoutMs));
        // Whatever happened to the first command, the second one, the listing, is always stopped.
        QCOMPARE(support::statusLines(world.folder.file("log.txt")),
                 QStringList({";0001|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr", loadLine,
                              ";0002|LISTDEVICE TOFILE devices.txt", "0002|ERROR|stopped: the window was closed"}));
        QCOMPARE(world.handheld->roundCodes(), rounds);
    }

    // On a 1366 x 768 screen at 1.25 and a 1920 x 1080 screen at 2, the progress
    // window leaves room for a title bar and a panel, with its whole footer below
    // the progress bar.
    void progressPageFitsSmallScreens_data() { addSmallScreenRows(); }
    void progressPageFitsSmallScreens() {
        // The available column comes from addSmallScreenRows. useAvailableSize makes the window
        // lay itself out for that screen area instead of the real one; cleanup() resets it.
        QFETCH(QSize, available);
        ScreenFit::useAvailableSize(available);
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicWindow window(QString(), QString(), false);
        QVERIFY(runEnded(window));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        // 60 pixels leaves room for a title bar and a panel of 30 pixels each.
        QVERIFY2(window.height() + 60 <= available.height(), qPrintable(QString::number(window.height())));
        auto* footer = window.graphicWidget()->findChild<QSvgWidget*>();
        QVERIFY(footer && footer->isVisible());
        const QRect footerPlace(footer->mapTo(&window, QPoint()), footer->size());
        // The footer image must not be squeezed below its preferred height, and its bottom must
        // lie inside the window.
        QVERIFY2(footer->height() >= footer->sizeHint().height(), qPrintable(QString::number(footer->height())));
        QVERIFY2(footerPlace.bottom() < window.height(), qPrintable(QString::number(footerPlace.bottom())));
        auto* bar = window.graphicWidget()->findChild<QProgressBar*>();
        const QRect barPlace(bar->mapTo(&window, QPoint()), bar->size());
        // The progress bar must end above the footer's top edge, so the two never overlap.
        QVERIFY2(barPlace.bottom() < footerPlace.top(), qPrintable(QString::number(barPlace.bottom())));
    }

    // An empty QSize undoes the forced screen size after every case, so a small-screen row cannot
    // affect the next test.
    void cleanup() { ScreenFit::useAvailableSize(QSize()); }

    // On a 1366 x 768 screen at 1.25 and a 1920 x 1080 screen at 2, the window
    // of the selection page leaves room for a title bar and a panel, and its
    // footer and "Continuer" stay in it.
    void selectionPageFitsSmallScreens_data() { addSmallScreenRows(); }
    void selectionPageFitsSmallScreens() {
        QFETCH(QSize, available);
        ScreenFit::useAvailableSize(available);
        support::ProgramFolderFixture folder(QByteArray{});
        GraphicWindow window(QString(), QString(), false);
        QVERIFY(runEnded(window));
        window.show();
        const Record local = handheldRecord("R58M11112222", Wired, "online");
        QList<Record> synchro;
        // Eight remote handhelds fill the table, so the page needs as much height as it can get.
        for (int i = 0; i < 8; ++i)
            synchro << handheldRecord(QString("PHONE%1").arg(i), Cellular, "online");
        emit window.controller()->processor()->selectiveDiscoveryFinished({local}, synchro);
        SynchroSelectiveWidget* page = window.selectiveWidget();
        // Ticks the first row directly, so that "Valider" leads to the states step and then to
        // "Continuer".
        page->findChild<QTableWidget*>("selectionTable")->cellWidget(0, 0)->findChild<QCheckBox*>()->setChecked(true);
        QTest::mouseClick(page->findChild<QPushButton*>("validateButton"), Qt::LeftButton);
        emit window.controller()->processor()->afterSelectiveDiscoveryFinished({local}, synchro);
        auto* next = page->findChild<QPushButton*>("continueButton");
        QTRY_VERIFY(next->isVisible());
        // Pressing "Continuer" leads to the step that shows the run's handhelds and actions, which
        // is the one measured below.
        QTest::mouseClick(next, Qt::LeftButton);
        QCoreApplication::processEvents();

        // A title bar and a panel of 30 pixels each still leave the window whole.
        QVERIFY2(window.height() + 60 <= available.height(), qPrintable(QString::number(window.height())));
        auto* footer = page->findChild<QSvgWidget*>("footer");
        const QRect footerPlace(footer->mapTo(&window, QPoint()), footer->size());
        QVERIFY(footer->isVisible());
        // The footer here is held at exactly its preferred height.
        QCOMPARE(footer->height(), footer->sizeHint().height());
        QVERIFY2(footerPlace.bottom() < window.height(), qPrintable(QString::number(footerPlace.bottom())));
        // What the run does stands whole above the footer.
        auto* action = page->findChild<QLabel*>("runAction");
        const QRect actionPlace(action->mapTo(&window, QPoint()), action->size());
        QVERIFY(action->isVisible());
        QVERIFY2(actionPlace.bottom() < footerPlace.top(), qPrintable(QString::number(actionPlace.bottom())));
        // Checking against heightForWidth ensures wrapped text in runAction is not cut off at its
        // current width.
        QVERIFY2(action->height() >= action->heightForWidth(action->width()),
                 qPrintable(QString::number(action->height())));
    }
};

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included right after this
// line.
TS_TEST(GraphicControllerTest)
#include "tst_graphic_controller.moc"
