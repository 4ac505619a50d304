/*
 * Registers three embedded Roboto faces and hands out fonts and Qt style sheet strings built on
 * them. The constructor calls GuiResources::initialize before adding the faces from ":" resource
 * paths, then stores the first family name each face registers. Each font getter builds a new
 * QFont from one of those three families at a fixed point size. Each sheet getter returns a fixed
 * string, so the getters share no state beyond the family names.
 */
#include "Style.h"

#include "GuiResources.h"

#include <QFontDatabase>
#include <QStringList>

namespace {
// An empty family (a face that could not be registered) falls back to the application's default.
QString firstFamily(int id) {
    // addApplicationFont returns a negative id for a face that failed to load, so no family lookup
    // is attempted.
    if (id < 0)
        return QString();
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // Only the first family a face registers is used.
    return families.isEmpty() ? QString() : families.first();
}
} // namespace

Style::Style(QObject* parent) : QObject(parent) {
    GuiResources::initialize();
    // Each Style instance adds the faces again; the ids serve only to look up their families.
    const int regular = QFontDatabase::addApplicationFont(QStringLiteral(":Roboto"));
    const int italic = QFontDatabase::addApplicationFont(QStringLiteral(":RobotoItalic"));
    const int bold = QFontDatabase::addApplicationFont(QStringLiteral(":RobotoBold"));
    m_regularFamily = firstFamily(regular);
    m_boldFamily = firstFamily(bold);
    m_italicFamily = firstFamily(italic);
}

QFont Style::getTextStyle() const {
    // A weight of -1 keeps QFont's default weight; body text is 10 points and titles 12.
    return QFont(m_regularFamily, 10, -1, false);
}
QFont Style::getNormalTextBoldStyle() const {
    return QFont(m_regularFamily, 10, QFont::Bold, false);
}
QFont Style::getTitleStyle() const {
    return QFont(m_regularFamily, 12, -1, false);
}
QFont Style::getTitleItalicStyle() const {
    // The italic face is paired with the italic flag set, so the family and the flag agree.
    return QFont(m_italicFamily, 12, -1, true);
}
QFont Style::getTextBoldStyle() const {
    return QFont(m_boldFamily, 12, QFont::Bold, false);
}
QFont Style::getTitleBoldStyle() const {
    return QFont(m_boldFamily, 12, QFont::Bold, false);
}
QFont Style::getExtraTitleBold() const {
    return QFont(m_boldFamily, 14, QFont::Bold, false);
}
QFont Style::getExtraTitleBold3points() const {
    // Bold at 20 points, the largest size handed out here.
    return QFont(m_boldFamily, 20, QFont::Bold, false);
}

QString Style::getStyleButton() const {
    // Every state keeps the same radius, text colour and size, so enabling, pressing or hovering
    // changes only the background colour.
    return QStringLiteral(
        "QPushButton:enabled{border-radius: 7px;background-color: #A8A61D;color:white;height: 2em;width: 100;}"
        "QPushButton:!enabled{border-radius: 7px;background-color: #d3d272;color:white;height: 2em;width: 100;}"
        "QPushButton:pressed{border-radius: 7px;background-color: #A8A61D;color:white;height: 2em;width: 100;}"
        "QPushButton:hover:!pressed{border-radius: 7px;background-color: #7c7b12;color:white;height: 2em;width: "
        "100;}");
}

QString Style::getStyleButtonBrowse() const {
    // Same state colours as getStyleButton, but with square corners and a width of 80.
    return QStringLiteral(
        "QPushButton:enabled{border-radius: 0px;background-color: #A8A61D;color:white;height: 26px;width: 80;}"
        "QPushButton:!enabled{border-radius: 0px;background-color: #d3d272;color:white;height: 2em;width: 80;}"
        "QPushButton:pressed{border-radius: 0px;background-color: #A8A61D;color:white;height: 2em;width: 80;}"
        "QPushButton:hover:!pressed{border-radius: 0px;background-color: #7c7b12;color:white;height: 2em;width: "
        "80;}");
}

