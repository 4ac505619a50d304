#pragma once

// What the held-key tests of every window share: the rows of keys, a hold of a
// key until the program has had its release, the boxes seen meanwhile, and a
// deliberate press (the key tapped).

#include "HeldKeys.h"
#include "XSession.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace held_keys {

using support::XKey;

// Long enough for the server's repeats to come in numbers.
constexpr int kHoldMs = 2000;
// A hold's steps, the window's way there included.
constexpr int kStepsMs = 30000;

struct KeyRow {
    const char* name;
    XKey key;
    int holds;
};

// The rows of a test: the key held, and how many holds.
inline void addKeyRows(std::initializer_list<KeyRow> rows) {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("holds");
    for (const KeyRow& row : rows)
        QTest::newRow(row.name) << int(row.key) << row.holds;
}

// The rows of a cancelled press: Space, then Escape or Tab.
inline void addCancelRows() {
    QTest::addColumn<int>("cancel");
    QTest::newRow("Space then Escape") << int(XKey::Escape);
    QTest::newRow("Space then Tab") << int(XKey::Tab);
}

inline support::XSession& session() {
    return *support::XSession::current();
}

// The message boxes that come to the front while it looks: each counted once,
// and the one in front when the key was let go.
class BoxWatch {
public:
    // Looks once; answers whether a box is in front.
    bool look() {
        QMessageBox* box = support::boxInFront();
        if (box && box != m_last)
            ++m_seen;
        m_last = box;
        return box != nullptr;
    }
    int seen() const { return m_seen; }
    void closeAll() {
        while (QMessageBox* box = support::boxInFront()) {
            box->accept();
            QCoreApplication::processEvents();
        }
        m_last = nullptr;
    }

private:
    int m_seen = 0;
    QPointer<QMessageBox> m_last;
};

// A tap of the key: down and up again, as a person presses it on purpose.
inline void tap(XKey key) {
    session().press(key);
    session().release(key);
}

// The key goes down once `where` (asked when the step comes) has the focus in
// the active window, and comes up after the hold's time, once `until` holds
// when given. The step that waits for the release is the caller's.
inline support::Steps& holdWhenFocused(support::Steps& steps, const QString& name, std::function<QWidget*()> where,
                                       support::KeyHold& hold, std::function<bool()> until = {}) {
    return steps.then(
        name + QStringLiteral(" focused"), [where] { return support::focusedAndActive(where()); },
        [&hold, until] { hold.start(kHoldMs, until); });
}

// The key is held on `where` until it is let go, nothing else done meanwhile.
inline support::Steps& holdUntilLetGo(support::Steps& steps, const QString& name, std::function<QWidget*()> where,
                                      support::KeyHold& hold) {
    return holdWhenFocused(steps, name, std::move(where), hold)
        .then(
            QStringLiteral("the key let go"), [&hold] { return hold.over(); }, [] {});
}

// The key goes down on `where` and makes a box open: the box must still be
// there when the key is let go (`openWhenLetGo`), and a deliberate Return then
// closes it.
inline void boxOutlivesTheHold(support::Steps& steps, const QString& name, std::function<QWidget*()> where,
                               support::KeyHold& hold, BoxWatch& boxes, bool& openWhenLetGo) {
    holdWhenFocused(steps, name, std::move(where), hold, [&boxes] { return boxes.look(); })
        .then(
            QStringLiteral("the key let go"),
            [&boxes, &hold] {
                boxes.look();
                return hold.over();
            },
            [&boxes, &openWhenLetGo] {
                openWhenLetGo = boxes.look();
                tap(XKey::Return);
            })
        .then(
            QStringLiteral("the box closed by a deliberate Return"),
            [&boxes] {
                boxes.look();
                return !support::boxInFront();
            },
            [] {});
}

// The key goes down first, and `open` shows a window a moment later, while it
// is held (the key that started the program, or the updater).
inline void holdThenOpen(support::Steps& steps, support::KeyHold& hold, std::function<void()> open) {
    steps.then(QStringLiteral("the key down"), [&hold] { hold.start(kHoldMs); })
        .then(
            QStringLiteral("the key held a moment"), [&hold] { return hold.elapsedMs() > 200; }, std::move(open))
        .then(
            QStringLiteral("the key let go"), [&hold] { return hold.over(); }, [] {});
}

// Space down on a button, then Escape or Tab, then Space up: the press is
// cancelled, every processor busy meanwhile. A button that acts on the press
// itself is gone or disabled at once; a box it opened is closed at the end, and
// counted.
inline void cancelledPress(support::Steps& steps, QPushButton* button, XKey cancel, BoxWatch& boxes) {
    auto busy = std::make_shared<std::unique_ptr<support::BusyProcessors>>();
    auto space = std::make_shared<support::ServerKeyEvents>(session().keycode(XKey::Space));
    steps
        .then(
            QStringLiteral("the button focused"), [button] { return support::focusedAndActive(button); },
            [busy] {
                *busy = std::make_unique<support::BusyProcessors>();
                session().press(XKey::Space);
            })
        .then(
            QStringLiteral("the button down"),
            [button, &boxes] {
                boxes.look();
                return button->isDown() || !button->isVisible() || !button->isEnabled();
            },
            [cancel] { tap(cancel); })
        .then(
            QStringLiteral("the press cancelled"),
            [button, &boxes] {
                boxes.look();
                return !button->isDown();
            },
            [space] {
                space->letGo();
                session().release(XKey::Space);
            })
        .then(
            QStringLiteral("Space let go"),
            [space, &boxes] {
                boxes.look();
                return space->released();
            },
            [busy, &boxes] {
                busy->reset();
                boxes.look();
                boxes.closeAll();
            });
}

} // namespace held_keys

// Runs the steps to their end, inside any modal loop they open.
#define RUN_STEPS(steps)                                                                                               \
    do {                                                                                                               \
        (steps).run(held_keys::kStepsMs);                                                                              \
        QTRY_VERIFY_WITH_TIMEOUT((steps).finished(), held_keys::kStepsMs + 5000);                                      \
        QVERIFY2((steps).failure().isEmpty(), qPrintable((steps).failure()));                                          \
    } while (false)

// The server repeated the held key, as it does for a person's finger.
#define VERIFY_REPEATED(hold)                                                                                          \
    QVERIFY2((hold).presses() >= (hold).expectedPressesAtLeast(),                                                      \
             qPrintable(QStringLiteral("the server sent %1 presses of the held key, fewer than %2")                    \
                            .arg((hold).presses())                                                                     \
                            .arg((hold).expectedPressesAtLeast())))
