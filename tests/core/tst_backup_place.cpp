#include "BackupPlace.h"

#include <LogInitializer.h>
#include <ProgramFolder.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/stat.h>

#include "FolderSnapshot.h"
#include "KeptPlace.h"
#include "MendText.h"
#include "OtherAccount.h"
#include "RefusingFolder.h"
#include "ScratchFilesystem.h"
#include "SeededDraw.h"
#include "StillWrittenFile.h"
#include "TestFiles.h"
#include "TestRegistry.h"
#include "ThreadAccount.h"

namespace {
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
bool put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
// Another account sharing the program folder, and an unprivileged account whose
// copies are kept there; both known to the system by number alone.
constexpr uid_t kOther = 4501;
constexpr uid_t kRunner = 4502;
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

    // Another account sharing the program folder puts its own name under
    // "backup" first, or takes away in its own folder there what its rights
    // still seem to give (an access control list refusing the unprivileged
    // account, the immutable flag, which refuses root too). Whichever account
    // keeps a copy then (an unprivileged one, that other account itself, root),
    // the copy is kept: in the usual place where every folder on the way takes
    // the folder it makes there, else in a folder of its own beside the
    // handheld's, said in a Warn line with what refused it; nothing of the other
    // account's is followed, changed or removed, and no copy of that account's
    // saves this account its copy of the minute.
    void anotherAccountsNameUnderBackup_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<uid_t>("who");
        QTest::addColumn<bool>("usual");  // the copy goes to the usual place
        QTest::addColumn<QString>("why"); // what the Warn line says refused the usual place
        const QList<QPair<QString, uid_t>> accounts{
            {"an unprivileged account", kRunner}, {"that account itself", kOther}, {"root", 0}};
        for (const auto& account : accounts) {
            const auto row = [&](const QString& what, const QString& left, const QList<uid_t>& usualFor,
                                 const QString& why = QString()) {
                QTest::newRow(qPrintable(account.first + ": " + what))
                    << left << account.second << usualFor.contains(account.second) << why;
            };
            row("its folder, kept to itself, at <serial>", "private", {kOther});
            row("its link at <serial>", "link", {});
            row("its dated folder, kept to itself, in a <serial> open to all", "private day", {kOther});
            row("its named pipe at <serial>", "pipe", {});
            row("its folder open to all but not sticky at <serial>", "not sticky", {kOther});
            // Root passes the list as every right; what refuses root too is the immutable flag.
            const QString listed = "an access control list on it refuses this account";
            if (account.second != 0) {
                row("its folder open to all at <serial>, whose access control list refuses the unprivileged account",
                    "listed", {kOther}, listed);
                row("its dated folder open to all, whose access control list refuses the unprivileged account",
                    "listed day", {kOther}, listed);
            }
            row("its folder open to all at <serial>, immutable", "immutable", {}, "it is immutable");
            row("its dated folder open to all, immutable", "immutable day", {}, "it is immutable");
        }
        // The plain shared case: the other account's copy of this minute, made by the sharing rule.
        QTest::newRow("an unprivileged account: that account's copy of this minute in a shared dated folder")
            << "shared copy" << kRunner << true << QString();
    }
    void anotherAccountsNameUnderBackup() {
        QFETCH(QString, left);
        QFETCH(uid_t, who);
        QFETCH(bool, usual);
        QFETCH(QString, why);
        const QString missing = support::OtherAccount::unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        // A folder open to all, its "backup" as the installer makes it.
        const support::OtherAccount::SharedFolder folder(01777);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        QVERIFY(support::putFile(folder.filePath("sorbenne.db"), "database", 0644));
        QVERIFY(support::putFile(folder.filePath("round.rtr"), "round", 0644));
        QVERIFY(QDir(folder.path()).mkdir("backup"));
        QCOMPARE(::chmod(QFile::encodeName(folder.filePath("backup")).constData(), 03777), 0);
        const QString serial = folder.filePath("backup/SIM0001");
        const QString others = folder.filePath("others-own");
        QCOMPARE(support::OtherAccount::put(kOther, "folder", others), QString());
        const auto chmodTo = [](const QString& path, mode_t mode) {
            return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
        };
        if (left == "private") {
            QCOMPARE(support::OtherAccount::put(kOther, "folder", serial), QString());
            QVERIFY(chmodTo(serial, 0700));
        } else if (left == "link") {
            QCOMPARE(support::OtherAccount::put(kOther, "link", serial, others), QString());
        } else if (left == "pipe") {
            QCOMPARE(support::OtherAccount::put(kOther, "pipe", serial), QString());
        } else if (left == "not sticky") {
            QCOMPARE(support::OtherAccount::put(kOther, "folder", serial), QString());
            QVERIFY(chmodTo(serial, 0777));
        } else if (left == "listed" || left == "immutable") {
            QCOMPARE(support::OtherAccount::put(kOther, "folder", serial), QString());
            QVERIFY(chmodTo(serial, 03777));
        } else if (left == "listed day" || left == "immutable day") {
            QCOMPARE(support::OtherAccount::put(kOther, "folder", serial), QString());
            QVERIFY(chmodTo(serial, 03777));
            QCOMPARE(support::OtherAccount::put(kOther, "folder", serial + "/20261214"), QString());
            QVERIFY(chmodTo(serial + "/20261214", 03777));
        } else {
            // The handheld's folder as the sharing rule makes it, and in it the
            // other account's day with its copy of this minute.
            QCOMPARE(support::OtherAccount::put(kOther, "folder", serial), QString());
            QVERIFY(chmodTo(serial, 03777));
            QCOMPARE(support::OtherAccount::put(kOther, "folder", serial + "/20261214"), QString());
            QCOMPARE(support::OtherAccount::put(kOther, "folder", serial + "/20261214/101500"), QString());
            QVERIFY(chmodTo(serial + "/20261214", left == "shared copy" ? 03777 : 0700));
            QVERIFY(chmodTo(serial + "/20261214/101500", left == "shared copy" ? 03777 : 0700));
        }
        // What refuses the folder this account makes there, its mode bits as they were.
        const QString refusing = left.endsWith(" day") ? serial + "/20261214" : serial;
        if (left.startsWith("listed")) {
            const QString listed = support::refuseByAcl(refusing, kRunner);
            if (!listed.isEmpty())
                QSKIP(qPrintable(listed));
        }
        std::unique_ptr<support::ImmutableFolder> immutable;
        if (left.startsWith("immutable")) {
            immutable = std::make_unique<support::ImmutableFolder>(refusing);
            if (!immutable->problem().isEmpty())
                QSKIP(qPrintable(immutable->problem()));
        }
        const QMap<QString, QString> before = support::snapshotBeneath(folder.path());
        QVERIFY(support::putFile(folder.filePath("tessaline.log"), QByteArray(), 0666));
        // As a run: the program folder is its current folder, its log beside.
        const support::KeptPlace kept;
        setProgramFolder(folder.path());
        io::log::initializer::m_logFileName = QFile::encodeName(folder.filePath("tessaline.log")).toStdString();
        QDir::setCurrent(folder.path());

        std::unique_ptr<support::ThreadAccount> account;
        if (who != 0) {
            account = std::make_unique<support::ThreadAccount>(who, who);
            QVERIFY2(account->problem().isEmpty(), qPrintable(account->problem()));
        }
        const BackupPlace place(&m_clock);
        const bool hadCopy = place.hasCopyOfThisMinute("SIM0001");
        QString failure;
        const QString copy = place.keep("SIM0001", "sorbenne.db", "sorbenne.db", QString(), &failure);
        const bool hasCopy = place.hasCopyOfThisMinute("SIM0001");
        // The batch's round file goes beside its database's copy.
        QString batchFolder = QFileInfo(copy).path();
        BackupPlace::RoundFile round;
        const bool roundKept = place.keepRoundFile("SIM0001", "round.rtr", batchFolder, round);
        account.reset();
        immutable.reset();
        const QByteArray log = support::fileContents(folder.filePath("tessaline.log"));

        // Its own copy of this minute counts; another account's never does.
        QCOMPARE(hadCopy, who == kOther && (left == "private day" || left == "shared copy"));
        QVERIFY2(!copy.isEmpty(), qPrintable(failure));
        QVERIFY2(hasCopy, qPrintable(copy));
        QCOMPARE(support::fileContents(copy), QByteArray("database"));
        QVERIFY2(roundKept && round.backup == batchFolder + "/SIM0001_roundImport.rtr",
                 qPrintable(round.backup + round.backupFailure));
        QCOMPARE(support::fileContents(round.backup), QByteArray("round"));
        struct stat made {};
        QCOMPARE(::lstat(QFile::encodeName(copy).constData(), &made), 0);
        QCOMPARE(made.st_uid, who);
        // Its folder, closed to other accounts while the copy went in, is shared
        // now by the rule of the folder that holds it, as the folders above it are.
        struct stat copyFolder {};
        struct stat holder {};
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(copy).path()).constData(), &copyFolder), 0);
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(QFileInfo(copy).path()).path()).constData(), &holder), 0);
        const mode_t openToAll = (holder.st_mode & S_IWOTH) ? S_IWOTH | S_ISVTX : 0;
        QVERIFY2((copyFolder.st_mode & (S_IWOTH | S_ISVTX)) == openToAll,
                 qPrintable(QString::number(copyFolder.st_mode & 07777, 8)));
        const QRegularExpression usualPlace("^\\./backup/SIM0001/20261214/101503/sorbenne\\.db$");
        const QRegularExpression ownPlace("^\\./backup/(SIM0001-[A-Za-z0-9]{6})/20261214/101503/sorbenne\\.db$");
        QVERIFY2((usual ? usualPlace : ownPlace).match(copy).hasMatch(), qPrintable(copy));
        if (!usual)
            QVERIFY2(log.contains("./backup/SIM0001") &&
                         log.contains(why.toUtf8() + ": the backup copy sorbenne.db is kept in " +
                                      QFileInfo(copy).path().toUtf8() + " instead"),
                     log.constData());
        // What was made lies in the copy's own folders alone.
        const QString made0 =
            folder.filePath(usual ? "backup/SIM0001/20261214" : "backup/" + ownPlace.match(copy).captured(1));
        for (const QString& change : support::snapshotChanges(before, support::snapshotBeneath(folder.path())))
            QVERIFY2(change.startsWith(made0) || change.startsWith(folder.filePath("tessaline.log")),
                     qPrintable(change));
    }

    // "backup" itself is the program folder's, which the installer makes for its
    // owner: another account's link or folder kept to itself there (by its rights
    // or by an access control list) refuses the copy, naming who may remove that
    // name, and is left as it is. The owner's own, whose list refuses this
    // account, is named with the command that takes the list away.
    void anotherAccountsBackupFolder_data() {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("said");
        QTest::newRow("its link") << "link"
                                  << "@dir/backup is a symbolic link; the program never follows one there: <who> "
                                     "removes the link (rm '@dir/backup')";
        QTest::newRow("its folder kept to itself")
            << "private"
            << "@dir/backup belongs to user 4501 and is not shared with this account (user 4502): <who> removes it "
               "(rm -r '@dir/backup')";
        QTest::newRow("its folder open to all, whose access control list refuses this account")
            << "listed"
            << "@dir/backup belongs to user 4501 and is not shared with this account (user 4502): <who> removes it "
               "(rm -r '@dir/backup')";
        QTest::newRow("the program folder owner's, whose access control list refuses this account")
            << "owner's listed"
            << "cannot make the folder @dir/backup/SIM0001: @dir/backup cannot be written by this account (user "
               "4502): Permission denied; it belongs to user root (0), whose access control list on it refuses this "
               "account. To let every account that shares its folder write it, root runs: setfacl -b '@dir/backup'";
    }
    void anotherAccountsBackupFolder() {
        QFETCH(QString, left);
        QFETCH(QString, said);
        const QString missing = support::OtherAccount::unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        const support::OtherAccount::SharedFolder folder(01777);
        QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
        QVERIFY(support::putFile(folder.filePath("sorbenne.db"), "database", 0644));
        const QString others = folder.filePath("others-own");
        QCOMPARE(support::OtherAccount::put(kOther, "folder", others), QString());
        const QByteArray backup = QFile::encodeName(folder.filePath("backup"));
        if (left == "link") {
            QCOMPARE(support::OtherAccount::put(kOther, "link", folder.filePath("backup"), others), QString());
        } else if (left == "owner's listed") {
            QVERIFY(QDir(folder.path()).mkdir("backup"));
            QCOMPARE(::chmod(backup.constData(), 03777), 0);
        } else {
            QCOMPARE(support::OtherAccount::put(kOther, "folder", folder.filePath("backup")), QString());
            QCOMPARE(::chmod(backup.constData(), left == "private" ? 0700 : 03777), 0);
        }
        if (left.endsWith("listed")) {
            const QString listed = support::refuseByAcl(folder.filePath("backup"), kRunner);
            if (!listed.isEmpty())
                QSKIP(qPrintable(listed));
        }
        const QMap<QString, QString> before = support::snapshotBeneath(folder.path());
        // As a run: the program folder is its current folder.
        const support::KeptPlace kept;
        setProgramFolder(folder.path());
        QDir::setCurrent(folder.path());
        QString failure;
        QString copy;
        {
            support::ThreadAccount account(kRunner, kRunner);
            QVERIFY2(account.problem().isEmpty(), qPrintable(account.problem()));
            copy = BackupPlace(&m_clock).keep("SIM0001", "sorbenne.db", "sorbenne.db", QString(), &failure);
        }
        QCOMPARE(copy, QString());
        QCOMPARE(support::withWho(failure), "cannot create the backup folder ./backup/SIM0001/20261214/101503: " +
                                                QString(said).replace("@dir", folder.path()));
        QCOMPARE(support::snapshotChanges(before, support::snapshotBeneath(folder.path())), QStringList());
    }

    // Generated from a printed seed (TS_BACKUP_PLACE_SEED gives one run's cases
    // again): the handheld's folder under "backup" and its day's folder, each
    // missing or a folder of the other account, of the unprivileged account or
    // of root, of any rights, with an access control list refusing the
    // unprivileged account, the immutable flag or neither; the copy kept by the
    // unprivileged account, the other account or root. The copy is always kept,
    // whole: in the usual place where it takes the copy's folders, else beside it,
    // which a Warn line says; nothing that was there before changes, and nothing
    // is made outside "backup".
    void whateverRefusesTheUsualPlaceACopyIsKept() {
        const QString missing = support::OtherAccount::unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        bool given = false;
        quint64 seed = qEnvironmentVariable("TS_BACKUP_PLACE_SEED").toULongLong(&given);
        if (!given)
            seed = QRandomGenerator::global()->generate64();
        qInfo("TS_BACKUP_PLACE_SEED=%llu", seed);
        constexpr int kCases = 60;
        for (int turn = 0; turn < kCases; ++turn) {
            support::SeededDraw draw(seed + quint64(turn));
            const support::OtherAccount::SharedFolder folder(01777);
            QVERIFY2(folder.problem().isEmpty(), qPrintable(folder.problem()));
            QVERIFY(support::putFile(folder.filePath("sorbenne.db"), "database", 0644));
            QVERIFY(QDir(folder.path()).mkdir("backup"));
            QCOMPARE(::chmod(QFile::encodeName(folder.filePath("backup")).constData(), 03777), 0);
            const uid_t who = draw.one<uid_t>({kRunner, kOther, 0});
            QString described = QString("case %1 (TS_BACKUP_PLACE_SEED=%2), kept by %3:").arg(turn).arg(seed).arg(who);
            // Made from the outermost in, refused once all are there.
            QStringList levels{folder.filePath("backup/SIM0001")};
            if (draw.one<bool>({true, false}))
                levels << levels.first() + "/20261214";
            const int made = draw.one<int>({0, 1, 2, 2});
            std::vector<std::unique_ptr<support::ImmutableFolder>> flags;
            QStringList refusals;
            for (int i = 0; i < qMin(made, int(levels.size())); ++i) {
                const uid_t owner = draw.one<uid_t>({kOther, kOther, kRunner, 0});
                const mode_t mode = draw.one<mode_t>({0700, 0755, 0777, 01777, 03777, 02775});
                const QByteArray level = QFile::encodeName(levels.at(i));
                QCOMPARE(::mkdir(level.constData(), 0700), 0);
                QVERIFY(::chown(level.constData(), owner, owner) == 0 && ::chmod(level.constData(), mode) == 0);
                refusals << draw.one<QString>({"none", "none", "list", "immutable"});
                described +=
                    QString(" %1 of %2, %3, %4;").arg(levels.at(i)).arg(owner).arg(mode, 0, 8).arg(refusals.last());
            }
            for (int i = refusals.size() - 1; i >= 0; --i) {
                if (refusals.at(i) == "list") {
                    const QString listed = support::refuseByAcl(levels.at(i), kRunner);
                    if (!listed.isEmpty())
                        QSKIP(qPrintable(listed));
                } else if (refusals.at(i) == "immutable") {
                    flags.push_back(std::make_unique<support::ImmutableFolder>(levels.at(i)));
                    if (!flags.back()->problem().isEmpty())
                        QSKIP(qPrintable(flags.back()->problem()));
                }
            }
            QVERIFY(support::putFile(folder.filePath("tessaline.log"), QByteArray(), 0666));
            const QMap<QString, QString> before = support::snapshotBeneath(folder.path());
            const support::KeptPlace kept;
            setProgramFolder(folder.path());
            io::log::initializer::m_logFileName = QFile::encodeName(folder.filePath("tessaline.log")).toStdString();
            QDir::setCurrent(folder.path());
            QString failure;
            QString copy;
            {
                std::unique_ptr<support::ThreadAccount> account;
                if (who != 0) {
                    account = std::make_unique<support::ThreadAccount>(who, who);
                    QVERIFY2(account->problem().isEmpty(), qPrintable(account->problem()));
                }
                copy = BackupPlace(&m_clock).keep("SIM0001", "sorbenne.db", "sorbenne.db", QString(), &failure);
            }
            flags.clear();
            const QByteArray log = support::fileContents(folder.filePath("tessaline.log"));
            QVERIFY2(!copy.isEmpty(), qPrintable(described + "\n" + failure));
            QVERIFY2(support::fileContents(copy) == "database", qPrintable(described + " " + copy));
            const bool beside = QRegularExpression("^\\./backup/SIM0001-[A-Za-z0-9]{6}/20261214/101503/sorbenne\\.db$")
                                    .match(copy)
                                    .hasMatch();
            QVERIFY2(beside || copy == "./backup/SIM0001/20261214/101503/sorbenne.db",
                     qPrintable(described + " " + copy));
            QVERIFY2(beside == log.contains(" instead"), qPrintable(described + "\n" + log));
            for (const QString& change : support::snapshotChanges(before, support::snapshotBeneath(folder.path())))
                QVERIFY2(change.startsWith(folder.filePath("tessaline.log")) ||
                             (change.contains(": none -> ") && change.startsWith(folder.filePath("backup/"))),
                         qPrintable(described + " changed " + change));
        }
    }

    void serialsStayInsideTheirFolder() {
        QCOMPARE(BackupPlace::freshFolder("../../etc", m_clock.now()), QString("./backup/______etc/20261214/101503"));
    }
};

TS_TEST(BackupPlaceTest)
#include "tst_backup_place.moc"
