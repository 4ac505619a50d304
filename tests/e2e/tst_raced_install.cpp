// `cmake --install` of this build raced by another account: while the install
// writes a program folder other accounts may write (root's, open to all, 1777;
// or a group's, 2775, the other account a member of its group), that account
// puts links at every free name the install writes with the program's files,
// in a tight loop: to a script of its own (which says so when it runs) and to a
// file of the installing account outside the folder. Each install either ends
// done with every name it installed the installer's own, or refused, naming
// what it found there and whose it is; no file outside the folder changes; and
// the program the next run starts is never the other account's.
//
// And the program folder's own name, in a folder other accounts may write:
// while root installs there, the other account puts its own folder and a link
// at that name in turn (exchanged in one step, so that the name is never free;
// or one after the other, so that the install may take it when it is free; and
// where the folder is not sticky, it renames the installer's folder aside).
// Each install either ends refused, naming what it met there, or ends with every
// file in one folder of root's; nothing is ever written into the other
// account's folders or into the folder a link named.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "InstalledBuild.h"
#include "OtherAccount.h"
#include "SeededDraw.h"
#include "TestRegistry.h"

#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The racing account and the group of a group's program folder, known to the
// system by number alone.
constexpr uid_t kRacer = 4401;
constexpr gid_t kGroup = 4403;
constexpr int kTries = 3;

// What the install writes with the program's files, beneath the program folder.
QStringList installedNames() {
    QStringList names{"tessaline",         "kestrel-init",          "tessaline-tools-password",
                      "DEPLOYMENT.txt",    "lib/libTsCommon.so",    "lib/libQuarnStream.so",
                      "lib/libKestrel.so", "lib/libRoundEngine.so", "platform-tools/adb"};
    if (QFileInfo::exists(QStringLiteral(TS_BIN_DIR "/TsUpdator")))
        names << "TsUpdator";
    return names;
}

struct Seen {
    bool there = false;
    mode_t mode = 0;
    uid_t owner = 0;
    QByteArray bytes;
    bool operator==(const Seen& other) const {
        return there == other.there && mode == other.mode && owner == other.owner && bytes == other.bytes;
    }
};

Seen seenAt(const QString& path) {
    Seen seen;
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return seen;
    seen.there = true;
    seen.mode = info.st_mode;
    seen.owner = info.st_uid;
    QFile file(path);
    if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
        seen.bytes = file.readAll();
    return seen;
}

// Why `name` beneath `folder` is not the installer's own (root's regular file,
// or root's link to the system's debug bridge); empty when it is.
QString notTheInstallers(const QString& folder, const QString& name) {
    const QString path = folder + "/" + name;
    struct stat seen {};
    if (::lstat(QFile::encodeName(path).constData(), &seen) != 0)
        return name + ": missing";
    if (seen.st_uid != 0)
        return QString("%1: of user %2").arg(name).arg(seen.st_uid);
    if (name == "platform-tools/adb") {
        if (!S_ISLNK(seen.st_mode) || QFileInfo(path).symLinkTarget() != "/usr/bin/adb")
            return name + ": not the link to /usr/bin/adb";
        return QString();
    }
    return S_ISREG(seen.st_mode) ? QString() : name + ": no regular file";
}

// What an install leaves at a program folder's top, by which a folder holding
// any of it is found.
const QStringList kInstallMarks{"tessaline",     "kestrel-init", "DEPLOYMENT.txt", "lib", "platform-tools",
                                "tessaline.ini", "logs"};

// The folders beneath `folder` (links left out), down to `depth` levels.
QStringList foldersBeneath(const QString& folder, int depth) {
    QStringList found;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink())
            continue;
        found << entry.filePath();
        if (depth > 1)
            found << foldersBeneath(entry.filePath(), depth - 1);
    }
    return found;
}

// Whether `folder` holds anything an install leaves, a stage of one included.
bool holdsAnInstall(const QString& folder) {
    const QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names)
        if (kInstallMarks.contains(name) || name.startsWith(".tessaline-install-"))
            return true;
    return false;
}

uid_t ownerOf(const QString& path) {
    struct stat seen {};
    return ::lstat(QFile::encodeName(path).constData(), &seen) == 0 ? seen.st_uid : uid_t(-1);
}

} // namespace

