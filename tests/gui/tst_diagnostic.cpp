/*
 * Tests the diagnostic's chain of checks and its window against fakes. A FakeUsbProbe answers for
 * the USB side, FakeAdbControl places a debug bridge in the program folder and scripts its
 * listing, and a processor hook gives each search a FakeLogicFactory. DiagnosticController emits
 * actionChanged with a check index and a pass flag for each check it runs, then one help signal
 * with a title, a text and a success flag. results() turns the actionChanged calls into a string
 * of 0 and 1. DiagWindowTest drives the same chain from DiagWidget's field and button, with
 * MessageBoxCloser answering each warning box.
 */
#include "MessageBoxCloser.h"
#include "TessalineProcessor.h"
#include "adb/FakeAdbControl.h"
#include "DiagWidget.h"
#include "DiagWindow.h"
#include "DiagnosticController.h"
#include "ProcessorTestSupport.h"
#include "RefusedBridge.h"
#include "TextCopy.h"

#include <UsbProbe.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "TestRegistry.h"

namespace {

// Upper bound, in milliseconds, both for a run's help signal and for its workers to reach zero.
constexpr int kRunTimeoutMs = 20000;

// The USB side of the checks: one handheld, plugged in or not, with the debug
// interface in the given state. Records the serials it was asked about.
class FakeUsbProbe : public UsbProbe {
public:
    // The list is shared so the test can still read the serials it recorded after the controller,
    // which owns the probe, has been destroyed.
    FakeUsbProbe(QString serial, InterfaceState state, std::shared_ptr<QStringList> asked)
        : m_serial(std::move(serial)), m_state(state), m_asked(std::move(asked)) {}

    // Every query is recorded first, even one that finds nothing. An empty configured serial
    // stands for an unplugged handheld. The match ignores case, so "sim0001" finds a probe set up
    // with "SIM0001".
    std::optional<UsbDevice> findDevice(const QString& serial) const override {
        m_asked->append(serial);
        if (m_serial.isEmpty() || serial.compare(m_serial, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return UsbDevice{"1-1", "18D1", "4EE7"};
    }
    InterfaceState debugInterfaceState(const UsbDevice& device) const override {
        // Only the device that findDevice returns gets the configured state; any other device gets
        // NoInterface.
        return device.name == "1-1" ? m_state : NoInterface;
    }

private:
    QString m_serial;
    InterfaceState m_state;
    std::shared_ptr<QStringList> m_asked;
};

// Each call must carry the index of the next check in turn, so a skipped or repeated index gives
// "out of order". For example, (0,true), (1,true), (2,false) gives "110".
QString results(const QSignalSpy& actions) {
    QString text;
    for (const QList<QVariant>& action : actions) {
        if (action.at(0).toInt() != text.size())
            return "out of order";
        text += action.at(1).toBool() ? '1' : '0';
    }
    return text;
}

} // namespace

class DiagnosticControllerTest : public QObject {
    Q_OBJECT

private slots:
    // The expected strings show that the checks run in order and stop at the first failure: "1110"
    // is three passes, then a failing fourth check. Both a malformed serial and an absent handheld
    // fail the first check, and only a full pass reaches five characters.
    void checks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("usb");     // absent, none, locked, ok
        QTest::addColumn<QString>("tool");    // missing, ok, hang
        QTest::addColumn<QString>("listing"); // the bridge's state word for SIM0001, empty when not listed
        QTest::addColumn<bool>("discovered");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("fragment");

