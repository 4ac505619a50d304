#include "PageKeys.h"

#include "KeyPressGuard.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

PageKeys::PageKeys(QWidget* page, DefaultButton defaultButton)
    : QObject(page), m_page(page), m_defaultButton(std::move(defaultButton)) {
    // Every window has pages: the application's rule for held keys is in place
    // before any of them is shown.
    KeyPressGuard::install();
    m_page->installEventFilter(this);
}

bool PageKeys::press(QPushButton* button) {
    if (!button || !button->isVisible() || !button->isEnabled())
        return false;
    button->click();
    return true;
}

bool PageKeys::actOn(QWidget* widget) {
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return false;
    if (auto* list = qobject_cast<QComboBox*>(widget)) {
        if (list->isEditable())
            return false;
        list->showPopup();
        return true;
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        const QModelIndex current = view->currentIndex();
        const Qt::ItemFlags flags = current.flags();
        if (!current.isValid() || !(flags & Qt::ItemIsEnabled) || !(flags & Qt::ItemIsUserCheckable))
            return false;
        const bool ticked = current.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        return view->model()->setData(current, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    return false;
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
        // A held key presses once: its repeats, which may reach another widget
        // than the one it was pressed on (a dialog closed by it), do nothing.
        // The application's rule stops those the toolkit does not flag.
        if (key->isAutoRepeat())
            return true;
        QWidget* focused = m_page->focusWidget();
        if (focused && !m_page->isAncestorOf(focused))
            focused = nullptr;
        if (press(qobject_cast<QPushButton*>(focused)))
            return true;
        if (m_defaultButton)
            press(m_defaultButton());
        else
            actOn(focused);
        return true;
    }
    case Qt::Key_Escape:
        if (!m_escapeAllowed || m_escapeAllowed())
            m_page->window()->close();
        return true;
    default:
        return false;
    }
}
