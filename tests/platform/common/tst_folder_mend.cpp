// Program folders made from a printed seed around the debug bridge (TS_MEND_SEED
// gives one run's folders again): the folder's owner, group and rights, its name
// (blanks and quotes), platform-tools/ a folder or a link, the bridge a file, a
// link (into another account's folder, one open to all, the system's bridge), a
// pipe or a folder, each of any of the accounts and rights. Whenever the start
// check refuses the bridge to an account with no part in any of it, its mend,
// run as printed by root, who may run any, changes nothing outside the program
// folder; and within three mends that account's check starts the bridge.

#include "FolderRoot.h"
#include "ProgramNames.h"
#include "StartableProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "OtherAccount.h"
#include "SeededDraw.h"
#include "TestFiles.h"
#include "FolderSnapshot.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kOwner = 4501;
constexpr uid_t kOther = 4502;
constexpr uid_t kBystander = 4503; // the account whose runs the check is for
constexpr uid_t kMember = 4504;
constexpr gid_t kGroup = 4510;
constexpr int kCases = 120;
const char* const kSystemBridge = "/usr/bin/adb";

using Draw = support::SeededDraw;

bool own(const QString& path, uid_t uid, gid_t gid) {
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

bool modeOf(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The start check of the bridge of `program`, run by the account `uid`: empty
// when it starts it, else the refusal.
QString checkAs(uid_t uid, const QString& program) {
    support::OtherAccount::Child child;
    const QByteArray folder = QFile::encodeName(program);
    const QString started = child.start(
        [folder](int up, int) {
            // A run of the program from that folder.
            FolderRoot::setProgramFolder(QFile::decodeName(folder));
            QString refused;
            const StartableProgram bridge = StartableProgram::openIn(
                QFile::decodeName(folder), QString::fromLatin1(ProgramNames::kDebugBridge), &refused);
            support::OtherAccount::tell(up, bridge.isValid() ? QByteArray("started") : refused.toUtf8());
            return 0;
        },
        uid, gid_t(uid));
    if (!started.isEmpty())
        return started;
    const QString said = QString::fromUtf8(child.hear());
    child.finish();
    return said == "started" ? QString() : said;
}

// The command of a refusal's mend.
QString commandOf(const QString& refusal) {
    static const QRegularExpression runs(" runs: (.+)$");
    static const QRegularExpression replaced(
        " (?:replaces|removes) (?:it|the link)(?: by what the installer puts there)? \\((.+)\\)(?:, then installs the "
        "program folder again)?$");
    QRegularExpressionMatch found = replaced.match(refusal);
    if (found.hasMatch())
        return found.captured(1);
    found = runs.match(refusal);
    return found.hasMatch() ? found.captured(1) : QString();
}

} // namespace

class FolderMendTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
        if (!QFileInfo(kSystemBridge).isExecutable())
            QSKIP("no system debug bridge here (the Debian package adb)");
    }

    void aMendTouchesTheProgramFolderAloneAndLetsTheBridgeStart() {
        bool given = false;
        quint64 seed = qEnvironmentVariable("TS_MEND_SEED").toULongLong(&given);
        if (!given)
            seed = QRandomGenerator::global()->generate64();
        qInfo("TS_MEND_SEED=%llu", seed);
        for (int turn = 0; turn < kCases; ++turn) {
            Draw draw(seed + quint64(turn));
            QTemporaryDir dir;
            QVERIFY(dir.isValid() && modeOf(dir.path(), 0755));
            const QString base = QFileInfo(dir.path()).canonicalFilePath();
            const QString program = base + "/" + draw.one<QString>({"Tessaline", "Tess aline", "it's Tessaline"});
            const QString tools = program + "/platform-tools";
            const QString bridge = tools + "/adb";
            const QString elsewhere = base + "/elsewhere";
            QVERIFY(QDir().mkpath(program) && QDir().mkpath(elsewhere));
            const uid_t folderOwner = draw.one<uid_t>({0, kOwner});
            const gid_t folderGroup = draw.one<gid_t>({0, kGroup});
            const mode_t folderMode = draw.one<mode_t>({0755, 01777, 0777, 02775, 0775});
            QVERIFY(own(program, folderOwner, folderGroup));
            // What another account or the machine holds, where a link may lead.
            const uid_t elsewhereOwner = draw.one<uid_t>({0, kOther});
            const mode_t elsewhereMode = draw.one<mode_t>({0755, 0777, 01777});
            QVERIFY(support::putFile(elsewhere + "/adb", "#!/bin/sh\n", draw.one<mode_t>({0755, 0775, 0777})));
            QVERIFY(own(elsewhere + "/adb", draw.one<uid_t>({0, kOther}), 0));
            QVERIFY(own(elsewhere, elsewhereOwner, 0) && modeOf(elsewhere, elsewhereMode));
            const QString toolsKind = draw.one<QString>({"folder", "folder", "folder", "link"});
            QString adbKind = "none";
            if (toolsKind == "link") {
                QVERIFY(QFile::link(elsewhere, tools));
                QVERIFY(own(tools, draw.one<uid_t>({0, kOwner, kOther}), 0));
            } else {
                QVERIFY(QDir().mkpath(tools));
                QVERIFY(own(tools, draw.one<uid_t>({0, kOwner, kOther}), folderGroup));
                QVERIFY(modeOf(tools, draw.one<mode_t>({0755, 0777, 01777, 02775})));
                adbKind = draw.one<QString>({"file", "link elsewhere", "link to the system's", "pipe", "folder"});
                if (adbKind == "file") {
                    QVERIFY(support::putFile(bridge, "#!/bin/sh\n", draw.one<mode_t>({0755, 0775, 0777})));
                    QVERIFY(own(bridge, draw.one<uid_t>({0, kOwner, kOther, kMember}), folderGroup));
                } else if (adbKind == "pipe") {
                    QCOMPARE(::mkfifo(QFile::encodeName(bridge).constData(), 0755), 0);
                } else if (adbKind == "folder") {
                    QVERIFY(QDir().mkdir(bridge));
                } else {
                    QVERIFY(
                        QFile::link(adbKind == "link elsewhere" ? elsewhere + "/adb" : QString(kSystemBridge), bridge));
                    QVERIFY(own(bridge, draw.one<uid_t>({0, kOwner, kOther}), folderGroup));
                }
            }
            QVERIFY(modeOf(program, folderMode));
            const QString described = QString("case %1 (TS_MEND_SEED=%2): folder %3 %4:%5, platform-tools %6, adb %7, "
                                              "elsewhere %8 of %9")
                                          .arg(turn)
                                          .arg(seed)
                                          .arg(folderMode, 0, 8)
                                          .arg(folderOwner)
                                          .arg(folderGroup)
                                          .arg(toolsKind, adbKind)
                                          .arg(elsewhereMode, 0, 8)
                                          .arg(elsewhereOwner);

            QString refused = checkAs(kBystander, program);
            for (int mend = 0; !refused.isEmpty() && mend < 3; ++mend) {
                QVERIFY2(refused.startsWith(bridge + " "), qPrintable(described + ": " + refused));
                const QString command = commandOf(refused);
                QVERIFY2(!command.isEmpty(), qPrintable(described + ": no mend in " + refused));
                const QMap<QString, QString> before = support::snapshotBeneath(base, {program});
                QProcess shell;
                shell.setProcessChannelMode(QProcess::MergedChannels);
                shell.start("sh", {"-c", command});
                QVERIFY(shell.waitForFinished(30000));
                QVERIFY2(shell.exitCode() == 0,
                         qPrintable(described + ": " + command + ": " + QString::fromLocal8Bit(shell.readAll())));
                QVERIFY2(support::snapshotBeneath(base, {program}) == before,
                         qPrintable(described + ": the mend changed what lies outside the program folder: " + command));
                refused = checkAs(kBystander, program);
            }
            QVERIFY2(refused.isEmpty(), qPrintable(described + ": still refused after three mends: " + refused));
        }
    }
};

TS_TEST(FolderMendTest)
#include "tst_folder_mend.moc"
