// The updater's window on a real X server, the keys held through the server's
// XTEST extension so that the server's own repeats make the stream of events,
// with every processor busy meanwhile. The window opens with the focus on
// "Fermer", often while the key that started the update (the about window's
// button) is still held: that key closes nothing, a deliberate one does.

#include "HeldKeyRows.h"
#include "HeldKeys.h"
#include "ProgressDisplay.h"
#include "XSession.h"

#include <QPushButton>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

using support::KeyHold;
using support::Steps;
using support::XKey;

class HeldKeysUpdaterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { X_SESSION_REQUIRED(); }

    // The window opens while the key is held; its repeats do not close it.
    void closeWhenTheWindowOpensWithTheKeyHeld_data() {
        held_keys::addKeyRows(
            {{"Return", XKey::Return, 5}, {"Enter", XKey::KeypadEnter, 5}, {"Space", XKey::Space, 5}});
    }
    void closeWhenTheWindowOpensWithTheKeyHeld() {
        QFETCH(int, key);
        QFETCH(int, holds);
        for (int hold = 1; hold <= holds; ++hold) {
            std::unique_ptr<ProgressDisplay> window;
            KeyHold keyHold(held_keys::session(), XKey(key));
            Steps steps;
            held_keys::holdThenOpen(steps, keyHold, [&] {
                window = std::make_unique<ProgressDisplay>();
                window->show();
                window->activateWindow();
            });
            RUN_STEPS(steps);
            QVERIFY2(window->isVisible(), qPrintable(QStringLiteral("hold %1 closed the window").arg(hold)));
            VERIFY_REPEATED(keyHold);
            QVERIFY(window->isActiveWindow());
            QCOMPARE(QApplication::focusWidget(), window->closeButton());
            // A deliberate Return closes it.
            held_keys::tap(XKey::Return);
            QTRY_VERIFY(!window->isVisible());
        }
    }

    // Space down on "Fermer", then Escape, then Space up: the window stays.
    void cancelledPressKeepsTheWindow() {
        ProgressDisplay window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QPushButton* button = window.closeButton();
        for (int press = 1; press <= 5; ++press) {
            held_keys::BoxWatch boxes;
            Steps steps;
            held_keys::cancelledPress(steps, button, XKey::Escape, boxes);
            RUN_STEPS(steps);
            QVERIFY2(window.isVisible(), qPrintable(QStringLiteral("press %1 closed the window").arg(press)));
        }
    }
};

TS_TEST(HeldKeysUpdaterTest)
#include "tst_held_keys.moc"