class RacedInstallTest : public QObject {
    Q_OBJECT

private slots:
    void anInstallRacedByAnotherAccount_data() {
        QTest::addColumn<bool>("group"); // a group's folder (2775), else one open to all (1777)
        QTest::newRow("root's folder open to all") << false;
        QTest::newRow("a group's folder, the other account a member") << true;
    }
    void anInstallRacedByAnotherAccount() {
        QFETCH(bool, group);
        const QString unavailable = support::OtherAccount::unavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        const quint64 seed = qEnvironmentVariableIsSet("TS_TEST_SEED")
                                 ? qEnvironmentVariable("TS_TEST_SEED").toULongLong()
                                 : QRandomGenerator::global()->generate64();
        qInfo("seed %llu (TS_TEST_SEED=%llu draws the same tries again)", seed, seed);
        support::SeededDraw draw(seed);

        for (int attempt = 0; attempt < kTries; ++attempt) {
            QTemporaryDir base;
            QVERIFY(base.isValid());
            const QString root = QFileInfo(base.path()).canonicalFilePath();
            QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
            const QString folder = root + "/program";
            const QString racers = root + "/racer";
            QVERIFY(QDir().mkdir(folder) && QDir().mkdir(racers));
            const QByteArray programFolder = QFile::encodeName(folder);
            QCOMPARE(::chown(programFolder.constData(), 0, group ? kGroup : 0), 0);
            QCOMPARE(::chmod(programFolder.constData(), group ? 02775 : 01777), 0);
            QCOMPARE(::chown(QFile::encodeName(racers).constData(), kRacer, kRacer), 0);

            // The racer's script, which says so if anyone ever runs it, and a
            // file of the installing account outside the folder.
            const QString marker = racers + "/ran";
            const QString script = racers + "/own.sh";
            {
                QFile file(script);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(QString("#!/bin/sh\nid -u >> '%1'\n").arg(marker).toUtf8());
            }
            QCOMPARE(::chmod(QFile::encodeName(script).constData(), 0755), 0);
            QCOMPARE(::chown(QFile::encodeName(script).constData(), kRacer, kRacer), 0);
            const QString installers = root + "/installers-own.txt";
            {
                QFile file(installers);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write("the installing account's own file\n");
            }
            QCOMPARE(::chmod(QFile::encodeName(installers).constData(), 0640), 0);
            const Seen racersBefore = seenAt(script);
            const Seen installersBefore = seenAt(installers);

            // Every name, each drawn a first target; the racer alternates them.
            // The settings too in some tries, once the library folder is there
            // (before, the install refuses a link there before it makes anything).
            std::vector<std::string> paths;
            std::vector<std::string> targets;
            QStringList raced = installedNames();
            const bool settings = draw.one({true, false});
            if (settings)
                raced << "tessaline.ini";
            for (const QString& name : raced) {
                paths.push_back(QFile::encodeName(folder + "/" + name).toStdString());
                const bool own = draw.one({true, false});
                targets.push_back(QFile::encodeName(own ? script : installers).toStdString());
                targets.push_back(QFile::encodeName(own ? installers : script).toStdString());
            }
            const size_t always = size_t(installedNames().size());
            const std::string library = QFile::encodeName(folder + "/lib").toStdString();
            support::OtherAccount::Child racer;
            const QString started = racer.start(
                [paths, targets, always, library](int up, int down) {
                    ::fcntl(down, F_SETFL, O_NONBLOCK);
                    support::OtherAccount::tell(up, "racing");
                    size_t names = always;
                    for (size_t round = 0;; ++round) {
                        char stop = 0;
                        if (::read(down, &stop, 1) > 0)
                            return 0;
                        if (names < paths.size() && ::access(library.c_str(), F_OK) == 0)
                            names = paths.size();
                        for (size_t i = 0; i < names; ++i)
                            ::symlink(targets[2 * i + round % 2].c_str(), paths[i].c_str());
                        ::sched_yield();
                    }
                },
                kRacer, group ? kGroup : kRacer);
            QVERIFY2(started.isEmpty(), qPrintable(started));
            QCOMPARE(racer.hear(), QByteArray("racing"));

            const support::Installed installed = support::installBuildInto(folder);
            QVERIFY(racer.tell("stop"));
            QCOMPARE(racer.finish(), 0);
            const QString tried = QString("try %1: ").arg(attempt + 1);
            qInfo("%s%s", qPrintable(tried),
                  installed.ok
                      ? "the install ended done"
                      : qPrintable("the install was refused: " +
                                   QString::fromLocal8Bit(installed.said).split('\n').filter("-- ").join(" | ")));

            // Nothing outside the folder was written through a link.
            QVERIFY2(seenAt(installers) == installersBefore,
                     qPrintable(tried + "the installing account's file outside the folder changed"));
            QVERIFY2(seenAt(script) == racersBefore, qPrintable(tried + "the other account's script changed"));
            if (installed.ok) {
                QStringList wrong;
                for (const QString& name : installedNames()) {
                    const QString why = notTheInstallers(folder, name);
                    if (!why.isEmpty())
                        wrong << why;
                }
                QVERIFY2(wrong.isEmpty(), qPrintable(tried + "ended 0 with\n" + wrong.join('\n') + "\n" +
                                                     QString::fromLocal8Bit(installed.said)));
                // The next run starts the installer's program.
                QProcess next;
                next.start(folder + "/tessaline", {"--help"});
                QVERIFY(next.waitForFinished(60000));
                QCOMPARE(next.exitCode(), 0);
                QVERIFY(next.readAllStandardOutput().contains("--script"));
            } else {
                // Refused: what it found is named, with who removes it.
                const QString said = QString::fromLocal8Bit(installed.said);
                QVERIFY2(said.contains(folder + "/") && said.contains(" removes ") && said.contains("rm '"),
                         qPrintable(tried + said));
            }
            QVERIFY2(!QFileInfo::exists(marker), qPrintable(tried + "the other account's script ran"));
        }
    }

