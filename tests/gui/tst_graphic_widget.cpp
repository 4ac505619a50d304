/*
 * Tests GraphicWidget's visible behaviour. displayAction turns an action and an optional code into
 * the label text and a list entry, and the list keeps its newest entry in view. displayPercent
 * clamps to 0..100, and displayConnectionProblem shows a modal critical box. Each test builds a
 * fresh widget, and several first give it a different earlier value, so a pass shows the new value
 * replacing or following the old one. The modal-box test reads and accepts the box from a timer,
 * because the call blocks until the box is dismissed.
 */
#include "GraphicWidget.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

#include "TestRegistry.h"

class GraphicWidgetTest : public QObject {
    Q_OBJECT

private slots:
    void actionTexts_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("entry");
        // An empty code and a null code both give the bare action. A code is put after a newline
        // in the label but after a space in the list entry: "R042" gives ":\nR042" and ": R042".
        QTest::newRow("without code") << "Initialisation"
                                      << ""
                                      << "Initialisation"
                                      << "Initialisation";
        QTest::newRow("null code") << "Terminé" << QString() << "Terminé"
                                   << "Terminé";
        QTest::newRow("with code") << "Chargement de la tournée"
                                   << "R042"
                                   << "Chargement de la tournée :\nR042"
                                   << "Chargement de la tournée : R042";
    }

    void actionTexts() {
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(QString, label);
        QFETCH(QString, entry);
        GraphicWidget page;
        // A prior action shows that the list appends in order while the label holds only the
        // latest action.
        page.displayAction("earlier", "");
        page.displayAction(action, code);
        QCOMPARE(page.actionText(), label);
        QCOMPARE(page.listedActions(), QStringList({"earlier", entry}));
    }

    void newestEntryStaysVisible() {
        GraphicWidget page;
        page.resize(300, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (int i = 0; i < 60; ++i)
            page.displayAction(QString("action %1").arg(i), "");
        auto* list = page.findChild<QListWidget*>();
        QVERIFY(list);
        // Pending layout and scroll events are processed before the last item's rectangle is read,
        // so the check sees the list after it has scrolled.
        QApplication::processEvents();
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        QVERIFY(list->viewport()->rect().contains(last.center()));
    }

    void percentIsClamped_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("shown");
        QTest::newRow("a third") << 33 << 33;
        QTest::newRow("full") << 100 << 100;
        // Out-of-range values go to the nearest bound: 150 shows 100, and -5 shows 0.
        QTest::newRow("above") << 150 << 100;
        QTest::newRow("below") << -5 << 0;
    }

    void percentIsClamped() {
        QFETCH(int, percent);
        QFETCH(int, shown);
        GraphicWidget page;
        // Starting from 50 means that neither bound can be reached except by clamping the new
        // value.
        page.displayPercent(50);
        page.displayPercent(percent);
        QCOMPARE(page.percent(), shown);
    }

    void connectionProblemIsModalCriticalBox() {
        GraphicWidget page;
        QString text;
        QString informative;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool seen = false;
        // The box runs its own loop; close it from inside that loop once it is up.
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = true;
            text = box->text();
            informative = box->informativeText();
            icon = box->icon();
            box->accept();
        });
        poll.start();
        // A modal still open after five seconds is closed, so the test cannot hang. If the poll
        // never caught the box, seen stays false and the check fails.
        QTimer::singleShot(5000, [] {
            if (QWidget* w = QApplication::activeModalWidget())
                w->close();
        });
        // Runs the box's own event loop until the poll accepts it or the fallback closes it.
        page.displayConnectionProblem();
        poll.stop();
        QVERIFY(seen);
        QCOMPARE(text, QString::fromUtf8("Problème de connexion"));
        QCOMPARE(informative,
                 QString::fromUtf8("Un problème est survenue pendant la communication avec le(s) appareil(s)"));
        QCOMPARE(icon, QMessageBox::Critical);
    }
};

TS_TEST(GraphicWidgetTest)
#include "tst_graphic_widget.moc"
