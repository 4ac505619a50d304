#pragma once

#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

class QKeyEvent;
class XKeyboardWatch;

// The rule every window of the program and of the updater follows: a key acts
// when it goes down, once. A control that runs, continues, confirms, closes a
// box or changes a page acts on Return, Enter, Space or Escape only when that
// key went down while the focus was already where it is now; a press of a key
// that has not been let go since the focus came (the keyboard's own repeats, a
// key held while a dialog closed, a page changed or a window opened) reaches no
// control, whatever the toolkit's repeat flag says of it. Other keys, and a held
// Space in a text field, repeat as they always do, but no held key triggers a
// shortcut.
//
// Under X the toolkit lets part of the keyboard's repeats through as new
// presses, the more so the busier the computer; the rule reads the keyboard
// from the server's own events there (XKeyboardWatch) and from the toolkit's
// events elsewhere.
class KeyPressGuard : public QObject {
    Q_OBJECT
public:
    // Puts the rule on the running application, once; later calls, and calls
    // without a graphical application, do nothing.
    static void install();

    ~KeyPressGuard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KeyPressGuard(QObject* parent);

    // Whether the key of this press was already down before it.
    bool heldBefore(const QKeyEvent& key) const;
    // Whether a press of this key makes a control act (rather than typing or moving).
    static bool actsOn(const QKeyEvent& key);
    static quint64 keyOf(const QKeyEvent& key);

    // A press offered to the shortcuts, and whether its key was held: its
    // delivery, which follows with the same key and time, is the same press.
    struct Offered {
        quint64 key;
        ulong time;
        bool held;
    };

    QSet<quint64> m_held;
    std::optional<Offered> m_offered;
    std::unique_ptr<XKeyboardWatch> m_x;
};
