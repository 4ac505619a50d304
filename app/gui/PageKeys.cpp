#include "PageKeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

PageKeys::PageKeys(QWidget* page, DefaultButton defaultButton)
    : QObject(page), m_page(page), m_defaultButton(std::move(defaultButton)) {
    m_page->installEventFilter(this);
}

bool PageKeys::press(QPushButton* button) {
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

void PageKeys::watchWindow() {
    // A page is built before a window adopts it: the window is known once the page shows.
    QWidget* window = m_page->window();
    if (window == m_page || window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    m_window->installEventFilter(this);
}

bool PageKeys::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page && (event->type() == QEvent::Show || event->type() == QEvent::ParentChange))
        watchWindow();
    if (event->type() != QEvent::KeyPress || !m_page->isVisible())
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        auto* focused = qobject_cast<QPushButton*>(m_page->focusWidget());
        if (focused && m_page->isAncestorOf(focused) && press(focused))
            return true;
        press(m_defaultButton ? m_defaultButton() : nullptr);
        return true;
    }
    case Qt::Key_Escape:
        m_page->window()->close();
        return true;
    default:
        return false;
    }
}
