#include "FolderWaitWindow.h"
#include "ProgramFolderLock.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "TestRegistry.h"

#include <memory>

namespace {

FolderWaitWindow* shownWaitWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<FolderWaitWindow*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

} // namespace

// A window mode that finds its program folder held by another run shows why it
// waits, and the person may stop waiting.
class FolderWaitWindowTest : public QObject {
    Q_OBJECT

private slots:
    void wait_data() {
        QTest::addColumn<QString>("holder"); // what the other run does meanwhile
        QTest::addColumn<QString>("person"); // what the person does meanwhile
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("acquired");
        QTest::addColumn<bool>("windowShown");
        QTest::addColumn<QString>("failure");
        QTest::newRow("free folder") << "none"
                                     << "nothing" << 10000 << true << false << "";
        QTest::newRow("holder ends") << "ends"
                                     << "nothing" << 10000 << true << true << "";
        QTest::newRow("stop waiting") << "stays"
                                      << "stops" << 10000 << false << true << "stopped waiting after";
        QTest::newRow("window closed") << "stays"
                                       << "closes" << 10000 << false << true << "stopped waiting after";
        QTest::newRow("wait runs out") << "stays"
                                       << "nothing" << 400 << false << true << "gave up after 400 ms";
    }

    void wait() {
        QFETCH(QString, holder);
        QFETCH(QString, person);
        QFETCH(int, waitMs);
        QFETCH(bool, acquired);
        QFETCH(bool, windowShown);
        QFETCH(QString, failure);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        auto other = std::make_unique<ProgramFolderLock>(dir.path());
        if (holder != "none")
            QVERIFY(other->acquire(0));

        // What the window said, read while it is on screen.
        bool seen = false;
        QString text;
        QString folder;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, [&] {
            FolderWaitWindow* window = shownWaitWindow();
            if (!window || seen)
                return;
            seen = true;
            text = window->findChild<QLabel*>("waitText")->text();
            folder = window->findChild<QLabel*>("waitFolder")->toolTip();
            if (holder == "ends")
                other.reset();
            else if (person == "stops")
                QTest::mouseClick(window->findChild<QPushButton*>("stopWaitingButton"), Qt::LeftButton);
            else if (person == "closes")
                window->close();
        });
        watch.start();

        ProgramFolderLock lock(dir.path());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(FolderWaitWindow::wait(lock, dir.path(), waitMs, 20), acquired);
        watch.stop();
        QCOMPARE(lock.isHeld(), acquired);
        QCOMPARE(seen, windowShown);
        QVERIFY2(!shownWaitWindow(), "the window stays after the wait");
        if (windowShown) {
            QVERIFY2(text.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(text));
            QCOMPARE(folder, QDir::toNativeSeparators(dir.path()));
        }
        if (!acquired) {
            QVERIFY(lock.heldByAnother());
            QVERIFY2(lock.failureText().contains(failure), qPrintable(lock.failureText()));
            if (person != "nothing")
                QVERIFY2(clock.elapsed() < waitMs / 2, qPrintable(QString::number(clock.elapsed())));
        }
    }
};

TS_TEST(FolderWaitWindowTest)
#include "tst_folder_wait_window.moc"