        const QString ok = "ok";
        QTest::newRow("serial with a blank") << "SIM 0001" << ok << ok << "device" << true << "0"
                                             << "Numéro de série invalide"
                                             << "des lettres, des chiffres";
        QTest::newRow("serial with a semicolon") << "SIM0001;ls" << ok << ok << "device" << true << "0"
                                                 << "Numéro de série invalide"
                                                 << "des lettres, des chiffres";
        QTest::newRow("device absent") << "SIM0001"
                                       << "absent" << ok << "device" << true << "0"
                                       << "Appareil non connecté"
                                       << "n'a pas pu être trouvé";
        QTest::newRow("no debug interface") << "SIM0001"
                                            << "none" << ok << "device" << true << "10"
                                            << "Problème driver ADB"
                                            << "Débogage USB";
        QTest::newRow("debug interface not usable") << "SIM0001"
                                                    << "locked" << ok << "device" << true << "10"
                                                    << "Problème driver ADB"
                                                    << "android-sdk-platform-tools-common";
        QTest::newRow("tool missing") << "SIM0001" << ok << "missing"
                                      << "device" << true << "110"
                                      << "Outil ADB manquant"
                                      << "platform-tools";
        QTest::newRow("unauthorized") << "SIM0001" << ok << ok << "unauthorized" << true << "1110"
                                      << "Autorisations manquantes"
                                      << "Autoriser le débogage USB";
        // The bridge's state word can be a whole sentence. This one is treated like "unauthorized"
        // and fails the fourth check.
        QTest::newRow("no permissions") << "SIM0001" << ok << ok
                                        << "no permissions (user in plugdev group; are your udev rules set up?); see "
                                           "[http://developer.android.com/tools/device.html]"
                                        << true << "1110"
                                        << "Autorisations manquantes"
                                        << "Autoriser le débogage USB";
        QTest::newRow("offline") << "SIM0001" << ok << ok << "offline" << true << "1110"
                                 << "Autorisations manquantes"
                                 << "Options pour les développeurs";
        // With an empty word the listing names OTHER01 instead, so SIM0001 is missing from it and
        // the fourth check fails as for a refused permission.
        QTest::newRow("serial not listed") << "SIM0001" << ok << ok << "" << true << "1110"
                                           << "Autorisations manquantes"
                                           << "Options pour les développeurs";
        // A bridge that never answers "devices" fails the same fourth check once the shortened
        // command timeout set below runs out.
        QTest::newRow("hanging tool") << "SIM0001" << ok << "hang"
                                      << "device" << true << "1110"
                                      << "Autorisations manquantes"
                                      << "Options pour les développeurs";
        // The search lists only OTHER01, so the first four checks pass and the fifth fails.
        QTest::newRow("not found by the discovery") << "SIM0001" << ok << ok << "device" << false << "11110"
                                                    << "Problème communication"
                                                    << "Sorbenne";
        QTest::newRow("all pass") << "SIM0001" << ok << ok << "device" << true << "11111"
                                  << "Aucun problème détecté"
                                  << "Votre appareil est opérationnel";
        // Lower-case input passes every check, because both the probe and the listing match
        // serials without regard to case.
        QTest::newRow("typed in lower case") << "sim0001" << ok << ok << "device" << true << "11111"
                                             << "Aucun problème détecté"
                                             << "Votre appareil est opérationnel";
    }

