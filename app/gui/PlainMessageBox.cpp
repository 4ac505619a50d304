#include "PlainMessageBox.h"

#include "MessageBoxCopy.h"

#include <QLabel>
#include <QMessageBox>

void PlainMessageBox::setTexts(QMessageBox& box, const QString& text, const QString& informativeText) {
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
    // Selected with the mouse; the keyboard's Ctrl+A and Ctrl+C are the box's
    // own (MessageBoxCopy), whatever has the focus.
    const Qt::TextInteractionFlags selectable = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    box.setTextInteractionFlags(selectable);
    // setTextFormat and setTextInteractionFlags reach only the main text; the
    // informative label would otherwise guess rich text from the content.
    for (QLabel* label : box.findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(selectable);
    }
    MessageBoxCopy::install(box);
}