    void aProgramFolderNameSwappedByAnotherAccount_data() {
        QTest::addColumn<mode_t>("shared");  // the mode of the folder that holds the program folder's name
        QTest::addColumn<bool>("exchanged"); // its folder and its link exchanged in one step, never free
        QTest::newRow("open to all (1777), its folder and a link exchanged") << mode_t(01777) << true;
        QTest::newRow("open to all (1777), the name free at moments") << mode_t(01777) << false;
        QTest::newRow("open to all without the sticky bit (0777), the installer's folder renamed aside")
            << mode_t(0777) << false;
    }
    void aProgramFolderNameSwappedByAnotherAccount() {
        QFETCH(mode_t, shared);
        QFETCH(bool, exchanged);
        const QString unavailable = support::OtherAccount::unavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        const quint64 seed = qEnvironmentVariableIsSet("TS_TEST_SEED")
                                 ? qEnvironmentVariable("TS_TEST_SEED").toULongLong()
                                 : QRandomGenerator::global()->generate64();
        qInfo("seed %llu (TS_TEST_SEED=%llu draws the same tries again)", seed, seed);
        support::SeededDraw draw(seed);

        for (int attempt = 0; attempt < kTries; ++attempt) {
            QTemporaryDir base;
            QVERIFY(base.isValid());
            const QString root = QFileInfo(base.path()).canonicalFilePath();
            QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
            // root's folder others may write, which holds the program folder's
            // name; the other account's own folders; and one of root's outside.
            const QString folders = root + "/shared";
            const QString racers = root + "/racer";
            const QString outside = root + "/outside";
            QVERIFY(QDir().mkdir(folders) && QDir().mkdir(racers) && QDir().mkdir(outside));
            QCOMPARE(::chmod(QFile::encodeName(folders).constData(), shared), 0);
            QCOMPARE(::chmod(QFile::encodeName(outside).constData(), 0755), 0);
            const QString own = racers + "/own";
            const QString other = racers + "/other";
            QVERIFY(QDir().mkdir(own) && QDir().mkdir(other));
            for (const QString& path : {racers, own, other}) {
                QCOMPARE(::chown(QFile::encodeName(path).constData(), kRacer, kRacer), 0);
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0755), 0);
            }
            const QString folder = folders + "/program";
            // Where the other account's link leads: a folder of root's outside, or its own.
            const QString target = draw.one({outside, other});
            const bool startsWithFolder = draw.one({true, false});
            // How long the name stays free each round, where it is ever free.
            const int freeFor = draw.one({1, 20, 400});

