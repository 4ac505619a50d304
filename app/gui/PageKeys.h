#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QEvent;
class QPushButton;
class QWidget;

// The keys every page answers the same way, so that a person can work it
// without a mouse. Return presses the push button that has the focus; elsewhere
// it presses the page's default button (the one a mouse user would press next),
// or, on a page without one, does what the focused widget itself does: a closed
// list opens, a round that can be ticked is ticked or unticked. Escape does what
// closing the window does, unless the page says it must not now. It watches the
// page, which hears the keys its widgets leave unused, and the page's window,
// which hears them while nothing has the focus; a page that is not shown answers
// nothing. A held Return acts once: its repeats press nothing (KeyPressGuard, which
// the first page puts on the application, holds every window to that).
class PageKeys : public QObject {
    Q_OBJECT
public:
    using DefaultButton = std::function<QPushButton*()>;
    using Condition = std::function<bool()>;

    // Owned by `page`. `defaultButton` is asked at each Return and may give null;
    // without it the page has no default button at all.
    PageKeys(QWidget* page, DefaultButton defaultButton);

    // Escape closes the window only while `allowed` holds (by default, always); at
    // other times the key does nothing.
    void setEscapeAllowed(Condition allowed) { m_escapeAllowed = std::move(allowed); }

    // Presses `button` as a click would, when a person could press it.
    static bool press(QPushButton* button);
    // What Return does on `widget` on a page without a default button: true when it did something.
    static bool actOn(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();

    QWidget* m_page;
    DefaultButton m_defaultButton;
    Condition m_escapeAllowed;
    QPointer<QWidget> m_window;
};
