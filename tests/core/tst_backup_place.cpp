#include "BackupPlace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "ScratchFilesystem.h"
#include "StillWrittenFile.h"
#include "TestRegistry.h"

namespace {
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
bool put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
} // namespace

// The one backup place: dated by the clock, numbered when taken, never written
// over. It works beneath the current folder, as beneath the program folder.
class BackupPlaceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_previous;
    FixedClock m_clock{QDateTime(QDate(2026, 12, 14), QTime(10, 15, 3))};

private slots:
    void init() {
        m_previous = QDir::currentPath();
        QDir(m_dir.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        QDir::setCurrent(m_dir.path());
        QVERIFY(put("sorbenne.db", "database"));
        QVERIFY(put("round.rtr", "round"));
    }
    void cleanup() { QDir::setCurrent(m_previous); }

    // Copies of one second go to "_1", "_2", …; an earlier copy is never touched.
    void copiesAreNumberedWhenTaken() {
        const BackupPlace place(&m_clock);
        QCOMPARE(place.keep("SIM0001", "sorbenne.db", "sorbenne.db"),
                 QString("./backup/SIM0001/20261214/101503/sorbenne.db"));
        QCOMPARE(place.keep("SIM0001", "sorbenne.db", "sorbenne.db"),
                 QString("./backup/SIM0001/20261214/101503_1/sorbenne.db"));
        QVERIFY(QDir().mkpath("backup/SIM0001/20261214/101503_2"));
        QCOMPARE(place.keep("SIM0001", "round.rtr", "SIM0001_roundImport.rtr"),
                 QString("./backup/SIM0001/20261214/101503_3/SIM0001_roundImport.rtr"));
        QCOMPARE(contents("backup/SIM0001/20261214/101503_3/SIM0001_roundImport.rtr"), QByteArray("round"));
    }

    // A batch's round file goes beside the batch's database copy while its name is free there.
    void aBatchKeepsItsCopiesTogether() {
        const BackupPlace place(&m_clock);
        const QString database = place.keep("SIM0001", "sorbenne.db", "sorbenne.db");
        const QString folder = QFileInfo(database).path();
        m_clock.advance(5000);
        QCOMPARE(place.keep("SIM0001", "round.rtr", "SIM0001_roundImport.rtr", folder),
                 folder + "/SIM0001_roundImport.rtr");
        // A second round file of the batch gets a folder of its own, dated now.
        QCOMPARE(place.keep("SIM0001", "round.rtr", "SIM0001_roundImport.rtr", folder),
                 QString("./backup/SIM0001/20261214/101508/SIM0001_roundImport.rtr"));
        m_clock.advance(-5000);
    }

    void oneCopyAMinute() {
        const BackupPlace place(&m_clock);
        QVERIFY(!place.hasCopyOfThisMinute("SIM0001"));
        QVERIFY(QDir().mkpath("backup/SIM0001/20261214/101559"));
        QVERIFY(place.hasCopyOfThisMinute("SIM0001"));
        QVERIFY(!place.hasCopyOfThisMinute("SIM0002"));
    }

    void failuresSayWhy() {
        const BackupPlace place(&m_clock);
        QVERIFY(put("backup", "a file where the folder goes"));
        QString failure;
        QVERIFY(place.keep("SIM0001", "sorbenne.db", "sorbenne.db", QString(), &failure).isEmpty());
        QVERIFY(failure.contains("backup folder"));
        QVERIFY(QFile::remove("backup"));
        QVERIFY(place.keep("SIM0001", "missing.rtr", "x.rtr", QString(), &failure).isEmpty());
        QVERIFY(failure.contains("missing.rtr"));
    }

    // A round file is read once: the load reads that copy, which has no name and
    // which nothing done afterwards to the file or to its backup copy (written over,
    // another file renamed over it) changes; the backup copy is written from it,
    // beside the batch's other copies.
    void aRoundFileIsReadOnce() {
        const BackupPlace place(&m_clock);
        const QString database = place.keep("SIM0001", "sorbenne.db", "sorbenne.db");
        QString batchFolder = QFileInfo(database).path();
        const QStringList before = QDir(".").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        BackupPlace::RoundFile round;
        QVERIFY(place.keepRoundFile("SIM0001", "round.rtr", batchFolder, round));
        QCOMPARE(round.refusal, QString());
        QCOMPARE(round.backup, batchFolder + "/SIM0001_roundImport.rtr");
        QCOMPARE(contents(round.backup), QByteArray("round"));
        QCOMPARE(QDir(".").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        const QString loaded = QFile::decodeName(round.loaded.path().c_str());
        QVERIFY(put("round.rtr", "the office's next round"));
        QVERIFY(put(round.backup, "written over"));
        QCOMPARE(contents(loaded), QByteArray("round"));
        QVERIFY(put("other.rtr", "another account's round"));
        QVERIFY(QFile::remove(round.backup) && QFile::rename("other.rtr", round.backup));
        QCOMPARE(contents(loaded), QByteArray("round"));
    }

    // A round file that cannot be read whole is refused, named, and nothing may load
    // it (a file still being written, whatever a later copy would find); one whose
    // backup copy alone cannot be kept (a folder that cannot be made, a full disk)
    // is no refusal: the load goes on without the backup.
    void roundFilesThatCannotBeKept_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("failure");
        QTest::newRow("still being written")
            << "written"
            << "round.rtr"
            << "Cannot read file round.rtr: it changed while it was copied, 3 times: it is still being written"
            << "";
        QTest::newRow("missing") << "none"
                                 << "missing.rtr"
                                 << "Cannot read file missing.rtr: no such file"
                                 << "";
        QTest::newRow("backup folder cannot be made") << "blocked"
                                                      << "round.rtr"
                                                      << ""
                                                      << "cannot create the backup folder";
        QTest::newRow("backup on a full disk") << "full"
                                               << "round.rtr"
                                               << ""
                                               << "cannot copy round.rtr into ./backup/SIM0001/20261214/101503: "
                                                  "cannot write the copy of round.rtr: No space left on device";
    }
    void roundFilesThatCannotBeKept() {
        QFETCH(QString, fault);
        QFETCH(QString, file);
        QFETCH(QString, refusal);
        QFETCH(QString, failure);
        QByteArray round;
        for (int i = 0; i < 2000; ++i)
            round += "1G2" + QByteArray::number(100000 + i) + " METER\r\n";
        QVERIFY(put("round.rtr", round));
        std::unique_ptr<support::StillWrittenFile> office;
        std::unique_ptr<support::FullFilesystem> full;
        if (fault == "written") {
            office = std::make_unique<support::StillWrittenFile>("round.rtr", QByteArray(round).replace("G2", "H2"),
                                                                 support::StillWrittenFile::Destroyed);
            if (!office->problem.isEmpty())
                QSKIP(qPrintable(office->problem));
        } else if (fault == "blocked") {
            QVERIFY(put("backup", "a file where the folder goes"));
        } else if (fault == "full") {
            // The program folder on a disk with room for the round's private copy
            // but none for its backup copy (a link at "backup" to another disk is
            // never followed).
            full = std::make_unique<support::FullFilesystem>(256, false);
            if (!full->problem().isEmpty())
                QSKIP(qPrintable(full->problem()));
            QDir::setCurrent(full->folder());
            QVERIFY(put("round.rtr", round));
            full->fill();
            QVERIFY(full->release(round.size() / 1024 + 8));
        }
        const BackupPlace place(&m_clock);
        QString batchFolder;
        BackupPlace::RoundFile kept;
        QCOMPARE(place.keepRoundFile("SIM0001", file, batchFolder, kept), refusal.isEmpty());
        QCOMPARE(kept.refusal, refusal);
        QCOMPARE(kept.backup, QString());
        QVERIFY2(kept.backupFailure.contains(failure), qPrintable(kept.backupFailure));
        QCOMPARE(kept.loaded.path().empty(), !refusal.isEmpty());
        if (refusal.isEmpty())
            QCOMPARE(contents(QFile::decodeName(kept.loaded.path().c_str())), round);
        QVERIFY(batchFolder.isEmpty());
        office.reset();
        QDir::setCurrent(m_dir.path());
        full.reset();
        QFile::remove("backup");
    }

    void serialsStayInsideTheirFolder() {
        QCOMPARE(BackupPlace::freshFolder("../../etc", m_clock.now()), QString("./backup/______etc/20261214/101503"));
    }
};

TS_TEST(BackupPlaceTest)
#include "tst_backup_place.moc"
