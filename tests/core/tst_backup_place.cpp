#include "BackupPlace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

    void serialsStayInsideTheirFolder() {
        QCOMPARE(BackupPlace::freshFolder("../../etc", m_clock.now()), QString("./backup/______etc/20261214/101503"));
    }
};

TS_TEST(BackupPlaceTest)
#include "tst_backup_place.moc"
