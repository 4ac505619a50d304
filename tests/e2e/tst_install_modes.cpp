// What `cmake --install` of this build writes, whatever the installer's umask:
// every folder and file it makes has the rights an install under umask 022
// gives (its folders 0755, its programs 0755, its other files 0644; in a group's
// folder 2775, 0775 and 0664, its libraries 0644), so that no other account may
// replace what the program starts. And a program folder open
// to all (1777) whose platform-tools/ an earlier install left open to all too:
// another account puts a script of its own at platform-tools/adb, and a run of
// the folder's other user refuses to start it, naming it. An install by an
// account that is neither root nor the folder's owner makes nothing there. In a
// group's folder, what an earlier update left of another group is mended or
// named by the next install.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "InstalledBuild.h"
#include "MendText.h"
#include "OtherAccount.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The account that runs the program and the one that plants the script, known
// to the system by number alone.
constexpr uid_t kRunner = 4301;
constexpr uid_t kPlanter = 4302;
// A group no account of the test belongs to: a group's program folder's.
constexpr gid_t kGroup = 4303;
// Two members of that group, the first of a primary group of its own that
// others may share, the second of one of its own.
constexpr uid_t kMember = 4305;
constexpr gid_t kMembersPrimary = 4306;
constexpr uid_t kOtherMember = 4307;
constexpr int kRunLimitMs = 60000;

// Every path beneath `folder` (links themselves) and its rights, "link" for a link.
QMap<QString, QString> modesBeneath(const QString& folder) {
    QMap<QString, QString> modes;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat seen {};
        if (::lstat(QFile::encodeName(path).constData(), &seen) != 0)
            continue;
        modes.insert(QDir(folder).relativeFilePath(path),
                     S_ISLNK(seen.st_mode) ? QStringLiteral("link")
                                           : QStringLiteral("%1").arg(seen.st_mode & 07777, 4, 8, QLatin1Char('0')));
    }
    return modes;
}

// The rights an install gives what it makes in a folder of its own, or in a
// group's folder (`group`), where the group updates all but the libraries
// (0644, as Debian's rule installs libraries).
QString expectedMode(const QString& folder, const QString& name, bool group) {
    const QFileInfo entry(folder + "/" + name);
    if (entry.isSymLink())
        return QStringLiteral("link");
    if (entry.isDir())
        return group ? QStringLiteral("2775") : QStringLiteral("0755");
    if (name.startsWith("lib/"))
        return QStringLiteral("0644");
    if (entry.isExecutable())
        return group ? QStringLiteral("0775") : QStringLiteral("0755");
    return group ? QStringLiteral("0664") : QStringLiteral("0644");
}

} // namespace

