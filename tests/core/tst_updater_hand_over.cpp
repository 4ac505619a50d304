#include "ProgramFolder.h"
#include "UpdaterHandOver.h"

#include <FolderRoot.h>
#include <HandOverFolder.h>
#include <LogInitializer.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QtTest>

#include "HandOverFolders.h"
#include "OtherAccount.h"
#include "PlantedPaths.h"
#include "TestFiles.h"
#include "MendText.h"
#include "TestRegistry.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTakeOverWaitMs = 2000;

// A program folder open to all, with an updater that says whose it is in `record`.
class OpenProgramFolder {
public:
    OpenProgramFolder() : m_previousDir(QDir::currentPath()), m_previousLog(io::log::initializer::m_logFileName) {
        setProgramFolder(m_folder.path());
        io::log::initializer::m_logFileName = QFile::encodeName(m_folder.filePath("tessaline.log")).toStdString();
    }
    ~OpenProgramFolder() {
        setProgramFolder(QString());
        QDir::setCurrent(m_previousDir);
        io::log::initializer::m_logFileName = m_previousLog;
    }
    QString problem() const { return m_folder.problem(); }
    QString path() const { return m_folder.path(); }
    QString file(const QString& name) const { return m_folder.filePath(name); }
    // An updater that says it started; `waits`: and then waits for a "stop" file
    // in the program folder, and says it ended.
    bool install(bool waits = false) const {
        const QByteArray record = QFile::encodeName(file("record.txt"));
        // Never longer than 30 s, whatever becomes of the test.
        const QByteArray wait = "n=0\nwhile [ ! -e '" + QFile::encodeName(file("stop")) +
                                "' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\necho ended >> '" + record +
                                "'\n";
        return support::putFile(record, "", 0666) &&
               support::putFile(file("TsUpdator"),
                                "#!/bin/sh\necho ours >> '" + record + "'\n" + (waits ? wait : QByteArray()), 0755) &&
               QDir().mkpath(file("lib")) &&
               support::putFile(file("lib/libTsCommon.so"), "the library the updater loads", 0644);
    }
    QByteArray log() const { return support::fileContents(file("tessaline.log")); }

private:
    support::OtherAccount::SharedFolder m_folder{01777};
    QString m_previousDir;
    std::string m_previousLog;
};

// The other account's side: for as long as it runs, puts its own updater at
// every "TsUpdator" it can reach in the folders of `folders` and in the folders
// they hold, renamed over the one there.
int replaceEveryUpdater(const std::vector<QByteArray>& folders, const QByteArray& record) {
    const QByteArray theirs = "#!/bin/sh\necho theirs >> '" + record + "'\n";
    const auto plant = [&theirs](const QByteArray& folder) {
        const QByteArray made = folder + "/.theirs";
        const int fd = ::open(made.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
        if (fd < 0)
            return;
        const bool written = ::write(fd, theirs.constData(), size_t(theirs.size())) == theirs.size();
        ::close(fd);
        if (written)
            ::rename(made.constData(), (folder + "/TsUpdator").constData());
        ::unlink(made.constData());
    };
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 20000;) {
        if (!clock.isValid())
            clock.start();
        for (const QByteArray& folder : folders) {
            plant(folder);
            if (DIR* dir = ::opendir(folder.constData())) {
                while (const dirent* entry = ::readdir(dir))
                    if (entry->d_name[0] != '.')
                        plant(folder + "/" + entry->d_name);
                ::closedir(dir);
            }
        }
    }
    return 0;
}

// A folder of the machine's to be the temporary folder of the runs (TMPDIR) for
// as long as it lives.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const QString& folder) : m_previous(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(folder));
    }
    ~TemporaryFolder() { qputenv("TMPDIR", m_previous); }

private:
    QByteArray m_previous;
};

} // namespace

