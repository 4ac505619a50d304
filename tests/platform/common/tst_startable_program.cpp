/*
 * Builds, as root, a program folder in a temporary folder, with a platform-tools/adb entry of a
 * chosen kind, owner and rights, then checks what StartableProgram::open makes of it. Each row of
 * whatMayBeStarted_data sets the rights of the program folder, platform-tools and the entry, their
 * owners and what lies at adb. whatMayBeStarted lays this out on disk, opens the folder through
 * FolderRoot and asks for "platform-tools/adb". A row with an empty refusal expects a handle to
 * the very file the path reaches. Any other row expects a refusal that starts with the adb path,
 * contains the row's text, names the faulty path and quotes only program-folder paths in its mend.
 */
#include "FolderRoot.h"
#include "StartableProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "TestFiles.h"
#include "StandInProgramFolder.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The program folder's owner, and an account that is neither it, root nor the
// test's: known to the system by number alone.
constexpr uid_t kFolderOwner = 4201;
constexpr uid_t kOther = 4202;
constexpr gid_t kGroup = 4203;
// uid -1 tells lchown to leave the owner as it is. chownPath treats it, with gid -1, as nothing to
// do, so such entries stay with the test's account, which is root.
constexpr uid_t kKeep = uid_t(-1);

// What lies at platform-tools/adb.
// ToolsLinkToElsewhere: platform-tools itself a link to the folder "elsewhere",
// which holds a file adb. LinkToNothing: a link to a name in "elsewhere" that
// has since been removed.
enum class Kind {
    File,
    Pipe,
    Folder,
    LinkToElsewhere,
    // LinkToSystem: adb is a link to kSystemAdb. A row using it skips when that file is not
    // executable on this machine.
    LinkToSystem,
    ToolsLinkToElsewhere,
    LinkToNothing,
    // ToolsLinkToRoot: platform-tools is replaced by a link to /, so platform-tools/adb reaches
    // /adb, which the row's refusal expects to be missing.
    ToolsLinkToRoot
};

const char* const kSystemAdb = "/usr/bin/adb";

