#include "PlainMessageBox.h"

#include <QLabel>
#include <QMessageBox>

void PlainMessageBox::setTexts(QMessageBox& box, const QString& text, const QString& informativeText) {
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
    // Selectable by the keyboard too: only then does a click give the text the
    // focus, so that Ctrl+C copies its selection rather than reaching a button.
    const Qt::TextInteractionFlags selectable = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    box.setTextInteractionFlags(selectable);
    // setTextFormat and setTextInteractionFlags reach only the main text; the
    // informative label would otherwise guess rich text from the content.
    for (QLabel* label : box.findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(selectable);
    }
}
