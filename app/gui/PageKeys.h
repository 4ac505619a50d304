#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QEvent;
class QPushButton;
class QWidget;

// The keys every page answers the same way, so that a person can work it
// without a mouse: Return presses the push button that has the focus, else the
// page's default button (the one a mouse user would press next), and Escape does
// what closing the window does. It watches the page, which hears the keys its
// widgets leave unused, and the page's window, which hears them while nothing
// has the focus; a page that is not shown answers nothing.
class PageKeys : public QObject {
    Q_OBJECT
public:
    using DefaultButton = std::function<QPushButton*()>;

    // Owned by `page`. `defaultButton` is asked at each Return and may give null.
    PageKeys(QWidget* page, DefaultButton defaultButton);

    // Presses `button` as a click would, when a person could press it.
    static bool press(QPushButton* button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();

    QWidget* m_page;
    DefaultButton m_defaultButton;
    QPointer<QWidget> m_window;
};