    void checks() {
        QFETCH(QString, typed);
        QFETCH(QString, usb);
        QFETCH(QString, tool);
        QFETCH(QString, listing);
        QFETCH(bool, discovered);
        QFETCH(QString, expected);
        QFETCH(QString, title);
        QFETCH(QString, fragment);

        support::ProgramFolderFixture folder;
        FakeAdbControl adb(folder.path());
        // Without install the program folder holds no bridge, which fails the third check with
        // "Outil ADB manquant".
        if (tool != "missing")
            QVERIFY(adb.install());
        // The listing holds a single line: SIM0001 with the row's word, or, when the word is
        // empty, another handheld in the "device" state.
        adb.setDevices({{listing.isEmpty() ? "OTHER01" : "SIM0001", listing.isEmpty() ? "device" : listing}});
        if (tool == "hang")
            adb.addHangingRule("devices");

        auto asked = std::make_shared<QStringList>();
        // Both "absent" and "ok" map to InterfaceUsable; an absent handheld comes from the probe's
        // empty serial instead.
        const UsbProbe::InterfaceState state = usb == "none"     ? UsbProbe::NoInterface
                                               : usb == "locked" ? UsbProbe::InterfaceNotUsable
                                                                 : UsbProbe::InterfaceUsable;
        auto closes = std::make_shared<QAtomicInt>(0);
        {
            DiagnosticController controller;
            controller.setUsbProbe(std::make_unique<FakeUsbProbe>(usb == "absent" ? "" : "SIM0001", state, asked));
            // The 300 ms timeout lets a hanging "devices" call fail quickly; every other row gets
            // 10000 ms.
            controller.setCommandTimeout(tool == "hang" ? 300 : 10000);
            // The hook gives the controller's processor a fake factory. That factory lists SIM0001
            // only when the row says it is discovered, and answers "close" by counting it and
            // reporting the logic finished.
            controller.setProcessorHook([discovered, closes](TessalineProcessor* processor) {
                auto factory = std::make_unique<FakeLogicFactory>();
                factory->setFound(discovered ? QList<Record>{support::wired("SIM0001"), support::wired("OTHER01")}
                                             : QList<Record>{support::wired("OTHER01")});
                factory->setBehaviour("close", [closes](FakeLogicBase* logic) {
                    closes->ref();
                    logic->emitFinished();
                });
                processor->setLogicFactory(std::move(factory));
            });
            QSignalSpy actions(&controller, &DiagnosticController::actionChanged);
            QSignalSpy help(&controller, &DiagnosticController::help);

            controller.executeProcess(typed);
            // help may already have been emitted during executeProcess, as it is for early
            // failures, so the test waits only when it has not come yet.
            if (help.isEmpty())
                QVERIFY(help.wait(kRunTimeoutMs));

            QCOMPARE(results(actions), expected);
            // The controller keeps one state per check it ran, so the count equals the result
            // string's length.
            QCOMPARE(controller.getSizeOfStatesActions(), expected.size());
            QCOMPARE(help.size(), 1);
            QCOMPARE(help.at(0).at(0).toString(), title);
            QVERIFY2(help.at(0).at(1).toString().contains(fragment), qPrintable(help.at(0).at(1).toString()));
            // The third help argument is true only when all five checks passed.
            QCOMPARE(help.at(0).at(2).toBool(), expected == "11111");
            // Workers can outlive the help signal, so the test waits for them before the block
            // destroys the controller.
            QTRY_COMPARE_WITH_TIMEOUT(controller.runningWorkers(), 0, kRunTimeoutMs);
        }
        // A refused serial never reaches the system or the debug bridge.
        const bool valid = DiagnosticController::isValidSerial(typed);
        // The probe is asked only for a valid serial, so a refused one leaves the list empty.
        QCOMPARE(asked->isEmpty(), !valid);
        // A run that reached the fourth check called the bridge with "devices". An installed
        // bridge must receive no call at all from runs that stopped earlier.
        if (expected.size() >= 4)
            QVERIFY(adb.calls().contains(QStringList{"devices"}));
        else if (tool != "missing")
            QVERIFY(adb.calls().isEmpty());
        // The end of communication happens exactly once, and only when the whole chain passed.
        QCOMPARE(int(*closes), expected == "11111" ? 1 : 0);
        // The search and the end of communication are two actions of one session: one log.
        if (expected == "11111")
            QCOMPARE(support::readBytes(folder.file("logs/tessaline.log")).count("STARTED AT"), 2);
    }

