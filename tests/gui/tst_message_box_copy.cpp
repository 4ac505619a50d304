// A box that prints a mend, as the windows show one: its message is copied whole
// (or the stretch selected with the mouse) by Ctrl+C from the keyboard alone,
// however the person got there and whatever has the focus, past the window's
// rule for held keys; and after a click into its text, Space still answers the
// box.

#include "KeyPressGuard.h"
#include "PlainMessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

#include "TestRegistry.h"
#include "TextCopy.h"

namespace {

const QString kCommand = QStringLiteral("chmod go-w '/home/alice/Tessaline/platform-tools/adb'");
// Long enough for the box to wrap it, as the refusals it shows are.
const QString kMessage =
    QStringLiteral("/home/alice/Tessaline/platform-tools/adb may be written by other accounts than its owner, and "
                   "every account's run would start what they put there: user alice (1000) or root runs: ") +
    kCommand;

// One key as the keyboard gives it, pressed and let go.
void press(QWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = QString()) {
    QTest::simulateEvent(window, true, key, modifiers, text, false);
    QTest::simulateEvent(window, false, key, modifiers, text, false);
}

void pressWithControl(QWindow* window, Qt::Key key, const QString& text, Qt::KeyboardModifiers more = Qt::NoModifier) {
    QTest::simulateEvent(window, true, Qt::Key_Control, Qt::ControlModifier | more, QString(), false);
    press(window, key, Qt::ControlModifier | more, text);
    QTest::simulateEvent(window, false, Qt::Key_Control, more, QString(), false);
}

// A refusal's box as the windows open one, shown.
struct RefusalBox {
    QMessageBox box{QMessageBox::Critical, QStringLiteral("Tessaline"), QString(), QMessageBox::Ok};
    QWindow* window = nullptr;
    QLabel* label = nullptr;

    // False when the box could not be shown.
    bool open() {
        PlainMessageBox::setTexts(box, QStringLiteral("Outil ADB refusé"), kMessage);
        box.open();
        if (!QTest::qWaitForWindowExposed(&box))
            return false;
        window = box.windowHandle();
        label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        return window && label;
    }
};

} // namespace

class MessageBoxCopyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { KeyPressGuard::install(); }

    void copiedFromTheKeyboard_data() {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("copied");
        QTest::newRow("Ctrl+C") << "" << kMessage;
        QTest::newRow("Ctrl+A, Ctrl+C") << "all" << kMessage;
        QTest::newRow("Tab, Ctrl+A, Ctrl+C") << "tab,all" << kMessage;
        QTest::newRow("Tab, Ctrl+Home, Shift+Ctrl+End, Ctrl+C") << "tab,home,end" << kMessage;
        QTest::newRow("a click into the text, Ctrl+C") << "click" << kMessage;
        QTest::newRow("a click into the text, Ctrl+A, Ctrl+C") << "click,all" << kMessage;
        QTest::newRow("the command selected with the mouse, Ctrl+C") << "command" << kCommand;
    }
    void copiedFromTheKeyboard() {
        QFETCH(QString, way);
        QFETCH(QString, copied);
        RefusalBox refusal;
        QVERIFY(refusal.open());
        QMessageBox& box = refusal.box;
        QWindow* window = refusal.window;
        QLabel* label = refusal.label;
        QVERIFY2(QFontMetrics(label->font()).horizontalAdvance(kMessage) > label->width(),
                 "the message fits on one line of the box: nothing shows it copied whole across lines");
        QApplication::clipboard()->clear();
        for (const QString& step : way.split(',', Qt::SkipEmptyParts)) {
            if (step == "all")
                pressWithControl(window, Qt::Key_A, QStringLiteral("\x01"));
            else if (step == "tab")
                press(window, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
            else if (step == "home")
                pressWithControl(window, Qt::Key_Home, QString());
            else if (step == "end")
                pressWithControl(window, Qt::Key_End, QString(), Qt::ShiftModifier);
            else if (step == "click")
                QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
            else if (step == "command")
                label->setSelection(label->text().indexOf(kCommand), kCommand.size());
        }
        text_copy::pressCopy(window);
        QCOMPARE(QApplication::clipboard()->text(), copied);
        QVERIFY(box.isVisible());
        box.close();
    }

    // The text never keeps the keys that answer the box: after a click into it,
    // Space presses the button that has the focus, as before the click.
    void spaceAnswersTheBoxAfterAClickIntoItsText() {
        RefusalBox refusal;
        QVERIFY(refusal.open());
        QMessageBox& box = refusal.box;
        QWindow* window = refusal.window;
        QLabel* label = refusal.label;
        QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        QTest::mouseDClick(label, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        QVERIFY(label->hasSelectedText());
        press(window, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QTRY_VERIFY(!box.isVisible());
        QCOMPARE(box.standardButton(box.clickedButton()), QMessageBox::Ok);
    }
};

TS_TEST(MessageBoxCopyTest)
#include "tst_message_box_copy.moc"