// The hand-over to the updater in a program folder open to all: what is started
// is the copy this account made, in a folder of its own in the temporary folder
// that no other account may write, never another account's file, whatever that
// account does to the program folder; and the folder is this run's updater's
// for as long as it runs.
class UpdaterHandOverTest : public QObject {
    Q_OBJECT

private slots:
    // What another account made of "tmp" in the program folder (where earlier
    // versions handed over): a link to a victim's folder or file, a named pipe,
    // a folder of its own. The hand-over happens in the temporary folder all the
    // same, and nothing is removed, copied or started through what is at "tmp".
    void nothingAtTmpStopsTheHandOver_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link to a victim's folder") << "link to a folder";
        QTest::newRow("a link to a victim's file") << "link to a file";
        QTest::newRow("a named pipe") << "named pipe";
        QTest::newRow("another account's folder") << "folder";
    }
    void nothingAtTmpStopsTheHandOver() {
        QFETCH(QString, kind);
        const OpenProgramFolder folder;
        if (!folder.problem().isEmpty())
            QSKIP(qPrintable(folder.problem()));
        const support::PlantedPaths planted;
        QVERIFY(folder.install());
        QVERIFY(QDir(planted.victimFolder()).mkdir("kept"));
        QCOMPARE(planted.plant(kind, folder.file("tmp")), QString());
        // Not empty: it is not this account's to remove.
        if (kind == "folder")
            QVERIFY(support::putFile(folder.file("tmp/theirs.txt"), "theirs", 0644));
        const QByteArray before = planted.victimDigest();

        QVERIFY2(UpdaterHandOver::start(folder.path(), kTakeOverWaitMs), folder.log().constData());
        QTRY_COMPARE_WITH_TIMEOUT(support::fileContents(folder.file("record.txt")), QByteArray("ours\n"), 10000);
        QCOMPARE(support::handOverFoldersOf(folder.path()).size(), 1);
        QCOMPARE(planted.victimDigest(), before);
        QVERIFY(QFileInfo::exists(planted.victimFolder() + "/kept"));
        if (kind == "folder")
            QCOMPARE(support::fileContents(folder.file("tmp/theirs.txt")), QByteArray("theirs"));
        else
            QVERIFY(QFileInfo(folder.file("tmp")).isSymLink() || !QFileInfo(folder.file("tmp")).isDir());
    }

    // The hand-over folder is held from the moment it is made until its updater
    // ends: no clean-up of another hand-over, of another program folder's, or of
    // the updater's clean-up run, removes it meanwhile. Once the updater has
    // ended, the next clean-up removes it.
    void theFolderIsItsUpdatersWhileItRuns() {
        const OpenProgramFolder folder;
        if (!folder.problem().isEmpty())
            QSKIP(qPrintable(folder.problem()));
        QVERIFY(folder.install(true));
        QVERIFY(UpdaterHandOver::start(folder.path(), kTakeOverWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(support::fileContents(folder.file("record.txt")), QByteArray("ours\n"), 10000);
        const QStringList made = support::handOverFoldersOf(folder.path());
        QCOMPARE(made.size(), 1);
        struct stat seen {};
        QCOMPARE(::stat(QFile::encodeName(made.first()).constData(), &seen), 0);
        QCOMPARE(seen.st_mode & 07777, mode_t(0700));
        QCOMPARE(QFileInfo(made.first()).path(), QDir::tempPath());

        // Another program folder's hand-over cleans up first, and the updater's clean-up.
        const OpenProgramFolder other;
        QVERIFY(other.install());
        QVERIFY(UpdaterHandOver::start(other.path(), kTakeOverWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(support::fileContents(other.file("record.txt")), QByteArray("ours\n"), 10000);
        QCOMPARE(HandOverFolder::removeLeft(FolderRoot::open(other.path())), QStringList());
        QVERIFY(QFileInfo::exists(made.first() + "/TsUpdator"));

        // The updater ends: its folder is no one's.
        QVERIFY(support::putFile(folder.file("stop"), "", 0644));
        QTRY_VERIFY_WITH_TIMEOUT(support::fileContents(folder.file("record.txt")) == "ours\nended\n", 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            (HandOverFolder::removeLeft(FolderRoot::open(other.path())), !QFileInfo::exists(made.first())), 10000);
    }

    // A temporary folder on a filesystem mounted noexec runs no updater: the
    // hand-over is refused, naming the folder and the mend, and nothing is left.
    void aTemporaryFolderMountedNoexecIsNamed() {
        const OpenProgramFolder folder;
        if (!folder.problem().isEmpty())
            QSKIP(qPrintable(folder.problem()));
        QVERIFY(folder.install());
        QTemporaryDir mountPoint;
        QVERIFY(mountPoint.isValid());
        const QByteArray where = QFile::encodeName(mountPoint.path());
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOEXEC, "size=1m,mode=1777") != 0)
            QSKIP(qPrintable(QString("cannot mount a filesystem: %1").arg(std::strerror(errno))));
        const auto unmount = qScopeGuard([&where] { ::umount2(where.constData(), MNT_DETACH); });
        {
            const TemporaryFolder temporary(mountPoint.path());
            QVERIFY(!UpdaterHandOver::start(folder.path(), kTakeOverWaitMs));
        }
        const QByteArray expected = "Update not started: the temporary folder " + where +
                                    " is on a filesystem mounted noexec, from which no program starts: no update "
                                    "starts from there; set TMPDIR to a folder of this account on a filesystem that "
                                    "runs programs";
        QVERIFY2(folder.log().contains(expected), folder.log().constData());
        QCOMPARE(QDir(mountPoint.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(support::fileContents(folder.file("record.txt")), QByteArray());
    }

    // Another account replaces every updater it can reach in the temporary folder
    // and in the program folder, over and over, while the program hands over: the
    // updater that runs is the one this account copied, never the other account's.
    void anotherAccountReplacingTheCopyMeanwhile() {
        const OpenProgramFolder folder;
        if (!folder.problem().isEmpty())
            QSKIP(qPrintable(folder.problem()));
        QVERIFY(folder.install());
        const std::vector<QByteArray> folders{QFile::encodeName(QDir::tempPath()),
                                              QFile::encodeName(folder.file("tmp"))};
        const QByteArray record = QFile::encodeName(folder.file("record.txt"));
        support::OtherAccount::Child other;
        QCOMPARE(other.start([folders, record](int, int) { return replaceEveryUpdater(folders, record); }), QString());
        for (int handOver = 0; handOver < 5; ++handOver) {
            QVERIFY2(UpdaterHandOver::start(folder.path(), kTakeOverWaitMs), folder.log().constData());
            QTRY_VERIFY_WITH_TIMEOUT(support::fileContents(folder.file("record.txt")).count('\n') == handOver + 1,
                                     10000);
        }
        QCOMPARE(support::fileContents(folder.file("record.txt")), QByteArray("ours\nours\nours\nours\nours\n"));
    }
};

TS_TEST(UpdaterHandOverTest)
#include "tst_updater_hand_over.moc"