    // The rows show the results: 0 for a "device" line, 1 for a refused permission, and 2 when no
    // line names the serial exactly. Serials are compared without case, and lines need a tab. A
    // later line overrides an earlier one, but an unknown word is ignored. Notices and CR LF
    // endings are tolerated.
    void permissionStateFromListing_data() {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<int>("state");
        QTest::newRow("device, CR LF") << "List of devices attached\r\nSIM0001\tdevice\r\n\r\n" << 0;
        QTest::newRow("longer serial only") << "List of devices attached\nSIM00012\tdevice\n" << 2;
        QTest::newRow("other case") << "List of devices attached\nsim0001\tdevice\n" << 0;
        QTest::newRow("last line decides") << "SIM0001\tdevice\nSIM0001\tunauthorized\n" << 1;
        QTest::newRow("unknown word keeps the earlier") << "SIM0001\tunauthorized\nSIM0001\trecovery\n" << 1;
        QTest::newRow("no tab") << "SIM0001 device\n" << 2;
        QTest::newRow("daemon notices") << "* daemon not running; starting now at tcp:5037\n* daemon started "
                                           "successfully\nList of devices attached\nSIM0001\tdevice\n"
                                        << 0;
    }

    void permissionStateFromListing() {
        QFETCH(QString, listing);
        QFETCH(int, state);
        QCOMPARE(DiagnosticController::permissionState(listing, "SIM0001"), state);
    }

    // The bridge is the program folder's, whatever folder the program was started from.
    void bridgeOfTheProgramFolder() {
        support::ProgramFolderFixture folder;
        QTemporaryDir startedFrom;
        FakeAdbControl elsewhere(startedFrom.path());
        QVERIFY(elsewhere.install());
        // A working bridge now sits in the current directory, yet the result "110" shows the third
        // check still fails, because the program folder holds none.
        QDir::setCurrent(startedFrom.path());
        DiagnosticController controller;
        auto asked = std::make_shared<QStringList>();
        controller.setUsbProbe(std::make_unique<FakeUsbProbe>("SIM0001", UsbProbe::InterfaceUsable, asked));
        QSignalSpy actions(&controller, &DiagnosticController::actionChanged);
        controller.executeProcess("SIM0001");
        QCOMPARE(results(actions), QString("110"));
    }

