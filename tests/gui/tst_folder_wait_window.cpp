/*
 * Tests FolderWaitWindow::wait, which tries to take a ProgramFolderLock on a folder held by
 * another lock and, while waiting, shows a window naming the holder. wait returns once the lock is
 * taken, the person stops waiting, or the time runs out. The test reads and acts on the window
 * from a timer, because wait holds the event loop until it returns. Separate tests check
 * holderText's wording and the holder file that the lock writes for a waiting run to read.
 */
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

// Returns the first visible FolderWaitWindow among the top-level widgets, or null when none is
// shown; this also lets the test check that wait closes its window.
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
        // Stopping, closing the window and pressing Escape all end the wait with the same failure
        // text.
        QTest::newRow("stop waiting") << "stays"
                                      << "stops" << 10000 << false << true << "stopped waiting after";
        QTest::newRow("window closed") << "stays"
                                       << "closes" << 10000 << false << true << "stopped waiting after";
        QTest::newRow("escape pressed") << "stays"
                                        << "escapes" << 10000 << false << true << "stopped waiting after";
        // With 400 ms and nobody acting, the wait runs out, and the failure text gives the time
        // waited.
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
        // The other lock stands for a second run. With holder "none" it never acquires, so the
        // folder is free and no window should appear.
        auto other = std::make_unique<ProgramFolderLock>(dir.path());
        if (holder != "none") {
            QVERIFY(other->acquire(0));
            // The record gives the tools mode and no status file, so the window can name the
            // holder.
            other->recordStatusPath(QString(), ProgramFolderLock::kToolsMode);
        }

        // What the window said, read while it is on screen.
        bool seen = false;
        QString text;
        QString folder;
        QTimer watch;
        watch.setInterval(10);
        // The timer fires every 10 ms while wait runs its own event loop. seen makes it read the
        // window and act exactly once.
        connect(&watch, &QTimer::timeout, [&] {
            FolderWaitWindow* window = shownWaitWindow();
            if (!window || seen)
                return;
            seen = true;
            text = window->findChild<QLabel*>("waitText")->text();
            folder = window->findChild<QLabel*>("waitFolder")->toolTip();
            // Destroying the other lock releases the folder, which lets the waiting lock be taken.
            if (holder == "ends")
                other.reset();
            else if (person == "stops")
                QTest::mouseClick(window->findChild<QPushButton*>("stopWaitingButton"), Qt::LeftButton);
            else if (person == "closes")
                window->close();
            else if (person == "escapes")
                QTest::keyClick(window, Qt::Key_Escape);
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
            // The holder's process is this test's own process, because the other lock lives in it.
            QVERIFY2(text.contains(QString::number(QCoreApplication::applicationPid())), qPrintable(text));
            // Recorded by the holder: what it is and when it started.
            QVERIFY2(text.contains(QString::fromUtf8("La fenêtre des outils")), qPrintable(text));
            QVERIFY2(text.contains(QString::fromUtf8("démarrée à ")), qPrintable(text));
            QCOMPARE(folder, QDir::toNativeSeparators(dir.path()));
        }
        if (!acquired) {
            QVERIFY(lock.heldByAnother());
            QVERIFY2(lock.failureText().contains(failure), qPrintable(lock.failureText()));
            // An action by the person must end the wait well before the time is up, under half of
            // waitMs.
            if (person != "nothing")
                QVERIFY2(clock.elapsed() < waitMs / 2, qPrintable(QString::number(clock.elapsed())));
        }
    }

    // The holder in a person's words; a holder file of an older run, which holds
    // only its status file, gives its process alone.
    void holderText_data() {
        // A start on the same day as the given present shows only its time, and an earlier day
        // adds its date. An invalid start leaves both out. An empty mode gives the wording for an
        // unknown instance.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QDateTime>("started");
        QTest::addColumn<QString>("text");
        const QDateTime now(QDate(2026, 3, 4), QTime(15, 0));
        QTest::newRow("tools today") << "tools" << QDateTime(QDate(2026, 3, 4), QTime(8, 42))
                                     << QString::fromUtf8("La fenêtre des outils de Tessaline, démarrée à 08:42 "
                                                          "(processus 4321), utilise le dossier du programme :");
        QTest::newRow("script yesterday")
            << "script" << QDateTime(QDate(2026, 3, 3), QTime(23, 5))
            << QString::fromUtf8("Une exécution de script de Tessaline, démarrée le 03/03/2026 à 23:05 "
                                 "(processus 4321), utilise le dossier du programme :");
        QTest::newRow("no start time") << "diagnostic" << QDateTime()
                                       << QString::fromUtf8("La fenêtre de diagnostic de Tessaline (processus "
                                                            "4321) utilise le dossier du programme :");
        QTest::newRow("older holder file")
            << "" << QDateTime()
            << QString::fromUtf8("Une autre instance de Tessaline (processus 4321) utilise le dossier du programme :");
    }
    void holderText() {
        QFETCH(QString, mode);
        QFETCH(QDateTime, started);
        QFETCH(QString, text);
        QCOMPARE(FolderWaitWindow::holderText(4321, mode, started, QDateTime(QDate(2026, 3, 4), QTime(15, 0))), text);
    }

    // The holder file keeps the status file as its first line, which a run of
    // an older version reads alone, and adds the mode, the start time and the
    // process after it; a record naming no process is no one's.
    void holderFileFields() {
        QTemporaryDir dir;
        ProgramFolderLock holder(dir.path());
        QVERIFY(holder.acquire(0));
        // The start time read back must fall between one second before the record and the moment
        // it is checked.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        holder.recordStatusPath(dir.filePath("status.txt"), ProgramFolderLock::kScriptRun);
        ProgramFolderLock waiting(dir.path());
        QCOMPARE(waiting.holderStatusPath(), dir.filePath("status.txt"));
        QCOMPARE(waiting.holderMode(), QString("script"));
        QVERIFY(waiting.holderStarted() >= before && waiting.holderStarted() <= QDateTime::currentDateTimeUtc());
        QFile file(QDir(dir.path()).filePath(ProgramFolderLock::kHolderFileName));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The status path is the first line, ending in a newline, ahead of the fields added after
        // it.
        QCOMPARE(file.readLine(), (dir.filePath("status.txt") + "\n").toUtf8());
        file.close();
        // Written by an older version: the status file alone.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("/office/status.txt");
        file.close();
        // A file holding only a status path counts as no record, so even that path is not
        // reported, and the mode and start time are empty.
        QCOMPARE(waiting.holderStatusPath(), QString());
        QVERIFY(!waiting.holderRecorded());
        QVERIFY(waiting.holderMode().isEmpty());
        QVERIFY(!waiting.holderStarted().isValid());
    }
};

TS_TEST(FolderWaitWindowTest)
#include "tst_folder_wait_window.moc"
