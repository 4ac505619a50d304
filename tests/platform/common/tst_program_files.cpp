// Program folders drawn from a printed seed (TS_PROGRAM_FILES_SEED gives one
// run's folders again): the folder's owner, group and rights, and the program's
// files and library folder (the program, the updater, another program, the
// libraries), each of any of the accounts, groups and rights an earlier install
// or update may have left. Whenever the check a member's hand-over makes of the
// updater refuses it for its rights, the one mend it prints, run as printed by
// root, changes nothing outside the program folder, leaves no program file at
// fault, and the check then refuses no right. What an update or install by root
// mends leaves only what it names, and the one command it names mends that too.

#include "FolderRoot.h"
#include "HandOverFolder.h"
#include "InstalledFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "FolderSnapshot.h"
#include "MendText.h"
#include "OtherAccount.h"
#include "SeededDraw.h"
#include "TestFiles.h"
#include "TestRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOwner = 4801;
constexpr uid_t kMember = 4802;
constexpr uid_t kOther = 4803;
constexpr gid_t kGroup = 4810;
constexpr gid_t kMembersOwn = 4811;
constexpr int kCases = 100;

using Draw = support::SeededDraw;

bool give(const QString& path, uid_t owner, gid_t group, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    return ::lchown(name.constData(), owner, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

// The hand-over's check of the updater of `program`, made by the member: empty
// when it copies it, else the refusal.
QString memberChecks(const QString& program) {
    support::OtherAccount::Child child;
    const QString started = child.start(
        [&program](int up, int) {
            FolderRoot::setProgramFolder(program);
            const FolderRoot folder = FolderRoot::open(program);
            const UniqueFd updater = folder.openFile("TsUpdator", O_RDONLY);
            const QString refused = updater ? HandOverFolder::programRefusal(folder, "TsUpdator", updater.get())
                                            : QStringLiteral("cannot be opened");
            support::OtherAccount::tell(up, refused.isEmpty() ? QByteArray("copied") : refused.toUtf8());
            return 0;
        },
        kMember, kMembersOwn, {kGroup});
    if (!started.isEmpty())
        return started;
    const QString said = QString::fromUtf8(child.hear());
    child.finish();
    return said == "copied" ? QString() : said;
}

// Runs `command` as root; empty when it ended with 0, else what it said.
QString runAsRoot(const QString& command) {
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start("sh", {"-c", command});
    if (!shell.waitForFinished(30000))
        return "did not end";
    return shell.exitCode() == 0 ? QString() : QString::fromLocal8Bit(shell.readAll()) + " (exit code non-zero)";
}

QStringList faultNames(const QString& program) {
    QStringList names;
    for (const InstalledFiles::Fault& fault : InstalledFiles::faults(FolderRoot::open(program)))
        names << fault.name;
    return names;
}

} // namespace

class ProgramFilesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
    }

    void oneMendLeavesNoProgramFileAtFault() {
        bool given = false;
        quint64 seed = qEnvironmentVariable("TS_PROGRAM_FILES_SEED").toULongLong(&given);
        if (!given)
            seed = QRandomGenerator::global()->generate64();
        qInfo("TS_PROGRAM_FILES_SEED=%llu", seed);
        int refusedForRights = 0;
        for (int turn = 0; turn < kCases; ++turn) {
            Draw draw(seed + quint64(turn));
            QTemporaryDir dir;
            QVERIFY(dir.isValid() && give(dir.path(), 0, 0, 0755));
            const QString base = QFileInfo(dir.path()).canonicalFilePath();
            const QString program = base + "/" + draw.one<QString>({"Tessaline", "it's Tessaline"});
            QVERIFY(QDir().mkpath(program + "/lib"));
            QVERIFY(support::putFile(base + "/beside", "beside the program folder", 0644));
            QStringList described;
            for (const char* name :
                 {"tessaline", "TsUpdator", "kestrel-init", "lib/libTsCommon.so", "lib/libKestrel.so"}) {
                const uid_t owner = draw.one<uid_t>({0, kOwner, kMember, kOther});
                const gid_t group = draw.one<gid_t>({0, kGroup, kMembersOwn});
                const mode_t mode = QByteArray(name).startsWith("lib/")
                                        ? draw.one<mode_t>({0644, 0664, 0755, 0775, 0666})
                                        : draw.one<mode_t>({0755, 0775, 0777, 0644});
                QVERIFY(support::putFile(program + "/" + name, "#!/bin/sh\n", mode) &&
                        give(program + "/" + name, owner, group, mode));
                described << QString("%1 %2:%3 %4").arg(name).arg(owner).arg(group).arg(mode, 0, 8);
            }
            const mode_t libMode = draw.one<mode_t>({0755, 02775, 0775});
            QVERIFY(
                give(program + "/lib", draw.one<uid_t>({0, kOwner, kMember}), draw.one<gid_t>({0, kGroup}), libMode));
            const mode_t folderMode = draw.one<mode_t>({0755, 01777, 02775, 0775});
            QVERIFY(give(program, draw.one<uid_t>({0, kOwner}), draw.one<gid_t>({0, kGroup}), folderMode));
            const QString what = QString("case %1 (TS_PROGRAM_FILES_SEED=%2): folder %3, lib %4, %5")
                                     .arg(turn)
                                     .arg(seed)
                                     .arg(folderMode, 0, 8)
                                     .arg(libMode, 0, 8)
                                     .arg(described.join(", "));

            // The member's hand-over, mended by the one command it prints.
            const QString refused = memberChecks(program);
            if (refused.contains(" may be written by ")) {
                ++refusedForRights;
                const QStringList commands = support::commandsIn(refused);
                QVERIFY2(commands.size() == 1, qPrintable(what + ": " + refused));
                const auto before = support::snapshotBeneath(base, {program});
                const QString ran = runAsRoot(commands.first());
                QVERIFY2(ran.isEmpty(), qPrintable(what + ": " + commands.first() + ": " + ran));
                QVERIFY2(support::snapshotBeneath(base, {program}) == before,
                         qPrintable(what + ": the mend changed what lies outside the program folder"));
                QVERIFY2(faultNames(program).isEmpty(), qPrintable(what + ": still at fault after " + commands.first() +
                                                                   ": " + faultNames(program).join(", ")));
                const QString again = memberChecks(program);
                QVERIFY2(!again.contains(" may be written by "), qPrintable(what + ": " + again));
            }

            // Root's mend, and the command it names for the rest.
            QStringList lines;
            FolderRoot::setProgramFolder(program);
            const bool mended = InstalledFiles::mend(FolderRoot::open(program), {}, &lines);
            FolderRoot::setProgramFolder(QString());
            QCOMPARE(mended, faultNames(program).isEmpty());
            if (!mended) {
                const QStringList commands = support::commandsIn(lines.last());
                QVERIFY2(commands.size() == 1, qPrintable(what + ": " + lines.join('\n')));
                const QString ran = runAsRoot(commands.first());
                QVERIFY2(ran.isEmpty(), qPrintable(what + ": " + commands.first() + ": " + ran));
            }
            QVERIFY2(faultNames(program).isEmpty(), qPrintable(what + ": " + lines.join('\n')));
        }
        qInfo("%d of %d cases refused the member's hand-over for the updater's rights", refusedForRights, kCases);
    }
};

TS_TEST(ProgramFilesTest)
#include "tst_program_files.moc"
