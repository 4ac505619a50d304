// `cmake --install` of this build raced by another account: while the install
// writes a program folder other accounts may write (root's, open to all, 1777;
// or a group's, 2775, the other account a member of its group), that account
// puts links at every free name the install writes with the program's files,
// in a tight loop: to a script of its own (which says so when it runs) and to a
// file of the installing account outside the folder. Each install either ends
// done with every name it installed the installer's own, or refused, naming
// what it found there and whose it is; no file outside the folder changes; and
// the program the next run starts is never the other account's.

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
};

TS_TEST(RacedInstallTest)
#include "tst_raced_install.moc"
