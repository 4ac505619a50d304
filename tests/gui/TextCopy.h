#pragma once

// What a person copies from a message box's informative text, as they do it: a
// click into the text, then Ctrl+A, or a stretch of it selected as a drag of the
// mouse selects it, then Ctrl+C pressed through the box's window, where the
// program's rule for held keys (KeyPressGuard) sees it first.

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QString>
#include <QStyle>
#include <QStyleFactory>
#include <QWindow>
#include <QtTest>

namespace text_copy {

// While it lives, the application's style is one whose message boxes leave
// their text to links alone, neither selectable nor focused by a click (Qt's
// "Windows" style, as some desktops' styles do): what a box lets a person copy
// is then the box's own doing, not the style's.
class StyleThatSelectsNothing {
public:
    StyleThatSelectsNothing() : m_previous(QApplication::style()->objectName()) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    }
    ~StyleThatSelectsNothing() { QApplication::setStyle(QStyleFactory::create(m_previous)); }
    StyleThatSelectsNothing(const StyleThatSelectsNothing&) = delete;
    StyleThatSelectsNothing& operator=(const StyleThatSelectsNothing&) = delete;

    // Why the style cannot be had here (the test skips then); empty when it can.
    static QString unavailable() {
        return QStyleFactory::keys().contains(QStringLiteral("Windows"), Qt::CaseInsensitive)
                   ? QString()
                   : QStringLiteral("no \"Windows\" style here");
    }

private:
    QString m_previous;
};

// Ctrl+C as the keyboard gives it: Control down, C, Control up.
inline void pressCopy(QWindow* window) {
    QTest::simulateEvent(window, true, Qt::Key_Control, Qt::ControlModifier, QString(), false);
    QTest::simulateEvent(window, true, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), false);
    QTest::simulateEvent(window, false, Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"), false);
    QTest::simulateEvent(window, false, Qt::Key_Control, Qt::NoModifier, QString(), false);
}

// The clipboard's text once `part` of the informative text (all of it when
// empty) was selected and copied; empty when nothing was.
inline QString copied(QMessageBox& box, const QString& part = QString()) {
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    QWindow* window = box.windowHandle();
    if (!label || !window)
        return QString();
    QApplication::clipboard()->clear();
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    if (part.isEmpty()) {
        QTest::simulateEvent(window, true, Qt::Key_Control, Qt::ControlModifier, QString(), false);
        QTest::simulateEvent(window, true, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"), false);
        QTest::simulateEvent(window, false, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"), false);
        QTest::simulateEvent(window, false, Qt::Key_Control, Qt::NoModifier, QString(), false);
    } else {
        const int start = label->text().indexOf(part);
        if (start < 0)
            return QString();
        label->setSelection(start, part.size());
    }
    pressCopy(window);
    return QApplication::clipboard()->text();
}

} // namespace text_copy