            const std::string name = QFile::encodeName(folder).toStdString();
            const std::string ownFolder = QFile::encodeName(own).toStdString();
            const std::string swap = QFile::encodeName(racers + "/swap").toStdString();
            const std::string linked = QFile::encodeName(target).toStdString();
            const std::string aside = QFile::encodeName(folders + "/aside-").toStdString();
            support::OtherAccount::Child racer;
            const QString started = racer.start(
                [=](int up, int down) {
                    ::fcntl(down, F_SETFL, O_NONBLOCK);
                    if (exchanged) {
                        // The folder at the name and the link beside it, or the other way round.
                        const std::string& linkAt = startsWithFolder ? swap : name;
                        const std::string& folderAt = startsWithFolder ? name : swap;
                        const bool put = ::symlink(linked.c_str(), linkAt.c_str()) == 0 &&
                                         ::rename(ownFolder.c_str(), folderAt.c_str()) == 0;
                        support::OtherAccount::tell(up, put ? "racing" : std::strerror(errno));
                    } else {
                        support::OtherAccount::tell(up, "racing");
                    }
                    for (size_t round = 0;; ++round) {
                        char stop = 0;
                        if (::read(down, &stop, 1) > 0)
                            return 0;
                        if (exchanged) {
                            ::renameat2(AT_FDCWD, swap.c_str(), AT_FDCWD, name.c_str(), RENAME_EXCHANGE);
                            ::sched_yield();
                            continue;
                        }
                        ::rename(ownFolder.c_str(), name.c_str());
                        ::sched_yield();
                        ::rename(name.c_str(), ownFolder.c_str());
                        ::symlink(linked.c_str(), name.c_str());
                        ::sched_yield();
                        ::unlink(name.c_str());
                        for (int yielded = 0; yielded < freeFor; ++yielded)
                            ::sched_yield();
                        // A folder of another account's at the name goes aside, where the folder lets it.
                        struct stat seen {};
                        if (::lstat(name.c_str(), &seen) == 0 && S_ISDIR(seen.st_mode) && seen.st_uid != ::getuid())
                            ::rename(name.c_str(), (aside + std::to_string(round)).c_str());
                    }
                },
                kRacer, kRacer);
            QVERIFY2(started.isEmpty(), qPrintable(started));
            QCOMPARE(racer.hear(), QByteArray("racing"));

            const support::Installed installed = support::installBuildInto(folder);
            QVERIFY(racer.tell("stop"));
            QCOMPARE(racer.finish(), 0);
            const QString said = QString::fromLocal8Bit(installed.said);
            const QString tried =
                QString("try %1 (the link to %2, free for %3): ").arg(attempt + 1).arg(target).arg(freeFor);
            qInfo("%s%s", qPrintable(tried),
                  installed.ok ? "the install ended done"
                               : qPrintable("the install was refused: " + said.split('\n').filter("-- ").join(" | ")));

            // Nothing in the other account's folders, nor where its link led.
            for (const QString& path : foldersBeneath(root, 2)) {
                if (ownerOf(path) != kRacer && path != outside)
                    continue;
                const QStringList held =
                    QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
                QVERIFY2(held.isEmpty() || path == racers,
                         qPrintable(tried + path + " was written: " + held.join(", ") + "\n" + said));
            }
            // What the install wrote is in one folder, root's.
            QStringList holders;
            for (const QString& path : foldersBeneath(root, 2))
                if (holdsAnInstall(path))
                    holders << path;
            QVERIFY2(holders.size() <= 1,
                     qPrintable(tried + "the install is split between " + holders.join(", ") + "\n" + said));
            if (!holders.isEmpty())
                QVERIFY2(ownerOf(holders.first()) == 0,
                         qPrintable(tried + "the install went into " + holders.first() + " of user " +
                                    QString::number(ownerOf(holders.first())) + "\n" + said));
            if (installed.ok) {
                QVERIFY2(holders.size() == 1, qPrintable(tried + "ended done with nothing installed\n" + said));
                // Only a sticky folder keeps the name the installer's once the install is done.
                if (shared & S_ISVTX)
                    QCOMPARE(holders.first(), folder);
                QStringList wrong;
                for (const QString& name : installedNames()) {
                    const QString why = notTheInstallers(holders.first(), name);
                    if (!why.isEmpty())
                        wrong << why;
                }
                QVERIFY2(wrong.isEmpty(), qPrintable(tried + "ended done with\n" + wrong.join('\n') + "\n" + said));
            } else {
                // Refused: what it met at the name is named, whose it is, or that the
                // folder it wrote was moved or removed meanwhile.
                const QString refused = "Nothing installed in " + folder + ": it ";
                const QString whose = QString("user %1").arg(kRacer);
                const bool named = said.contains(refused + "is a symbolic link of " + whose) ||
                                   said.contains(refused + "belongs to " + whose) ||
                                   said.contains(folder + " no longer leads to the folder the install wrote");
                QVERIFY2(named, qPrintable(tried + said));
            }
        }
    }
};

TS_TEST(RacedInstallTest)
#include "tst_raced_install.moc"
