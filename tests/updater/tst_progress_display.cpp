/*
 * Exercises the updater's progress window in each of its states: waiting with a text and a running
 * animation, showing an embedded progress dialog once showProgress is called, and showing a plain
 * text again once changeWindowText follows. The tests also check that the window keeps a fixed
 * width, that any state closes by mouse, Escape or Return, and how displayProgress turns a byte
 * count and a total into a percentage. Each slot builds its own window, so no state carries from
 * one row to the next.
 */
#include "ProgressDisplay.h"

#include <QLabel>
#include <QMovie>
#include <QProgressDialog>
#include <QPushButton>
#include <QtTest>

#include "TestRegistry.h"

class ProgressDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void startsWaiting() {
        ProgressDisplay window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Size, minimum and maximum are all equal, so the window cannot be resized; the later
        // width checks rely on this fixed size.
        QCOMPARE(window.size(), QSize(350, 150));
        QCOMPARE(window.minimumSize(), QSize(350, 150));
        QCOMPARE(window.maximumSize(), QSize(350, 150));
        QVERIFY(window.windowTitle().isEmpty());
        QCOMPARE(window.textLabel()->text(), QString::fromUtf8(ProgressDisplay::kWaitingText));
        QVERIFY(window.textLabel()->isVisible());
        QVERIFY(window.animationLabel()->isVisible());
        // The animation is the updater's own, found in its resources and playing.
        QVERIFY(window.animationLabel()->movie()->isValid());
        QCOMPARE(window.animationLabel()->movie()->state(), QMovie::Running);
        // The progress dialog is made only by showProgress, so before that call the accessor
        // returns null.
        QCOMPARE(window.progressDialog(), nullptr);
    }

    void progressReplacesTheWaitingText() {
        ProgressDisplay window;
        window.show();
        window.showProgress();
        QVERIFY(window.progressDialog());
        QVERIFY(window.progressDialog()->isVisible());
        // The dialog is embedded in the display rather than being a window of its own, and its 0
        // to 100 range is what the percentages from displayProgress fill.
        QVERIFY(!window.progressDialog()->isWindow());
        QCOMPARE(window.progressDialog()->labelText(), QString::fromUtf8(ProgressDisplay::kProgressText));
        QCOMPARE(window.progressDialog()->minimum(), 0);
        QCOMPARE(window.progressDialog()->maximum(), 100);
        QVERIFY(!window.textLabel()->isVisible());
        QVERIFY(!window.animationLabel()->isVisible());

        // Text after progress hides the dialog but keeps it in place, the animation stays hidden,
        // and a short text leaves the fixed size unchanged.
        window.changeWindowText("échec");
        QVERIFY(!window.progressDialog()->isVisible());
        QVERIFY(window.textLabel()->isVisible());
        QVERIFY(!window.animationLabel()->isVisible());
        QCOMPARE(window.textLabel()->text(), QString("échec"));
        QCOMPARE(window.size(), QSize(350, 150));
    }

    // A failure text wider than the window wraps, and the window takes the lines
    // it needs: every word is shown, none cut at either end.
    void longFailureTextIsShownWhole() {
        ProgressDisplay window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showProgress();
        const QString text =
            "La mise à jour ne peut pas commencer : un réglage du déploiement manque ou ne convient pas.\r\n"
            "deployment setting \"maker/self_update_url\" is missing (no deployment settings (neither "
            "/home/office/Tessaline/deployment.ini nor an embedded file))";
        window.changeWindowText(text);
        // Lets the layout settle before the label's geometry is measured.
        QCoreApplication::processEvents();
        QLabel* label = window.textLabel();
        // With word wrap on, the text is whole if the height it needs at the label's current width
        // fits in the label's height; with wrap off, the single line's width must fit instead.
        const bool whole = label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                             : label->sizeHint().width() <= label->width();
        QVERIFY2(whole, qPrintable(QString("%1 x %2").arg(label->width()).arg(label->height())));
        QVERIFY(window.rect().contains(QRect(label->mapTo(&window, QPoint()), label->size())));
        QCOMPARE(window.width(), 350);
        QVERIFY(window.height() >= 150);
        // Only the height may grow, and the window then stays fixed at whatever height it took.
        QCOMPARE(window.minimumSize(), window.maximumSize());
    }

    void textBeforeProgress() {
        ProgressDisplay window;
        window.show();
        window.changeWindowText("nope");
        QVERIFY(window.textLabel()->isVisible());
        QVERIFY(!window.animationLabel()->isVisible());
        QCOMPARE(window.progressDialog(), nullptr);
    }

    // Whatever the window shows, a person closes it with its button, with Escape,
    // or with Return on the button, which has the focus; closing ends the run.
    void closesFromTheKeyboard_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("how");
        // Three states times three ways of closing give nine rows.
        for (const char* state : {"waiting", "downloading", "failed"})
            for (const char* how : {"button", "escape", "return"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(state, how))) << state << how;
    }
    void closesFromTheKeyboard() {
        QFETCH(QString, state);
        QFETCH(QString, how);
        ProgressDisplay window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (state != "waiting")
            window.showProgress();
        if (state == "failed")
            window.changeWindowText("La mise à jour a échoué.");
        QPushButton* button = window.closeButton();
        QVERIFY(button->isVisible());
        QCOMPARE(button->text(), QString("Fermer"));
        // The button stays inside the window, below what it shows.
        QVERIFY(window.rect().contains(QRect(button->mapTo(&window, QPoint()), button->size())));
        // The keys go to the widget that has the focus, which should be the close button, and fall
        // back to the window if no widget has the focus.
        if (how == "button")
            QTest::mouseClick(button, Qt::LeftButton);
        else
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                            how == "escape" ? Qt::Key_Escape : Qt::Key_Return);
        QVERIFY(!window.isVisible());
    }

    void displayProgress_data() {
        QTest::addColumn<qlonglong>("read");
        QTest::addColumn<qlonglong>("total");
        QTest::addColumn<int>("value"); // after 7 % was shown
        QTest::newRow("quarter") << 50LL << 200LL << 25;
        // 1 of 3 is 33.3 percent, which is cut down to 33 rather than rounded.
        QTest::newRow("truncated") << 1LL << 3LL << 33;
        QTest::newRow("complete") << 200LL << 200LL << 100;
        // A total of 0 or -1 gives no percentage, so the 7 set just before stays on the bar.
        QTest::newRow("no size") << 10LL << 0LL << 7;
        QTest::newRow("unknown size") << 10LL << -1LL << 7;
        // Both counts are larger than a 32-bit int can hold, yet 3000000000 of 6000000000 must
        // still come to 50.
        QTest::newRow("beyond 2 GiB") << 3000000000LL << 6000000000LL << 50;
    }
    void displayProgress() {
        QFETCH(qlonglong, read);
        QFETCH(qlonglong, total);
        QFETCH(int, value);
        ProgressDisplay window;
        window.show();
        window.showProgress();
        // Sets a known earlier value, so the rows with no usable total can show that nothing
        // changed.
        window.displayProgress(7, 100);
        window.displayProgress(read, total);
        QCOMPARE(window.progressDialog()->value(), value);
        // A full bar stays in the window.
        QVERIFY(window.progressDialog()->isVisible());
    }
};

TS_TEST(ProgressDisplayTest)
#include "tst_progress_display.moc"
