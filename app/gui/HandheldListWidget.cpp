#include "HandheldListWidget.h"

#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStylePainter>

HandheldListWidget::HandheldListWidget(QWidget* parent) : QComboBox(parent) {
    // The whole number stays at hand when the list is closed.
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& text) { setToolTip(text); });
}

QString HandheldListWidget::shownText() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, field.width());
}

void HandheldListWidget::paintEvent(QPaintEvent*) {
    // As QComboBox draws itself, with the current text shortened in its middle.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = shownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
