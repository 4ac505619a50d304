#pragma once

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QQueue>
#include <QWindow>

#include <bitset>
#include <memory>
#include <optional>

struct xcb_connection_t;

// The keyboard as the X server tells it to this program, in the order of its
// events: which keys are down, and for each press whether its key was already
// down (one of the keyboard's own repeats, or a key held since before a window
// of the program took the focus).
//
// The server is asked to send a held key's repeats as presses alone, without
// the releases it otherwise puts between them (which the toolkit, when busy,
// passes on as real releases), and to tell each window of the program which
// keys are down when it takes the focus or the pointer. So a release is a key
// let go, and a key that went down outside the program's sight counts as held
// until it is let go.
class XKeyboardWatch : public QAbstractNativeEventFilter {
public:
    // Watches the keyboard of the running application; null unless it runs on an X server.
    static std::unique_ptr<XKeyboardWatch> start();

    ~XKeyboardWatch() override;
    XKeyboardWatch(const XKeyboardWatch&) = delete;
    XKeyboardWatch& operator=(const XKeyboardWatch&) = delete;

    // For the press of `keycode` at the server's `time`: whether its key was
    // already down. Empty for a press this watch has not seen.
    std::optional<bool> wasDown(quint32 keycode, ulong time) const;

    // Has the server tell which keys are down each time `window` takes the focus.
    void watchFocusOf(WId window);

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    explicit XKeyboardWatch(xcb_connection_t* connection);

    void pressed(quint8 keycode, quint32 time);

    xcb_connection_t* m_connection;
    std::bitset<256> m_down;
    // When each key was last let go: without the server's help, a repeat is a
    // release and a press at the same moment.
    QHash<quint8, quint32> m_releasedAt;
    // The latest presses and whether their key was down, by key and time.
    QHash<quint64, bool> m_presses;
    QQueue<quint64> m_pressOrder;
};