QString Style::getStyleLoadBar() const {
    // Narrow 7px chunks with a half-pixel margin and no text alignment, unlike
    // getStyleProgressBar, which centres its text over 20px chunks.
    return QStringLiteral("QProgressBar { border: 2px solid grey;border-radius: 5px;} QProgressBar::chunk { "
                          "background-color: #A8A61D; width: 7px;\t margin: 0.5px;\t }");
}

QString Style::getStyleProgressBar() const {
    return QStringLiteral("QProgressBar { border: 2px solid grey;border-radius: 5px; text-align: center; }\t "
                          "QProgressBar::chunk {background-color: #A8A61D;width: 20px; }");
}

QString Style::getStyleComboBox() const {
    // The drop-down arrow is drawn from the ":arrowList" resource at 14px, and the popup's
    // selected item takes the accent colour.
    return QStringLiteral("QComboBox {border: 1px solid gray;border-radius: 3px;color:black;}QComboBox "
                          "QAbstractItemView {border: 2px solid darkgray;selection-background-color: #A8A61D;}"
                          "QComboBox::drop-down{background: #FFFFFF}QComboBox::down-arrow{image: "
                          "url(:arrowList);width: 14px;height: 14px;}");
}

QString Style::getStyleButtonSelected() const {
    // The selected and not-selected sheets share their border and height, so switching a button
    // between them swaps only its background and text colour.
    return QStringLiteral(
        "QPushButton{border-radius: 0px;background:#A8A61D;height: 2em;color:white;border:1px solid darkgray;}");
}

QString Style::getStyleButtonNotSelected() const {
    return QStringLiteral(
        "QPushButton{border-radius: 0px;height: 2em;background:white;color:black;border: 1px solid darkgray;}");
}

QString Style::getStyleCheckBox() const {
    // A checked box draws the ":good" resource as its indicator.
    return QStringLiteral("QCheckBox::indicator:checked {image: url(:good);}QCheckBox{color: black;}");
}

QString Style::getStyleItemListUncheckable() const {
    return QStringLiteral("QListWidgetItem{color:gray}");
}
QString Style::getStyleItemListBlack() const {
    return QStringLiteral("QListWidgetItem{color:black}");
}
QString Style::getStyleTabWidget() const {
    return QStringLiteral("QTabBar:tab:selected{background: #A8A61D;}");
}
QString Style::getStyleTableWidget() const {
    return QStringLiteral("QTableWidget::item:selected{ background-color: #A8A61D;}");
}
QString Style::getStyleLabelDisabled() const {
    return QStringLiteral("QLabel{color:gray;}");
}
QString Style::getStyleLabelEnabled() const {
    return QStringLiteral("QLabel{color:black}");
}
QString Style::getStyleList() const {
    return QStringLiteral("QListWidget{height: 5em;}");
}
QString Style::getStyleFocusMark() const {
    // Only the :focus state is named, so appended after a widget's own sheet it changes just the
    // border of the focused button or combo box.
    return QStringLiteral("QPushButton:focus{border: 2px solid #4d4c0b;}QComboBox:focus{border: 2px solid #4d4c0b;}");
}
QString Style::getStyleErrorLabel() const {
    return QStringLiteral("QLabel{color:red}");
}
QString Style::getStyleColorBlackLabel() const {
    return QStringLiteral("QLabel{color:black;}");
}
QString Style::getStyleColorBlackLineEdit() const {
    return QStringLiteral("QLineEdit{color:black;}");
}
QString Style::getStyleColorBlackButton() const {
    return QStringLiteral("QPushButton{color:black;}");
}
QString Style::getStyleTextEdit() const {
    // Unlike the other colour-only sheets, this one also fixes a 2em height.
    return QStringLiteral("QTextEdit{height:2em;color:black;}");
}
