#include "PlainMessageBox.h"

#include <QLabel>
#include <QMessageBox>

void PlainMessageBox::setTexts(QMessageBox& box, const QString& text, const QString& informativeText) {
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setInformativeText(informativeText);
    // setTextFormat reaches only the main text; the informative label would
    // otherwise guess rich text from the content.
    for (QLabel* label : box.findChildren<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
}
