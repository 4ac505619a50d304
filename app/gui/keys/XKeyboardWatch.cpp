/*
 * Follows the X server's raw key events to tell, for each press, whether its key was already down;
 * KeyPressGuard asks through wasDown() with the press's scan code and time. A bitset tracks the
 * keys down, release times catch repeats sent as release-and-press pairs, and the 128 most recent
 * presses keep their verdict in a map, with a queue holding their order. start() gives nothing off
 * X11. watchFocusOf() makes the server report the keymap on focus, so the bitset also learns of
 * keys held before the window had the focus.
 */
#include "XKeyboardWatch.h"

#include <QCoreApplication>
#include <QX11Info>
#include <QtGlobal>

#include <xcb/xcb.h>
// The keyboard extension's header names a member "explicit", which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <cstdlib>

namespace {

// Bounds the memory; an older press gets no answer, and the caller then falls back on its own
// record of held keys.
constexpr int kPressesKept = 128;

// Keycode in the high half, server time in the low half: keycode 36 at time 1000 gives 36 × 2^32 +
// 1000.
quint64 pressKey(quint32 keycode, quint32 time) {
    return (quint64(keycode) << 32) | time;
}

// Asks the server to send a held key's repeats as presses alone. False when it cannot.
bool detectableRepeats(xcb_connection_t* connection) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!extension || !extension->present)
        return false;
    // The extension is enabled for this connection before its own requests are sent; that reply is
    // only freed.
    free(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    // Sets detectable repeat in both the change mask and the value; the reply reports the flags
    // now in force.
    xcb_xkb_per_client_flags_reply_t* reply = xcb_xkb_per_client_flags_reply(
        connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
    const bool set = reply && (reply->value & flag);
    free(reply);
    return set;
}

} // namespace

std::unique_ptr<XKeyboardWatch> XKeyboardWatch::start() {
    if (!QX11Info::isPlatformX11() || !QX11Info::connection())
        return nullptr;
    std::unique_ptr<XKeyboardWatch> watch(new XKeyboardWatch(QX11Info::connection()));
    // The watch is installed either way; without the flag, pressed() recognises repeats by a
    // release at the same time.
    if (!detectableRepeats(watch->m_connection))
        qWarning("The X server sends a held key's repeats as releases and presses: they are told apart by their time");
    QCoreApplication::instance()->installNativeEventFilter(watch.get());
    return watch;
}

XKeyboardWatch::XKeyboardWatch(xcb_connection_t* connection) : m_connection(connection) {}

XKeyboardWatch::~XKeyboardWatch() {
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

std::optional<bool> XKeyboardWatch::wasDown(quint32 keycode, ulong time) const {
    // The time is cut to 32 bits to match the server's timestamps; a press not seen, or dropped
    // from the 128 kept, gives no answer.
    const auto found = m_presses.constFind(pressKey(keycode, quint32(time)));
    if (found == m_presses.constEnd())
        return std::nullopt;
    return *found;
}

void XKeyboardWatch::watchFocusOf(WId window) {
    // Added to what the toolkit asks of the window, before it is shown: the
    // keys down come right after the focus, in the same stream.
    const auto id = xcb_window_t(window);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, id), nullptr);
    if (!attributes)
        return;
    // your_event_mask is this client's mask only; a window that already asks for keymap state is
    // left alone.
    const uint32_t mask = attributes->your_event_mask;
    free(attributes);
    if (mask & XCB_EVENT_MASK_KEYMAP_STATE)
        return;
    const uint32_t value = mask | XCB_EVENT_MASK_KEYMAP_STATE;
    // The existing bits are kept, so the toolkit's own events still arrive.
    xcb_change_window_attributes(m_connection, id, XCB_CW_EVENT_MASK, &value);
    xcb_flush(m_connection);
}

void XKeyboardWatch::pressed(quint8 keycode, quint32 time) {
    // A repeat sent as a release and then a press carries the same time on both, so a release at
    // exactly this time counts as held.
    const bool down = m_down.test(keycode) || m_releasedAt.value(keycode, 0) == time;
    m_down.set(keycode);
    const quint64 key = pressKey(keycode, time);
    // A press seen twice is queued once, which keeps the queue and the map the same size.
    if (!m_presses.contains(key))
        m_pressOrder.enqueue(key);
    m_presses.insert(key, down);
    // The oldest presses go first once more than 128 are kept.
    while (m_pressOrder.size() > kPressesKept)
        m_presses.remove(m_pressOrder.dequeue());
}

bool XKeyboardWatch::nativeEventFilter(const QByteArray& eventType, void* message, long* result) {
    Q_UNUSED(result)
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        pressed(key->detail, key->time);
        break;
    }
    case XCB_KEY_RELEASE: {
        const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
        m_down.reset(key->detail);
        m_releasedAt.insert(key->detail, key->time);
        break;
    }
    case XCB_KEYMAP_NOTIFY: {
        // Keys 8 and up, eight to a byte, lowest bit first.
        const auto* keymap = reinterpret_cast<const xcb_keymap_notify_event_t*>(event);
        for (int keycode = 8; keycode < 256; ++keycode)
            m_down.set(keycode, keymap->keys[keycode / 8 - 1] & (1 << (keycode % 8)));
        break;
    }
    default:
        break;
    }
    // Always false, so the toolkit still handles every event.
    return false;
}
