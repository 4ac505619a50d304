#include "MessageBoxCopy.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>

namespace {
const QLatin1String kMainLabel("qt_msgbox_label");
const QLatin1String kInformativeLabel("qt_msgbox_informativelabel");
} // namespace

void MessageBoxCopy::install(QMessageBox& box) {
    if (box.findChild<MessageBoxCopy*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto* copy = new MessageBoxCopy(box);
    box.installEventFilter(copy);
    copy->keepFocusOnButtons();
}

MessageBoxCopy::MessageBoxCopy(QMessageBox& box) : QObject(&box), m_box(box) {}

QLabel* MessageBoxCopy::messageLabel() const {
    auto* informative = m_box.findChild<QLabel*>(kInformativeLabel);
    if (informative && !informative->text().isEmpty())
        return informative;
    return m_box.findChild<QLabel*>(kMainLabel);
}

QLabel* MessageBoxCopy::selectedLabel() const {
    for (const QLatin1String name : {kInformativeLabel, kMainLabel}) {
        auto* label = m_box.findChild<QLabel*>(name);
        if (label && label->hasSelectedText())
            return label;
    }
    return nullptr;
}

void MessageBoxCopy::keepFocusOnButtons() const {
    // A label that may be selected takes the focus from a click (and with it
    // Space, which no longer reaches the box's button); the selection works
    // without it, and the keys it served are the box's own here.
    for (const QLatin1String name : {kInformativeLabel, kMainLabel})
        if (auto* label = m_box.findChild<QLabel*>(name))
            label->setFocusPolicy(Qt::NoFocus);
}

bool MessageBoxCopy::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_box)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::StyleChange:
        // The box gives its labels the style's ways of selecting again on these.
        keepFocusOnButtons();
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool copy = key->matches(QKeySequence::Copy);
        const bool selectAll = key->matches(QKeySequence::SelectAll);
        if (!copy && !selectAll)
            break;
        // Claimed before any shortcut of the window, carried out on the press.
        event->accept();
        if (event->type() == QEvent::ShortcutOverride)
            return true;
        if (selectAll) {
            if (QLabel* label = messageLabel())
                label->setSelection(0, label->text().size());
            return true;
        }
        QLabel* selected = selectedLabel();
        QLabel* message = messageLabel();
        QString text = selected ? selected->selectedText() : message ? message->text() : QString();
        // A selection across lines breaks them as a rich text would; the message's own ends stand.
        text.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
        if (!text.isEmpty())
            QApplication::clipboard()->setText(text);
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
