#pragma once

// Keys held on the real X server (XSession.h) while every processor of the
// machine is kept busy, and the steps of a test run from a timer, so that they go
// on inside whatever modal loop a key opens (a file dialog, a message box).

#include "XSession.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace support {

// Every processor spinning while it lives: a busy computer is where the toolkit
// loses track of a held key's repeats.
class BusyProcessors {
public:
    BusyProcessors() {
        const unsigned count = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile unsigned long long turns = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    turns = turns + 1;
            });
    }
    ~BusyProcessors() {
        m_stop = true;
        for (std::thread& thread : m_threads)
            thread.join();
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// What the X server sent the program of one key, counted as it arrives, before
// the toolkit or the program makes anything of it.
class ServerKeyEvents : public QAbstractNativeEventFilter {
public:
    explicit ServerKeyEvents(quint32 keycode) : m_keycode(keycode) {
        m_sinceLast.start();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~ServerKeyEvents() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    ServerKeyEvents(const ServerKeyEvents&) = delete;
    ServerKeyEvents& operator=(const ServerKeyEvents&) = delete;

    int presses() const { return m_presses; }
    // The test let the key go.
    void letGo() {
        m_letGo = true;
        m_sinceLetGo.start();
    }
    // The program has had the key's release, and nothing of the key since; or,
    // when no window of the program had the focus to receive it, a second has passed.
    bool released() const {
        return m_letGo && m_sinceLast.elapsed() > 150 && (m_releasedAfterLetGo || m_sinceLetGo.elapsed() > 1000);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, long*) override {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const int kind = event->response_type & 0x7f;
        if (kind == XCB_KEY_PRESS && reinterpret_cast<const xcb_key_press_event_t*>(event)->detail == m_keycode) {
            ++m_presses;
            m_sinceLast.restart();
        } else if (kind == XCB_KEY_RELEASE &&
                   reinterpret_cast<const xcb_key_release_event_t*>(event)->detail == m_keycode) {
            m_releasedAfterLetGo = m_letGo;
            m_sinceLast.restart();
        }
        return false;
    }

private:
    quint32 m_keycode;
    int m_presses = 0;
    bool m_letGo = false;
    bool m_releasedAfterLetGo = false;
    QElapsedTimer m_sinceLast;
    QElapsedTimer m_sinceLetGo;
};

// One key held down for a while, every processor busy meanwhile. The key comes
// up from a timer, so that a modal box the key opened cannot hold the release up.
class KeyHold {
public:
    KeyHold(XSession& session, XKey key) : m_session(session), m_key(key), m_events(session.keycode(key)) {
        m_poll.setInterval(10);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            const qint64 elapsed = m_clock.elapsed();
            if (elapsed < m_ms)
                return;
            // A loaded machine delays the server's repeats rather than losing them: the
            // key stays down until enough have come, so that the count proves repetition
            // whatever else the machine is doing.
            const bool waiting = (m_until && !m_until()) || m_events.presses() < expectedPressesAtLeast();
            if (waiting && elapsed < m_ms + kLongestWaitMs)
                return;
            m_poll.stop();
            m_events.letGo();
            m_session.release(m_key);
            m_down = false;
            m_busy.reset();
        });
    }
    ~KeyHold() {
        if (m_down)
            m_session.release(m_key);
    }
    KeyHold(const KeyHold&) = delete;
    KeyHold& operator=(const KeyHold&) = delete;

    // The key goes down, and comes up once `ms` have passed, `until` holds (what
    // the hold is for has come, a box the key opened) and the program has had
    // expectedPressesAtLeast() presses of it; or 10 s later.
    void start(int ms, std::function<bool()> until = {}) {
        m_ms = ms;
        m_until = std::move(until);
        m_busy = std::make_unique<BusyProcessors>();
        m_down = m_session.press(m_key);
        m_clock.start();
        m_poll.start();
    }
    qint64 elapsedMs() const { return m_clock.isValid() ? m_clock.elapsed() : 0; }
    // The program has had the key's release.
    bool over() const { return m_events.released(); }
    // The server's presses of the key that reached the program: the first and its repeats.
    int presses() const { return m_events.presses(); }
    // Half the presses a hold of this length brings at the server's repeat rate:
    // enough to tell repetition from a tap, few enough for a busy server.
    int expectedPressesAtLeast() const {
        const int repeats = (m_ms - m_session.repeatDelayMs()) / std::max(1, m_session.repeatIntervalMs());
        return std::max(2, repeats / 2);
    }

private:
    static constexpr int kLongestWaitMs = 10000;

    XSession& m_session;
    XKey m_key;
    ServerKeyEvents m_events;
    std::unique_ptr<BusyProcessors> m_busy;
    std::function<bool()> m_until;
    QElapsedTimer m_clock;
    QTimer m_poll;
    bool m_down = false;
    int m_ms = 0;
};

// Steps run one after another from a timer, each once its condition holds, so
// that they go on inside any modal loop a key opened. A step whose condition does
// not come within the time given ends the run with its name.
class Steps : public QObject {
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    Steps& then(const QString& name, Condition when, Action act) {
        m_steps.push_back({name, std::move(when), std::move(act)});
        return *this;
    }
    Steps& then(const QString& name, Action act) {
        return then(
            name, [] { return true; }, std::move(act));
    }

    void run(int timeoutMs) {
        m_timeoutMs = timeoutMs;
        m_clock.start();
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }
    bool finished() const { return m_next >= m_steps.size() || !m_failure.isEmpty(); }
    QString failure() const { return m_failure; }

private:
    struct Step {
        QString name;
        Condition when;
        Action act;
    };

    void tick() {
        while (m_next < m_steps.size() && m_failure.isEmpty()) {
            if (m_clock.elapsed() > m_timeoutMs) {
                m_failure = QStringLiteral("timed out waiting for: ") + m_steps[m_next].name;
                // Whatever modal loop the steps were in ends, so that the test can tell.
                while (QWidget* modal = QApplication::activeModalWidget()) {
                    modal->close();
                    if (QApplication::activeModalWidget() == modal)
                        break;
                }
                break;
            }
            Step& step = m_steps[m_next];
            if (!step.when())
                return;
            ++m_next;
            step.act();
        }
        m_timer.stop();
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    QString m_failure;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int m_timeoutMs = 0;
};

// The message box in front, if any.
inline QMessageBox* boxInFront() {
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

// Whether `widget`'s window is the active one and `widget` has the focus there.
inline bool focusedAndActive(QWidget* widget) {
    return widget && widget->isVisible() && widget->window()->isActiveWindow() && widget->hasFocus();
}

} // namespace support