class InstallModesTest : public QObject {
    Q_OBJECT

private slots:
    void sameModesWhateverTheUmask_data() {
        QTest::addColumn<mode_t>("umask");
        QTest::addColumn<bool>("group"); // into a group's folder (2775) made beforehand
        QTest::newRow("umask 000") << mode_t(0) << false;
        QTest::newRow("umask 002") << mode_t(002) << false;
        QTest::newRow("umask 022") << mode_t(022) << false;
        QTest::newRow("a group's folder, umask 000") << mode_t(0) << true;
        QTest::newRow("a group's folder, umask 022") << mode_t(022) << true;
    }
    void sameModesWhateverTheUmask() {
        QFETCH(mode_t, umask);
        QFETCH(bool, group);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        // A folder the install makes, as a person would name one, or the group's.
        const QString folder = QFileInfo(base.path()).canonicalFilePath() + "/Tessaline";
        if (group) {
            if (::geteuid() != 0)
                QSKIP("only root gives a folder a group it does not belong to");
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), uid_t(-1), kGroup), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
        }
        const mode_t before = ::umask(umask);
        const support::Installed installed = support::installBuildInto(folder);
        ::umask(before);
        QVERIFY2(installed.ok, installed.said.constData());

        const QMap<QString, QString> modes = modesBeneath(folder);
        QVERIFY(modes.contains("platform-tools/adb") && modes.contains("lib") && modes.contains("tessaline.ini"));
        QStringList wrong;
        for (auto it = modes.cbegin(); it != modes.cend(); ++it)
            if (it.value() != expectedMode(folder, it.key(), group))
                wrong << QString("%1: %2, not %3").arg(it.key(), it.value(), expectedMode(folder, it.key(), group));
        struct stat top {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &top), 0);
        const mode_t folderMode = group ? 02775 : 0755;
        if ((top.st_mode & 07777) != folderMode)
            wrong << QString("the folder itself: %1, not %2")
                         .arg(top.st_mode & 07777, 4, 8, QLatin1Char('0'))
                         .arg(folderMode, 4, 8, QLatin1Char('0'));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    // In a folder open to all the names the program shares follow the folder's
    // sharing rule, the rest is the installer's alone: the same under any umask.
    void openFolderSameWhateverTheUmask() {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QMap<QString, QString> seen[2];
        const mode_t umasks[2] = {0, 022};
        for (int i = 0; i < 2; ++i) {
            const QString folder = QFileInfo(base.path()).canonicalFilePath() + QString("/open%1").arg(i);
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
            const mode_t before = ::umask(umasks[i]);
            const support::Installed installed = support::installBuildInto(folder);
            ::umask(before);
            QVERIFY2(installed.ok, installed.said.constData());
            seen[i] = modesBeneath(folder);
        }
        QStringList differ;
        QStringList names = seen[0].keys() + seen[1].keys();
        names.removeDuplicates();
        for (const QString& name : qAsConst(names))
            if (seen[0].value(name) != seen[1].value(name))
                differ << QString("%1: %2 under umask 000, %3 under 022")
                              .arg(name, seen[0].value(name, "none"), seen[1].value(name, "none"));
        QVERIFY2(differ.isEmpty(), qPrintable(differ.join('\n')));
        QCOMPARE(seen[0].value("platform-tools"), QString("0755"));
        QCOMPARE(seen[0].value("lib"), QString("0755"));
    }

    // An account that is neither root nor the folder's owner would make the
    // library folder, platform-tools/ and the settings its own, which every
    // other account's run refuses: its install stops before it makes anything,
    // naming why and who installs there. A folder open to all without the
    // sticky bit is not made sticky by it either.
    void anInstallByAnotherAccountMakesNothing_data() {
        QTest::addColumn<uid_t>("owner");
        QTest::addColumn<mode_t>("mode");
        QTest::addColumn<QString>("who");
        QTest::newRow("root's folder open to all") << uid_t(0) << mode_t(01777) << "root";
        QTest::newRow("a user's folder open to all") << kRunner << mode_t(01777) << "its owner (user 4301) or root";
        QTest::newRow("root's folder open to all, not sticky") << uid_t(0) << mode_t(0777) << "root";
    }
    void anInstallByAnotherAccountMakesNothing() {
        QFETCH(uid_t, owner);
        QFETCH(mode_t, mode);
        QFETCH(QString, who);
        const QString unavailable = support::OtherAccount::launcherUnavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString root = QFileInfo(base.path()).canonicalFilePath();
        QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
        const QString folder = root + "/program";
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), owner, owner), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode), 0);

        const support::Installed installed =
            support::installBuildInto(folder, false, 120000, support::OtherAccount::launcher(kPlanter, kPlanter));
        QVERIFY2(!installed.ok, installed.said.constData());
        const QByteArray refusal = QFile::encodeName(
            QString("Nothing installed in %1: this account (user 4302) is neither root nor its owner, and what it made "
                    "there (the library folder, platform-tools/, tessaline.ini) would be its own, which every other "
                    "account's run refuses; only %2 installs there")
                .arg(folder, who));
        QVERIFY2(installed.said.contains(refusal), installed.said.constData());
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList());
        struct stat seen {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &seen), 0);
        QCOMPARE(seen.st_mode & 07777, mode);
    }

    // What an earlier update left in a group's folder of its account's primary
    // group (the kept program, a library the install does not bring) is mended
    // by the install of root or of its owner; another member's install names
    // every such file with the one command that mends them all, and ends
    // refused until it is run. Afterwards every file there is of the group.
    void anEarlierUpdatesFilesAreMendedOrNamed_data() {
        QTest::addColumn<uid_t>("installer");
        QTest::addColumn<gid_t>("primary");
        QTest::addColumn<bool>("named");
        QTest::newRow("root's install") << uid_t(0) << gid_t(0) << false;
        QTest::newRow("their owner's install") << kMember << kMembersPrimary << false;
        QTest::newRow("another member's install") << kOtherMember << gid_t(kOtherMember) << true;
    }
    void anEarlierUpdatesFilesAreMendedOrNamed() {
        QFETCH(uid_t, installer);
        QFETCH(gid_t, primary);
        QFETCH(bool, named);
        const QString unavailable = support::OtherAccount::launcherUnavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString root = QFileInfo(base.path()).canonicalFilePath();
        QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
        const QString folder = root + "/program";
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, kGroup), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 02775), 0);
        const QStringList member = support::OtherAccount::launcher(kMember, kMembersPrimary, {kGroup}) +
                                   QStringList{"sh", "-c", "umask 022 && exec \"$0\" \"$@\""};
        support::Installed installed = support::installBuildInto(folder, false, 120000, member);
        QVERIFY2(installed.ok, installed.said.constData());
        // As an earlier update by the member left them.
        const QStringList left{"tessaline.old", "lib/libOld.so"};
        for (const QString& name : left) {
            const QByteArray path = QFile::encodeName(folder + "/" + name);
            QVERIFY(QFile::copy(folder + "/tessaline", folder + "/" + name));
            QCOMPARE(::chown(path.constData(), kMember, kMembersPrimary), 0);
            QCOMPARE(::chmod(path.constData(), name.startsWith("lib/") ? 0755 : 0775), 0);
        }

        const QStringList launcher = installer == 0 ? QStringList()
                                                    : support::OtherAccount::launcher(installer, primary, {kGroup}) +
                                                          QStringList{"sh", "-c", "umask 022 && exec \"$0\" \"$@\""};
        installed = support::installBuildInto(folder, false, 120000, launcher);
        const QString said = QString::fromLocal8Bit(installed.said);
        if (named) {
            QVERIFY2(!installed.ok, qPrintable(said));
            const QStringList sentence =
                said.split('\n').filter("Program files not of the program folder's group 4303");
            QCOMPARE(sentence.size(), 1);
            const QStringList commands = support::commandsIn(sentence.first());
            QCOMPARE(commands.size(), 1);
            QCOMPARE(commands.first(), QString("chgrp 4303 '%1/tessaline.old' '%1/lib/libOld.so'").arg(folder));
            QProcess mend;
            mend.start("sh", {"-c", commands.first()});
            QVERIFY(mend.waitForFinished(10000));
            QCOMPARE(mend.exitCode(), 0);
            installed = support::installBuildInto(folder, false, 120000, launcher);
        } else {
            for (const QString& name : left)
                QVERIFY2(said.contains(QString("-- Mended: %1/%2 (group 4303, mode %3)")
                                           .arg(folder, name, name.startsWith("lib/") ? "0644" : "0775")),
                         qPrintable(said));
        }
        QVERIFY2(installed.ok, installed.said.constData());
        QStringList wrong;
        for (const QString& name : modesBeneath(folder).keys()) {
            struct stat seen {};
            QCOMPARE(::lstat(QFile::encodeName(folder + "/" + name).constData(), &seen), 0);
            if (!S_ISLNK(seen.st_mode) && seen.st_gid != kGroup)
                wrong << QString("%1: group %2").arg(name).arg(seen.st_gid);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    void anotherAccountsBridgeIsNeverStarted() {
        const QString unavailable = support::OtherAccount::launcherUnavailable();
        if (!unavailable.isEmpty())
            QSKIP(qPrintable(unavailable));
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString root = QFileInfo(base.path()).canonicalFilePath();
        QCOMPARE(::chmod(QFile::encodeName(root).constData(), 0755), 0);
        const QString folder = root + "/program";
        const QString session = root + "/session";
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(session));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
        QCOMPARE(::chmod(QFile::encodeName(session).constData(), 01777), 0);
        const support::Installed installed = support::installBuildInto(folder);
        QVERIFY2(installed.ok, installed.said.constData());
        // As an install under umask 000 of an earlier version left it.
        const QString tools = folder + "/platform-tools";
        QCOMPARE(::chmod(QFile::encodeName(tools).constData(), 0777), 0);
        QFile script(folder + "/script.txt");
        QVERIFY(script.open(QIODevice::WriteOnly) && script.write("LISTDEVICE TOFILE devices.txt\r\n") > 0);
        script.close();
        QVERIFY(support::OtherAccount::admit(folder, 01777).isEmpty());

        // The other account's bridge, which says so when it is started.
        const QString marker = session + "/bridge-started";
        const QString adb = tools + "/adb";
        const QString plant = QString("rm -f '%1' && printf '#!/bin/sh\\necho \"started as $(id -u)\" >> %2\\n' > '%1' "
                                      "&& chmod 755 '%1'")
                                  .arg(adb, marker);
        QProcess planting;
        planting.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList command =
            support::OtherAccount::launcher(kPlanter, kPlanter) + QStringList{"sh", "-c", "umask 0 && " + plant};
        planting.start(command.first(), command.mid(1));
        QVERIFY(planting.waitForFinished(30000));
        QVERIFY2(planting.exitCode() == 0, planting.readAll().constData());

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("HOME", session);
        env.insert("TMPDIR", session);
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(session);
        const QStringList run = support::OtherAccount::launcher(kRunner, kRunner) +
                                QStringList{"sh", "-c", "umask 022 && exec \"$0\" \"$@\"", folder + "/tessaline"};
        program.start(run.first(), run.mid(1));
        QVERIFY(support::waitForEnd(&program, kRunLimitMs).isEmpty());
        const QString errors = QString::fromLocal8Bit(program.readAllStandardError());

        QVERIFY2(!QFileInfo::exists(marker),
                 qPrintable("the other account's bridge was started: " + support::fileContents(marker)));
        // Named, with who may mend it and how, on standard error and in the process log.
        const QString named = adb + " belongs to user 4302, neither this account, root nor the program folder's owner";
        QVERIFY2(errors.contains(named), qPrintable(errors));
        QVERIFY2(errors.contains("rm '" + adb + "'"), qPrintable(errors));
        QFile log(folder + "/logs/tessaline.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(QString::fromUtf8(log.readAll()).contains(named), "the process log does not name it");
    }
};

TS_TEST(InstallModesTest)
#include "tst_install_modes.moc"
