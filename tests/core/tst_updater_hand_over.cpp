#include "ProgramFolder.h"
#include "UpdaterHandOver.h"

#include <LogInitializer.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest>

#include "OtherAccount.h"
#include "PlantedPaths.h"
#include "TestFiles.h"
#include "MendText.h"
#include "TestRegistry.h"

#include <dirent.h>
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
    bool install() const {
        return support::putFile(file("record.txt"), "", 0666) &&
               support::putFile(file("TsUpdator"),
                                "#!/bin/sh\necho ours >> '" + QFile::encodeName(file("record.txt")) + "'\n", 0755) &&
               support::putFile(file("libTsCommon.so"), "the library the updater loads", 0644);
    }
    QByteArray log() const { return support::fileContents(file("tessaline.log")); }

private:
    support::OtherAccount::SharedFolder m_folder{01777};
    QString m_previousDir;
    std::string m_previousLog;
};

// The other account's side: for as long as it runs, puts its own updater at
// every "TsUpdator" it can reach under "tmp", renamed over the one there.
int replaceEveryUpdater(const QByteArray& tmp, const QByteArray& record) {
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
        plant(tmp);
        if (DIR* dir = ::opendir(tmp.constData())) {
            while (const dirent* entry = ::readdir(dir))
                if (entry->d_name[0] != '.')
                    plant(tmp + "/" + entry->d_name);
            ::closedir(dir);
        }
    }
    return 0;
}

} // namespace

// The hand-over to the updater in a program folder open to all: what is
// started is the copy this account made, in a folder no other account may
// write, never another account's file, whatever that account does to "tmp".
class UpdaterHandOverTest : public QObject {
    Q_OBJECT

private slots:
    // What another account made of "tmp" before the hand-over: a link to a
    // victim's folder or file, a folder of its own, a named pipe. Nothing is
    // removed, copied or started through it, and the log names it.
    void whatStandsAtTmp_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named");
        QTest::newRow("a link to a victim's folder")
            << "link to a folder"
            << "/tmp is a symbolic link; the program never follows one there: <who> removes the link (rm '@/tmp')";
        QTest::newRow("a link to a victim's file")
            << "link to a file"
            << "/tmp is a symbolic link; the program never follows one there: <who> removes the link (rm '@/tmp')";
        QTest::newRow("a named pipe") << "named pipe"
                                      << "/tmp is a named pipe, not a folder: <who> removes it (rm '@/tmp')";
        QTest::newRow("another account's folder")
            << "folder"
            << "/tmp belongs to user nobody (65534), who may empty it or replace what others put in it";
    }
    void whatStandsAtTmp() {
        QFETCH(QString, kind);
        QFETCH(QString, named);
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

        QVERIFY(!UpdaterHandOver::start(folder.path(), kTakeOverWaitMs));
        QCOMPARE(planted.victimDigest(), before);
        QVERIFY(QFileInfo::exists(planted.victimFolder() + "/kept"));
        QCOMPARE(support::fileContents(folder.file("record.txt")), QByteArray());
        QVERIFY2(support::withWho(QString::fromUtf8(folder.log()))
                     .contains(folder.path() + QString(named).replace("@", folder.path())),
                 folder.log().constData());
    }

    // This account's "tmp" that an older version left open to all without the
    // sticky bit: made sticky, then used.
    void anOpenTmpOfThisAccountIsMadeSticky() {
        const OpenProgramFolder folder;
        if (!folder.problem().isEmpty())
            QSKIP(qPrintable(folder.problem()));
        QVERIFY(folder.install());
        QVERIFY(QDir(folder.path()).mkdir("tmp"));
        QCOMPARE(::chmod(QFile::encodeName(folder.file("tmp")).constData(), 02777), 0);
        QVERIFY(UpdaterHandOver::start(folder.path(), kTakeOverWaitMs));
        struct stat seen {};
        QCOMPARE(::stat(QFile::encodeName(folder.file("tmp")).constData(), &seen), 0);
        QCOMPARE(seen.st_mode & 07777, mode_t(03777));
        QTRY_COMPARE_WITH_TIMEOUT(support::fileContents(folder.file("record.txt")), QByteArray("ours\n"), 10000);
    }

    // Another account replaces every updater it can reach under "tmp", over and
    // over, while the program hands over: the updater that runs is the one this
    // account copied, never the other account's.
    void anotherAccountReplacingTheCopyMeanwhile() {
        const OpenProgramFolder folder;
        if (!folder.problem().isEmpty())
            QSKIP(qPrintable(folder.problem()));
        QVERIFY(folder.install());
        const QByteArray tmp = QFile::encodeName(folder.file("tmp"));
        const QByteArray record = QFile::encodeName(folder.file("record.txt"));
        support::OtherAccount::Child other;
        QCOMPARE(other.start([tmp, record](int, int) { return replaceEveryUpdater(tmp, record); }), QString());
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