// Uses lchown, so a link gets the owner, not its target, and a row can hand a link itself to
// another account. Asking to keep both owner and group makes no system call and counts as success.
// Returns true on success.
bool chownPath(const QString& path, uid_t uid, gid_t gid = gid_t(-1)) {
    return uid == kKeep && gid == gid_t(-1) ? true : ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

// chmod follows links. It is only called before any link is made, so it reaches the folders
// themselves.
bool chmodPath(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// Each data row stands for one layout on disk and the verdict StartableProgram gives for it.
class StartableProgramTest : public QObject {
    Q_OBJECT

private slots:
    // Handing files to kFolderOwner, kOther and kGroup needs root. Without it the whole case is
    // skipped rather than failing during set-up.
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("only root makes the files of other accounts");
    }

    // Modes are octal: a leading 01 is the sticky bit and 02 is set-group-id. A program-folder
    // mode with the group write bit, such as 02775, turns the layout into a group's folder:
    // program, platform-tools and a regular adb file get group kGroup.
    void whatMayBeStarted_data() {
        QTest::addColumn<mode_t>("folderMode");      // the program folder's, owned by kFolderOwner
        QTest::addColumn<mode_t>("toolsMode");       // platform-tools'
        QTest::addColumn<uid_t>("toolsOwner");       // platform-tools' owner (kKeep: root, the test)
        QTest::addColumn<int>("kind");               // what lies at platform-tools/adb
        QTest::addColumn<mode_t>("adbMode");         // a file's rights
        QTest::addColumn<uid_t>("adbOwner");         // the file's or link's owner
        QTest::addColumn<mode_t>("elsewhereMode");   // the rights of the folder a link to elsewhere reaches
        QTest::addColumn<QString>("refusal");        // empty: started; else what the refusal says
        QTest::addColumn<QString>("named");          // the path the refusal names, beneath the test's folder
        QTest::addColumn<QString>("elsewhereOwner"); // "": root's; "other": kOther's

        // Keeps each row to one call in column order. kind is stored as an int. elsewhereOwner
        // defaults to empty, which leaves the folder "elsewhere" root's.
        const auto row = [](const char* name, mode_t folder, mode_t tools, uid_t toolsOwner, Kind kind, mode_t adb,
                            uid_t adbOwner, mode_t elsewhere, const QString& refusal, const QString& named,
                            const QString& elsewhereOwner = QString()) {
            QTest::newRow(name) << folder << tools << toolsOwner << int(kind) << adb << adbOwner << elsewhere << refusal
                                << named << elsewhereOwner;
        };
        // Shared start of every mend that swaps the entry for the installer's link. Only this
        // prefix is checked, since the link target that follows depends on the machine.
        const QString replaced = "by what the installer puts there (rm '@program/platform-tools/adb' && ln -s ";
        // An empty refusal and empty named path mean the row expects the program to start.
        row("root's file", 0755, 0755, kKeep, Kind::File, 0755, kKeep, 0755, "", "");
        // 01777 is open to every account but sticky, so the owner's own file in it is still
        // accepted.
        row("the folder owner's file", 01777, 0755, kFolderOwner, Kind::File, 0755, kFolderOwner, 0755, "", "");
        // 4202 is kOther. The folder is not a group's, so only root is offered to replace the
        // file.
        row("another account's file", 0755, 0755, kKeep, Kind::File, 0755, kOther, 0755,
            "belongs to user 4202, neither this account, root nor the program folder's owner: it is never started; "
            "root replaces it " +
                replaced,
            "program/platform-tools/adb");
        // 0757 differs from 0755 only in the others' write bit, hence the mend chmod o-w.
        row("a file every account may write", 0755, 0755, kKeep, Kind::File, 0757, kKeep, 0755,
            "may be written by every account: it is never started; root runs: chmod o-w", "program/platform-tools/adb");
        // One mend takes every right that keeps it from being started.
        row("a file every account and its group may write (0777)", 0755, 0755, kKeep, Kind::File, 0777, kKeep, 0755,
            "may be written by every account: it is never started; root runs: chmod go-w",
            "program/platform-tools/adb");
        // In a 02775 group folder the group may write, so only the others' bit must go: o-w, not
        // go-w as in the row above.
        row("a file every account may write, in its group's folder (0777)", 02775, 02775, kKeep, Kind::File, 0777,
            kKeep, 0755, "may be written by every account: it is never started; root runs: chmod o-w",
            "program/platform-tools/adb");
        // The group write bit of 0775 is refused here because the 0755 folder has no shared group.
        // The next row accepts the same file in a 02775 folder.
        row("a file its group may write, in no group's folder", 0755, 0755, kKeep, Kind::File, 0775, kKeep, 0755,
            "may be written by its group, which its folder does not share", "program/platform-tools/adb");
        row("a file its group may write, in the group's folder", 02775, 02775, kKeep, Kind::File, 0775, kKeep, 0755, "",
            "");
        // A group's folder trusts its group with what lies on the way, not with the program it starts.
        row("a group member's own file, in the group's folder", 02775, 02775, kKeep, Kind::File, 0755, kOther, 0755,
            "belongs to user 4202, neither this account, root nor the owner of its folder: it is never started; any "
            "member of group 4203 or root replaces it " +
                replaced,
            "program/platform-tools/adb");
        // Whichever member installed or updated the group's folder, its platform-tools is the group's.
        row("platform-tools of a group member, in the group's folder", 02775, 02775, kOther, Kind::File, 0755, kKeep,
            0755, "", "");
        // Here the fault is platform-tools itself (0777, no sticky bit), so the refusal names
        // platform-tools, not adb, and asks for the sticky bit.
        row("platform-tools every account may write", 0755, 0777, kKeep, Kind::File, 0755, kKeep, 0755,
            "may be written by every account and is not sticky, so any account may rename what lies in it; root runs: "
            "chmod +t",
            "program/platform-tools");
        row("platform-tools its group may write, in no group's folder", 0755, 0775, kKeep, Kind::File, 0755, kKeep,
            0755,
            "may be written by its group, which the program folder does not share, and is not sticky; root runs: "
            "chmod +t",
            "program/platform-tools");
        // The mend recreates platform-tools as a 755 folder and puts the installer's link back in
        // it.
        row("platform-tools of another account", 0755, 0755, kOther, Kind::File, 0755, kKeep, 0755,
            "platform-tools belongs to user 4202, neither this account, root nor the program folder's owner; root "
            "replaces it by what the installer puts there (rm -r '@program/platform-tools' && mkdir -m 755 "
            "'@program/platform-tools' && ln -s ",
            "program/platform-tools");
        // Sticky, it stays every account's and no account may rename another's entry.
        row("a program folder open to all without the sticky bit", 0777, 0755, kKeep, Kind::File, 0755, kKeep, 0755,
            "may be written by every account and is not sticky, so any account may rename what lies in it; user 4201 "
            "or root runs: chmod +t '@program'",
            "program");
        // 01777 makes platform-tools sticky, so being open to every account is no longer refused.
        row("root's file in a sticky platform-tools", 0755, 01777, kKeep, Kind::File, 0755, kKeep, 0755, "", "");
        // adbOwner applies to the link itself through lchown. Being sticky does not make another
        // account's entry acceptable.
        row("another account's link in a sticky platform-tools", 0755, 01777, kKeep, Kind::LinkToElsewhere, 0755,
            kOther, 0755, "belongs to user 4202, neither this account, root nor the program folder's owner",
            "program/platform-tools/adb");
        // The folder "elsewhere" and the file in it stay root's, so following the link is
        // accepted.
        row("root's link to a file in a folder of root's", 0755, 0755, kKeep, Kind::LinkToElsewhere, 0755, kKeep, 0755,
            "", "");
        // The fault lies beyond the program folder's own link: the mend is the link's, never the folder's there.
        row("root's link to a file in a folder every account may write", 0755, 0755, kKeep, Kind::LinkToElsewhere, 0755,
            kKeep, 0777,
            "is never started: it is reached through the link @program/platform-tools/adb, and @elsewhere may be "
            "written by every account and is not sticky, so any account may rename what lies in it; root replaces "
            "the link " +
                replaced,
            "elsewhere");
        // elsewhereOwner "other" hands the folder "elsewhere" to kOther after the file is made in
        // it.
        row("root's link into another account's folder", 0755, 0755, kKeep, Kind::LinkToElsewhere, 0755, kKeep, 0755,
            "is never started: it is reached through the link @program/platform-tools/adb, and @elsewhere belongs to "
            "user 4202, neither this account, root nor the program folder's owner; root replaces the link " +
                replaced,
            "elsewhere", "other");
        // With ToolsLinkToElsewhere, adbOwner goes to elsewhere/adb. The refused part is the
        // folder "elsewhere", now kOther's. User 4201 may mend it because the link lies directly
        // in the program folder.
        row("platform-tools a link into another account's folder", 0755, 0755, kKeep, Kind::ToolsLinkToElsewhere, 0755,
            kOther, 0755,
            "is never started: it is reached through the link @program/platform-tools, and @elsewhere belongs to user "
            "4202, neither this account, root nor the program folder's owner; user 4201 or root replaces the link by "
            "what the installer puts there (rm '@program/platform-tools' && mkdir -m 755 '@program/platform-tools' && "
            "ln -s ",
            "elsewhere", "other");
        // LinkToNothing never creates elsewhere/adb, so the link points at nothing. The refusal
        // names the link itself.
        row("root's link to a name removed", 0755, 0755, kKeep, Kind::LinkToNothing, 0755, kKeep, 0755,
            "is never started: it is reached through the link @program/platform-tools/adb, and @elsewhere/adb: No "
            "such file or directory; root replaces the link " +
                replaced,
            "program/platform-tools/adb");
        // What lies beyond the link is the machine's: the link is named, and mended.
        row("platform-tools a link to the machine's root folder", 0755, 0755, kKeep, Kind::ToolsLinkToRoot, 0755, kKeep,
            0755,
            "is never started: it is reached through the link @program/platform-tools, and /adb: No such file or "
            "directory; user 4201 or root replaces the link by what the installer puts there (rm "
            "'@program/platform-tools' && mkdir -m 755 '@program/platform-tools' && ln -s ",
            "program/platform-tools");
        // A fifo is made with mode 0755. It is refused for its kind, whatever its rights.
        row("a named pipe", 0755, 0755, kKeep, Kind::Pipe, 0755, kKeep, 0755, "is a named pipe, not a regular file",
            "program/platform-tools/adb");
        row("a folder", 0755, 0755, kKeep, Kind::Folder, 0755, kKeep, 0755, "is a folder, not a regular file",
            "program/platform-tools/adb");
        // Accepted when kSystemAdb exists and is executable; otherwise whatMayBeStarted skips the
        // row.
        row("the installer's link to the system's debug bridge", 0755, 0755, kKeep, Kind::LinkToSystem, 0755, kKeep,
            0755, "", "");
    }
    void whatMayBeStarted() {
        QFETCH(mode_t, folderMode);
        QFETCH(mode_t, toolsMode);
        QFETCH(uid_t, toolsOwner);
        QFETCH(int, kind);
        QFETCH(mode_t, adbMode);
        QFETCH(uid_t, adbOwner);
        QFETCH(mode_t, elsewhereMode);
        QFETCH(QString, refusal);
        QFETCH(QString, named);
        QFETCH(QString, elsewhereOwner);
        if (Kind(kind) == Kind::LinkToSystem && !QFileInfo(kSystemAdb).isExecutable())
            QSKIP("no system debug bridge here");

        // canonicalFilePath resolves any link in the temporary path, so the paths built from root
        // carry no links.
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString root = QFileInfo(base.path()).canonicalFilePath();
        // QTemporaryDir creates its folder for its owner alone. 0755 leaves it writable by root
        // only while others may enter it.
        QVERIFY(chmodPath(root, 0755));
        const QString program = root + "/program";
        const support::StandInProgramFolder standIn(program);
        const QString tools = program + "/platform-tools";
        const QString adb = tools + "/adb";
        const QString elsewhere = root + "/elsewhere";
        QVERIFY(QDir().mkpath(tools) && QDir().mkpath(elsewhere));
        // A group-writable program folder stands for a group's folder. gid -1 leaves each group as
        // created.
        const bool group = folderMode & S_IWGRP;
        // chown comes before chmod. toolsOwner kKeep leaves platform-tools root's.
        QVERIFY(chownPath(program, kFolderOwner, group ? kGroup : gid_t(-1)));
        QVERIFY(chownPath(tools, toolsOwner, group ? kGroup : gid_t(-1)));
        QVERIFY(chmodPath(program, folderMode) && chmodPath(tools, toolsMode) && chmodPath(elsewhere, elsewhereMode));
        switch (Kind(kind)) {
        case Kind::File:
            // A regular file in a group's folder also joins kGroup, so its group write bit is the
            // folder's group's.
            QVERIFY(support::putFile(adb, "#!/bin/sh\n", adbMode));
            if (group)
                QVERIFY(chownPath(adb, kKeep, kGroup));
            break;
        case Kind::Pipe:
            QCOMPARE(::mkfifo(QFile::encodeName(adb).constData(), 0755), 0);
            break;
        case Kind::Folder:
            QVERIFY(QDir().mkdir(adb));
            break;
        case Kind::LinkToElsewhere:
            QVERIFY(support::putFile(elsewhere + "/adb", "#!/bin/sh\n", adbMode));
            QVERIFY(QFile::link(elsewhere + "/adb", adb));
            break;
        case Kind::LinkToSystem:
            QVERIFY(QFile::link(kSystemAdb, adb));
            break;
        case Kind::LinkToNothing:
            QVERIFY(QFile::link(elsewhere + "/adb", adb));
            break;
        case Kind::ToolsLinkToRoot:
            // The platform-tools folder prepared above, with its chown and chmod, is dropped, and
            // a link to / takes its place.
            QVERIFY(QDir(tools).removeRecursively());
            QVERIFY(QFile::link("/", tools));
            break;
        case Kind::ToolsLinkToElsewhere:
            // The folder "elsewhere", with elsewhereMode, takes platform-tools' place through the
            // link and holds the adb file.
            QVERIFY(QDir(tools).removeRecursively());
            QVERIFY(support::putFile(elsewhere + "/adb", "#!/bin/sh\n", adbMode));
            QVERIFY(QFile::link(elsewhere, tools));
            break;
        }
        // For ToolsLinkToRoot nothing of the test's lies at the entry, since the path reaches
        // /adb. For ToolsLinkToElsewhere the owner goes to the real file. Otherwise it goes to adb
        // itself, which for a link means the link, not its target.
        if (Kind(kind) != Kind::ToolsLinkToRoot)
            QVERIFY(chownPath(Kind(kind) == Kind::ToolsLinkToElsewhere ? elsewhere + "/adb" : adb, adbOwner));
        if (elsewhereOwner == "other")
            QVERIFY(chownPath(elsewhere, kOther));

        const FolderRoot folder = FolderRoot::open(program);
        QVERIFY(folder.isValid());
        QString refused;
        // The program is named relative to the opened folder. On refusal the reason is written to
        // refused.
        const StartableProgram started = StartableProgram::open(folder, "platform-tools/adb", &refused);
        if (refusal.isEmpty()) {
            // refused is printed, so a wrong refusal shows its reason.
            QVERIFY2(started.isValid(), qPrintable(refused));
            struct stat checked {};
            struct stat there {};
            // fstat on the handle and stat on the path, which follows links, must give one inode.
            // So the started file is the one the path reaches, even through the installer's link
            // to kSystemAdb.
            QCOMPARE(::fstat(started.fd(), &checked), 0);
            QCOMPARE(::stat(QFile::encodeName(adb).constData(), &there), 0);
            QCOMPARE(checked.st_ino, there.st_ino);
            return;
        }
        QVERIFY(!started.isValid());
        // The program asked for first, then the cause, naming what is at fault and its mend.
        QVERIFY2(refused.startsWith(adb + " is never started: ") || refused.startsWith(adb + " "), qPrintable(refused));
        // The row text uses @program and @elsewhere, because the real temporary paths are known
        // only here.
        refusal.replace("@program", program).replace("@elsewhere", elsewhere);
        QVERIFY2(refused.contains(refusal), qPrintable(refused));
        // The faulty path appears either bare, followed by a space, or quoted inside a mend
        // command.
        QVERIFY2(refused.contains(root + "/" + named + " ") || refused.contains("'" + root + "/" + named + "'"),
                 qPrintable(refused));
        // Whatever lies at fault, the command acts on the program folder's own names.
        const int mend = refused.indexOf(" runs: ") >= 0 ? refused.indexOf(" runs: ") : refused.lastIndexOf(" (");
        // Group 1 marks the quoted argument right after "ln -s ", which is the link target and may
        // lie outside the program folder. It is the only one exempt from the check.
        static const QRegularExpression argument("(ln -s )?'([^']*)'");
        for (auto it = argument.globalMatch(refused.mid(mend)); it.hasNext();) {
            const QRegularExpressionMatch found = it.next();
            if (found.captured(1).isEmpty())
                QVERIFY2(found.captured(2) == program || found.captured(2).startsWith(program + "/"),
                         qPrintable(refused));
        }
    }
};

TS_TEST(StartableProgramTest)
#include "tst_startable_program.moc"
