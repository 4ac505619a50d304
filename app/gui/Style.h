#pragma once

#include <QFont>
#include <QObject>
#include <QString>

// The look shared by every window: the three embedded Roboto faces and the
// style sheets in the product's accent colours. Pages take their fonts and
// sheets from here and spell out none of their own.
class Style : public QObject {
    Q_OBJECT
public:
    explicit Style(QObject* parent = nullptr);

    QFont getTextStyle() const;
    QFont getNormalTextBoldStyle() const;
    QFont getTitleStyle() const;
    QFont getTitleItalicStyle() const;
    QFont getTextBoldStyle() const;
    QFont getTitleBoldStyle() const;
    QFont getExtraTitleBold() const;
    QFont getExtraTitleBold3points() const;

    QString getStyleButton() const;
    QString getStyleButtonBrowse() const;
    QString getStyleLoadBar() const;
    QString getStyleProgressBar() const;
    QString getStyleComboBox() const;
    QString getStyleButtonSelected() const;
    QString getStyleButtonNotSelected() const;
    QString getStyleCheckBox() const;
    QString getStyleItemListUncheckable() const;
    QString getStyleItemListBlack() const;
    QString getStyleTabWidget() const;
    QString getStyleTableWidget() const;
    QString getStyleLabelDisabled() const;
    QString getStyleLabelEnabled() const;
    QString getStyleList() const;
    QString getStyleErrorLabel() const;
    QString getStyleColorBlackLabel() const;
    QString getStyleColorBlackLineEdit() const;
    QString getStyleColorBlackButton() const;
    QString getStyleTextEdit() const;
    // Added to the sheets of a page worked from the keyboard: its buttons and
    // lists of commands show which one has the focus, whatever their own sheet draws.
    QString getStyleFocusMark() const;

    QString regularFamily() const { return m_regularFamily; }
    QString boldFamily() const { return m_boldFamily; }
    QString italicFamily() const { return m_italicFamily; }

private:
    QString m_regularFamily;
    QString m_boldFamily;
    QString m_italicFamily;
};