    // A run started while the previous one is still searching drops that search's result.
    void earlierRunIsDropped() {
        support::ProgramFolderFixture folder;
        FakeAdbControl adb(folder.path());
        QVERIFY(adb.install());
        auto asked = std::make_shared<QStringList>();
        DiagnosticController controller;
        controller.setProcessorHook([](TessalineProcessor* processor) {
            auto factory = std::make_unique<FakeLogicFactory>();
            factory->setFound({support::wired("SIM0001")});
            processor->setLogicFactory(std::move(factory));
        });
        controller.setUsbProbe(std::make_unique<FakeUsbProbe>("SIM0001", UsbProbe::InterfaceUsable, asked));
        QSignalSpy actions(&controller, &DiagnosticController::actionChanged);
        QSignalSpy help(&controller, &DiagnosticController::help);
        // executeProcess returns with four checks done and the search for the fifth still pending.
        controller.executeProcess("SIM0001");
        QCOMPARE(results(actions), QString("1111"));
        // The search's result can only arrive once the event loop runs again.
        actions.clear();
        help.clear();
        // The second run's probe finds no handheld, so it stops at the first check. The single "0"
        // and the single help box after the wait show the first run's search result was dropped.
        controller.setUsbProbe(std::make_unique<FakeUsbProbe>("", UsbProbe::InterfaceUsable, asked));
        controller.executeProcess("SIM0001");
        QTRY_COMPARE_WITH_TIMEOUT(controller.runningWorkers(), 0, kRunTimeoutMs);
        QTest::qWait(50);
        QCOMPARE(results(actions), QString("0"));
        QCOMPARE(controller.getSizeOfStatesActions(), 1);
        QCOMPARE(help.size(), 1);
        QCOMPARE(help.at(0).at(0).toString(), QString::fromUtf8("Appareil non connecté"));
    }
};

class DiagWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Any non-empty text enables the button, a lone blank included; the serial's form is judged
    // later, by the first check.
    void buttonFollowsTheField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("one blank") << " " << true;
        QTest::newRow("serial") << "SIM0001" << true;
    }

    void buttonFollowsTheField() {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        DiagWindow window;
        DiagWidget* page = window.widget();
        QVERIFY(!page->diagnosticButton()->isEnabled());
        page->serialEdit()->setText(text);
        QCOMPARE(page->diagnosticButton()->isEnabled(), enabled);
        page->serialEdit()->clear();
        QVERIFY(!page->diagnosticButton()->isEnabled());
    }

    void windowAsBuilt() {
        DiagWindow window;
        QCOMPARE(window.windowTitle(), QString("Tessaline - Diagnostic"));
        QCOMPARE(window.size(), QSize(270, 450));
        QStringList names;
        // Before any run, each of the five rows has a gray name and no result icon, and the names
        // are the controller's testNames in order.
        for (int row = 0; row < 5; ++row) {
            names << window.widget()->nameLabel(row)->text();
            QCOMPARE(window.widget()->nameLabel(row)->styleSheet(), QString("QLabel{color:gray;}"));
            QVERIFY(!window.widget()->resultIcon(row));
        }
        QCOMPARE(names, window.controller()->testNames());
    }

    // Return in the serial's field starts the diagnostic, as "Diagnostiquer"
    // does; Escape closes the window.
    void keyboardAlone() {
        support::ProgramFolderFixture folder;
        DiagWindow window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto asked = std::make_shared<QStringList>();
        window.controller()->setUsbProbe(std::make_unique<FakeUsbProbe>("SIM0001", UsbProbe::InterfaceUsable, asked));
        DiagWidget* page = window.widget();
        QSignalSpy launched(page, &DiagWidget::launchDiagnostic);
        MessageBoxCloser closer;
        page->serialEdit()->setFocus();
        // Nothing typed: the button is disabled, and so is Return.
        QTest::keyClick(page->serialEdit(), Qt::Key_Return);
        QCOMPARE(launched.size(), 0);
        QTest::keyClicks(page->serialEdit(), "sim0001");
        QTest::keyClick(page->serialEdit(), Qt::Key_Return);
        QCOMPARE(launched.size(), 1);
        QCOMPARE(launched.at(0).at(0).toString(), QString("sim0001"));
        QTest::keyClick(page->serialEdit(), Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    // A debug bridge the start check refuses fails "Outil ADB" with the check's own
    // words, and the bridge is not started for the handheld's permissions; one it
    // lets start goes on to them. A link the account cannot follow is the check's
    // to refuse, never a bridge missing.
    void bridgeRefusedByTheStartCheck_data() { refused_bridge::addRows(); }
    void bridgeRefusedByTheStartCheck() {
        QFETCH(QString, bridge);
        QFETCH(QString, named);
        QFETCH(QString, mend);
        const QString unavailable = refused_bridge::unavailable(bridge);
        // A row the platform cannot set up is skipped, with the helper's reason.
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        support::ProgramFolderFixture folder;
        QTemporaryDir elsewhere;
        FakeAdbControl adb(folder.path());
        QString refusal;
        QVERIFY(refused_bridge::place(adb, folder.path(), bridge, &refusal, elsewhere.path()));
        adb.setDevices({{"SIM0001", "unauthorized"}});

        DiagWindow window;
        window.show();
        auto asked = std::make_shared<QStringList>();
        window.controller()->setUsbProbe(std::make_unique<FakeUsbProbe>("SIM0001", UsbProbe::InterfaceUsable, asked));
        DiagWidget* page = window.widget();
        MessageBoxCloser closer;
        // What a person copies of the box, whatever the style: all of it, and the mend's command alone.
        std::unique_ptr<text_copy::StyleThatSelectsNothing> style;
        if (text_copy::StyleThatSelectsNothing::unavailable().isEmpty())
            style = std::make_unique<text_copy::StyleThatSelectsNothing>();
        QString whole;
        QString command;
        closer.setOnEachBox([&](QMessageBox& box) {
            whole = text_copy::copied(box);
            command = text_copy::copied(box, refused_bridge::commandIn(refusal));
        });
        QTest::keyClicks(page->serialEdit(), "SIM0001");
        {
            const auto account = refused_bridge::lookAs(bridge);
            QTest::mouseClick(page->diagnosticButton(), Qt::LeftButton);
        }

        QCOMPARE(page->resultIcon(0)->objectName(), QString("good"));
        QCOMPARE(page->resultIcon(1)->objectName(), QString("good"));
        // An empty named means the start check lets the bridge run, so the run goes on to the
        // "unauthorized" listing and fails the fourth check.
        if (named.isEmpty()) {
            QCOMPARE(page->resultIcon(2)->objectName(), QString("good"));
            QCOMPARE(page->resultIcon(3)->objectName(), QString("bad"));
            QCOMPARE(closer.texts(), QStringList{"Autorisations manquantes"});
            return;
        }
        QCOMPARE(page->resultIcon(2)->objectName(), QString("bad"));
        QVERIFY(!page->resultIcon(3));
        QCOMPARE(closer.boxes().size(), 1);
        refused_bridge::checkBox(closer.boxes().at(0), refusal, folder.path() + named, folder.path(), mend);
        if (style)
            QCOMPARE(whole, closer.boxes().at(0).informative);
        if (style && !mend.isEmpty())
            QCOMPARE(command, refused_bridge::commandIn(refusal));
        QVERIFY(!closer.boxes().at(0).informative.contains(QString::fromUtf8("Options pour les développeurs")));
        // The refused bridge was never run: it recorded no call.
        QVERIFY(adb.calls().isEmpty());
    }

    // A run from the window: the icons of an earlier run go, the first failure
    // shows one warning box, and the rows after it stay without a result.
    void runFromTheWindow() {
        support::ProgramFolderFixture folder;
        DiagWindow window;
        window.show();
        auto asked = std::make_shared<QStringList>();
        window.controller()->setUsbProbe(std::make_unique<FakeUsbProbe>("SIM0001", UsbProbe::InterfaceUsable, asked));
        DiagWidget* page = window.widget();
        QSignalSpy launched(page, &DiagWidget::launchDiagnostic);
        MessageBoxCloser closer;

        QTest::keyClicks(page->serialEdit(), "sim0001");
        QTest::mouseClick(page->diagnosticButton(), Qt::LeftButton);
        QCOMPARE(launched.size(), 1);
        QCOMPARE(launched.at(0).at(0).toString(), QString("sim0001"));
        // No debug bridge in the program folder: the third check fails.
        QCOMPARE(page->resultIcon(0)->objectName(), QString("good"));
        QCOMPARE(page->resultIcon(1)->objectName(), QString("good"));
        QCOMPARE(page->resultIcon(2)->objectName(), QString("bad"));
        QVERIFY(!page->resultIcon(3));
        // The failed row's name turns black, while the rows after it keep the gray of an unrun
        // check.
        QCOMPARE(page->nameLabel(2)->styleSheet(), QString("QLabel{color:black}"));
        QCOMPARE(page->nameLabel(3)->styleSheet(), QString("QLabel{color:gray;}"));
        QCOMPARE(closer.texts(), QStringList{"Outil ADB manquant"});
        QCOMPARE(closer.boxes().at(0).icon, QMessageBox::Warning);

        closer.clear();
        // A probe with no handheld makes the second run fail its first check, which clears the
        // earlier icons from rows 1 to 4.
        window.controller()->setUsbProbe(std::make_unique<FakeUsbProbe>("", UsbProbe::InterfaceUsable, asked));
        QTest::mouseClick(page->diagnosticButton(), Qt::LeftButton);
        QCOMPARE(page->resultIcon(0)->objectName(), QString("bad"));
        for (int row = 1; row < 5; ++row) {
            QVERIFY(!page->resultIcon(row));
            QCOMPARE(page->nameLabel(row)->styleSheet(), QString("QLabel{color:gray;}"));
        }
        QCOMPARE(closer.texts(), QStringList{QString::fromUtf8("Appareil non connecté")});
    }
};

TS_TEST(DiagnosticControllerTest)
TS_TEST(DiagWindowTest)
#include "tst_diagnostic.moc"
