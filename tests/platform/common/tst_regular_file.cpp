// The inputs a program folder gives every account's run of it (its settings,
// the files they name, the default script), read by one account of the machine:
// taken only when they are of this account, root or the folder's owner (in a
// group's folder, of its group), reached without a link, and writable by no
// account outside those; anything else refused, naming whose it is or who may
// write it, with a mend that, run as an account it names, lets the next read
// take the file or find nothing there.

#include <RegularFile.h>

#include <FolderRoot.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include "MendText.h"
#include "SeededDraw.h"
#include "OtherAccount.h"
#include "StandInProgramFolder.h"
#include "TestRegistry.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// The program folder's owner, the account that reads, another account and a
// group none of them has for its own; all known to the system by number alone.
constexpr uid_t kOwner = 4201;
constexpr uid_t kReader = 4202;
constexpr uid_t kOther = 4203;
constexpr gid_t kGroup = 4210;

// Who a row's file belongs to, by role.
enum class Who { Reader, Root, Owner, Other };

uid_t uidOf(Who who) {
    switch (who) {
    case Who::Reader:
        return kReader;
    case Who::Root:
        return 0;
    case Who::Owner:
        return kOwner;
    case Who::Other:
        return kOther;
    }
    return kOther;
}

struct Read {
    int status = -1;
    QString failure;
    QByteArray bytes;
};

// `path` read as an input of the program folder `folder` by the account `uid`,
// in a child of its own, with that folder standing for the program folder.
Read readAs(uid_t uid, const QString& folder, const QString& path) {
    support::OtherAccount::Child child;
    Read read;
    const QString started = child.start(
        [folder, path](int up, int) {
            const support::StandInProgramFolder program(folder);
            const RegularFile file =
                RegularFile::readInput(FolderRoot::open(folder), path, QStringLiteral("it is not taken"));
            support::OtherAccount::tell(up, QByteArray::number(int(file.status)));
            support::OtherAccount::tell(up, file.failure.toUtf8());
            support::OtherAccount::tell(up, file.bytes.toHex());
            return 0;
        },
        uid, gid_t(uid));
    if (!started.isEmpty()) {
        read.failure = started;
        return read;
    }
    read.status = child.hear().toInt();
    read.failure = QString::fromUtf8(child.hear());
    read.bytes = QByteArray::fromHex(child.hear());
    child.finish();
    return read;
}

struct SecretRead {
    int status = -1;
    QString failure;
    QString exposed;
};

// `path` read as a secret of the program folder `folder` by the account `uid`
// of the group `gid`, in a child of its own, with that folder standing for the
// program folder.
SecretRead readSecretAs(uid_t uid, gid_t gid, const QString& folder, const QString& path) {
    support::OtherAccount::Child child;
    SecretRead read;
    const QString started = child.start(
        [folder, path](int up, int) {
            const support::StandInProgramFolder program(folder);
            QString exposed;
            const RegularFile file =
                RegularFile::readSecret(FolderRoot::open(folder), path, QStringLiteral("it is not taken"), &exposed);
            support::OtherAccount::tell(up, QByteArray::number(int(file.status)));
            support::OtherAccount::tell(up, file.failure.toUtf8());
            support::OtherAccount::tell(up, exposed.toUtf8());
            return 0;
        },
        uid, gid);
    if (!started.isEmpty()) {
        read.failure = started;
        return read;
    }
    read.status = child.hear().toInt();
    read.failure = QString::fromUtf8(child.hear());
    read.exposed = QString::fromUtf8(child.hear());
    child.finish();
    return read;
}

// Runs `command` as the account `uid` (0: root); empty when it ended well, else what it said.
QString runMend(uid_t uid, const QString& command) {
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList words =
        (uid == 0 ? QStringList() : support::OtherAccount::launcher(uid, uid)) + QStringList{"sh", "-c", command};
    shell.start(words.first(), words.mid(1));
    if (!shell.waitForFinished(30000) || shell.exitCode() != 0)
        return command + ": " + QString::fromUtf8(shell.readAll());
    return QString();
}

// An access control list on `path` that lets `uid` read it: the owner's
// rights, `uid`'s read, the file's group none, others none, the mask read.
bool letRead(const QString& path, uid_t uid) {
    struct Entry {
        quint16 tag;
        quint16 perm;
        quint32 id;
    };
    const quint32 version = 2;
    const Entry entries[] = {
        {0x01, 6, quint32(-1)}, {0x02, 4, uid}, {0x04, 0, quint32(-1)}, {0x10, 4, quint32(-1)}, {0x20, 0, quint32(-1)}};
    QByteArray list(reinterpret_cast<const char*>(&version), sizeof version);
    list.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return ::setxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", list.constData(),
                      size_t(list.size()), 0) == 0;
}

// An access control list on `path` that lets `uid` read and write it: the
// owner's rights, `uid`'s, the file's group and others read only, the mask.
bool letWrite(const QString& path, uid_t uid) {
    struct Entry {
        quint16 tag;
        quint16 perm;
        quint32 id;
    };
    const quint32 version = 2;
    const Entry entries[] = {
        {0x01, 6, quint32(-1)}, {0x02, 6, uid}, {0x04, 4, quint32(-1)}, {0x10, 6, quint32(-1)}, {0x20, 4, quint32(-1)}};
    QByteArray list(reinterpret_cast<const char*>(&version), sizeof version);
    list.append(reinterpret_cast<const char*>(entries), sizeof entries);
    return ::setxattr(QFile::encodeName(path).constData(), "system.posix_acl_access", list.constData(),
                      size_t(list.size()), 0) == 0;
}

// Whether the group `gid` is the own group of root alone on this machine.
bool rootsOwnGroup(gid_t gid) {
    const struct passwd* root = ::getpwuid(0);
    const struct group* group = ::getgrgid(gid);
    if (!root || !group || root->pw_gid != gid || std::strcmp(group->gr_name, root->pw_name) != 0)
        return false;
    for (char** member = group->gr_mem; member && *member; ++member)
        if (std::strcmp(*member, root->pw_name) != 0)
            return false;
    return true;
}

} // namespace

class RegularFileTest : public QObject {
    Q_OBJECT

private slots:
    void inputOfTheProgramFolder_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<int>("owner"); // Who
        QTest::addColumn<int>("group"); // a gid; -1: the owner's number
        QTest::addColumn<mode_t>("mode");
        QTest::addColumn<QString>("kind");    // "file", "link" (the owner's, to the owner's file), "acl", "beside"
        QTest::addColumn<QString>("refused"); // "@" for the path; empty: taken

        const QString belongs = "@ belongs to user 4203, neither this account, root nor the program folder's owner";
        const auto row = [](const char* name, mode_t folderMode, Who owner, int group, mode_t mode, const char* kind,
                            const QString& refused) {
            QTest::newRow(name) << folderMode << int(owner) << group << mode << QString(kind) << refused;
        };
        // A folder of its owner alone.
        row("this account's", 0755, Who::Reader, -1, 0644, "file", "");
        row("root's", 0755, Who::Root, -1, 0644, "file", "");
        row("the folder owner's", 0755, Who::Owner, -1, 0644, "file", "");
        row("another account's", 0755, Who::Other, -1, 0644, "file", belongs);
        row("the owner's, every account may write it", 0755, Who::Owner, -1, 0666, "file",
            "@ may be written by every account (mode 0666)");
        row("this account's, every account may write it", 0755, Who::Reader, -1, 0646, "file",
            "@ may be written by every account (mode 0646)");
        row("the owner's, a group of others may write it", 0755, Who::Owner, int(kGroup), 0664, "file",
            "@ may be written by its group 4210 (mode 0664), which the program folder does not share");
        row("the owner's, an access list lets another account write it", 0755, Who::Owner, -1, 0644, "acl",
            "@ may be written by the accounts its access control list names (mode 0664)");
        row("the owner's link to its own file", 0755, Who::Owner, -1, 0644, "link",
            "@ is a symbolic link; the program never follows one there");
        // Beside the folder, where a value of its settings without its leading "/" names.
        row("beside the folder, the owner's", 0755, Who::Owner, -1, 0644, "beside", "");
        row("beside the folder, another account's", 0755, Who::Other, -1, 0644, "beside", belongs);
        row("beside the folder, the owner's, every account may write it", 0755, Who::Owner, -1, 0666, "beside",
            "@ may be written by every account (mode 0666)");
        // A group's folder: its group updates the program, and its members' files are the group's.
        row("a group's folder, a member's", 02775, Who::Other, int(kGroup), 0664, "file", "");
        row("a group's folder, the owner's, the group may write it", 02775, Who::Owner, int(kGroup), 0664, "file", "");
        row("a group's folder, the owner's, another group may write it", 02775, Who::Owner, int(kOther), 0664, "file",
            "@ may be written by its group 4203 (mode 0664), which the program folder does not share");
        row("a group's folder, every account may write it", 02775, Who::Owner, int(kGroup), 0666, "file",
            "@ may be written by every account (mode 0666)");
        // A folder open to all shares no group.
        row("open to all, the owner's, its group may write it", 01777, Who::Owner, int(kGroup), 0664, "file",
            "@ may be written by its group 4210 (mode 0664), which the program folder does not share");
        row("open to all, another account's", 01777, Who::Other, -1, 0644, "file", belongs);
    }
    void inputOfTheProgramFolder() {
        QFETCH(mode_t, folderMode);
        QFETCH(int, owner);
        QFETCH(int, group);
        QFETCH(mode_t, mode);
        QFETCH(QString, kind);
        QFETCH(QString, refused);
        support::OtherAccount::SharedFolder base(0755);
        if (!base.problem().isEmpty())
            QSKIP(qPrintable(base.problem()));
        const QString folder = base.filePath("program");
        QVERIFY(QDir().mkdir(folder));
        const QByteArray folderName = QFile::encodeName(folder);
        QCOMPARE(::chown(folderName.constData(), kOwner, kGroup), 0);
        QCOMPARE(::chmod(folderName.constData(), folderMode), 0);
        // The reader is a member of no group here: the group's rows are read by a member of none.
        const QString path = kind == "beside" ? folder + "glued.txt" : folder + "/input.txt";
        const QString file = kind == "link" ? folder + "/own.txt" : path;
        const uid_t uid = uidOf(Who(owner));
        QFile made(file);
        QVERIFY(made.open(QIODevice::WriteOnly) && made.write("LISTDEVICE TOFILE x.txt\r\n") > 0);
        made.close();
        const QByteArray fileName = QFile::encodeName(file);
        QCOMPARE(::chown(fileName.constData(), uid, group < 0 ? gid_t(uid) : gid_t(group)), 0);
        QCOMPARE(::chmod(fileName.constData(), mode), 0);
        if (kind == "acl" && !letWrite(file, kOther))
            QSKIP(qPrintable(QString("no access control list here: %1").arg(std::strerror(errno))));
        if (kind == "link") {
            QVERIFY(QFile::link(file, path));
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), kOwner, kOwner), 0);
        }

        const Read read = readAs(kReader, folder, path);
        const QString expected = QString(refused).replace("@", path);
        if (refused.isEmpty()) {
            QVERIFY2(read.status == int(RegularFile::Status::Read), qPrintable(read.failure));
            QCOMPARE(read.bytes, QByteArray("LISTDEVICE TOFILE x.txt\r\n"));
            return;
        }
        QVERIFY2(read.status == int(kind == "link" ? RegularFile::Status::NotRegular : RegularFile::Status::NotTrusted),
                 qPrintable(read.failure));
        QVERIFY2(read.failure.startsWith(expected), qPrintable(read.failure));
        QVERIFY(read.bytes.isEmpty());

        // The mend, run as the first account it names, leaves a file the next read takes, or nothing.
        // Beside the folder it would act on another account's name: none is given.
        const QStringList commands = support::commandsIn(read.failure);
        if (kind == "beside") {
            QCOMPARE(commands, QStringList());
            QVERIFY2(read.failure.contains("no mend touches another account's name"), qPrintable(read.failure));
            return;
        }
        QCOMPARE(commands.size(), 1);
        const QString who = support::whoRuns(read.failure, commands.first());
        QVERIFY2(!who.isEmpty(), qPrintable(read.failure));
        const uid_t mender = support::firstNamedIn(who, 0);
        QProcess shell;
        shell.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList words = (mender == 0 ? QStringList() : support::OtherAccount::launcher(mender, mender)) +
                                  QStringList{"sh", "-c", commands.first()};
        shell.start(words.first(), words.mid(1));
        QVERIFY(shell.waitForFinished(30000));
        QVERIFY2(shell.exitCode() == 0, qPrintable(commands.first() + ": " + shell.readAll()));
        const Read again = readAs(kReader, folder, path);
        QVERIFY2(again.status == int(RegularFile::Status::Read) || again.status == int(RegularFile::Status::Missing),
                 qPrintable(again.failure));
    }

    // The secrets a program folder gives every account's run (deployment and
    // synchro settings, the broker's key store): a run that reads one hears when
    // accounts the folder does not serve may read it too, and a run that may not
    // read one hears which, why and the mend, which lets it read the file once
    // run as the account it names; where no account but the owner is served, or
    // the file is not the program folder's, no command is given.
    void secretsOfTheProgramFolder_data() {
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<int>("owner"); // Who
        QTest::addColumn<int>("group"); // a gid; -1: the owner's number
        QTest::addColumn<mode_t>("mode");
        QTest::addColumn<QString>("kind"); // "file", "acl" (another account may read it), "beside"
        QTest::addColumn<int>("reader");   // Who, of the group kGroup
        QTest::addColumn<QString>("exposed");
        QTest::addColumn<QString>("refused"); // "@" for the path
        const auto row = [](const char* name, mode_t folderMode, Who owner, int group, mode_t mode, const char* kind,
                            Who reader, const QString& exposed, const QString& refused) {
            QTest::newRow(name) << folderMode << int(owner) << group << mode << QString(kind) << int(reader) << exposed
                                << refused;
        };
        const QString beyond = ", not only by those the program folder serves: user 4201 or root runs: ";
        // Read by its owner: who else may read it.
        row("a folder of its owner alone, the owner's alone", 0755, Who::Owner, -1, 0600, "file", Who::Owner, "", "");
        row("a folder of its owner alone, every account may read it", 0755, Who::Owner, -1, 0644, "file", Who::Owner,
            "@ may be read by every account (mode 0644)" + beyond + "chmod go-r '@'", "");
        row("a folder of its owner alone, another group may read it", 0755, Who::Owner, int(kGroup), 0640, "file",
            Who::Owner,
            "@ may be read by its group 4210 (mode 0640), which the program folder does not share: user 4201 or root "
            "runs: chmod g-r '@'",
            "");
        row("a folder of its owner alone, an access list lets another account read it", 0755, Who::Owner, -1, 0600,
            "acl", Who::Owner,
            "@ may be read by the accounts its access control list names (mode 0640)" + beyond + "setfacl -b '@'", "");
        row("a group's folder, its group may read it", 02775, Who::Owner, int(kGroup), 0640, "file", Who::Owner, "",
            "");
        row("a group's folder, another group may read it", 02775, Who::Owner, int(kOther), 0640, "file", Who::Owner,
            "@ may be read by its group 4203 (mode 0640), which the program folder does not share: root runs: chgrp "
            "4210 '@'",
            "");
        row("a group's folder, every account may read it", 02775, Who::Owner, int(kGroup), 0644, "file", Who::Owner,
            "@ may be read by every account (mode 0644)" + beyond + "chmod o-r '@'", "");
        row("open to all, every account may read it", 01777, Who::Owner, -1, 0644, "file", Who::Owner, "", "");
        row("open to all, a group may read it", 01777, Who::Owner, int(kGroup), 0640, "file", Who::Owner, "", "");
        // Read by another account the folder serves, or not.
        row("a group's folder, the owner's alone, read by a member", 02775, Who::Owner, -1, 0600, "file", Who::Reader,
            "",
            "@ cannot be read by this account (user 4202): Permission denied; it belongs to user 4201 (mode 0600). To "
            "let every member of group 4210 read it, root runs: chgrp 4210 '@' && chmod g+r '@'");
        row("open to all, the owner's alone, read by another account", 01777, Who::Owner, -1, 0600, "file", Who::Reader,
            "",
            "@ cannot be read by this account (user 4202): Permission denied; it belongs to user 4201 (mode 0600); its "
            "owner chose who reads it. To let every account that shares the program folder read it, user 4201 or "
            "root runs: chmod a+r '@'");
        row("a folder of its owner alone, read by another account", 0755, Who::Owner, -1, 0600, "file", Who::Reader, "",
            "@ cannot be read by this account (user 4202): Permission denied; it belongs to user 4201 (mode 0600), in "
            "the program folder of user 4201, which no other account may write: only its owner's and root's runs "
            "read it there");
        row("beside a folder open to all, the owner's alone, read by another account", 01777, Who::Owner, -1, 0600,
            "beside", Who::Reader, "",
            "@ cannot be read by this account (user 4202): Permission denied; it belongs to user 4201 (mode 0600), "
            "outside the program folder, where no mend touches another account's name: only its owner or root lets "
            "this account read it");
    }
    void secretsOfTheProgramFolder() {
        QFETCH(mode_t, folderMode);
        QFETCH(int, owner);
        QFETCH(int, group);
        QFETCH(mode_t, mode);
        QFETCH(QString, kind);
        QFETCH(int, reader);
        QFETCH(QString, exposed);
        QFETCH(QString, refused);
        support::OtherAccount::SharedFolder base(kind == "beside" ? folderMode : 0755);
        if (!base.problem().isEmpty())
            QSKIP(qPrintable(base.problem()));
        const QString folder = base.filePath("program");
        QVERIFY(QDir().mkdir(folder));
        const QByteArray folderName = QFile::encodeName(folder);
        QCOMPARE(::chown(folderName.constData(), kOwner, kGroup), 0);
        QCOMPARE(::chmod(folderName.constData(), folderMode), 0);
        const QString path = kind == "beside" ? folder + "keystore.p12" : folder + "/deployment.ini";
        QFile made(path);
        QVERIFY(made.open(QIODevice::WriteOnly) && made.write("[broker]\nkeystore_password = not-shown\n") > 0);
        made.close();
        const uid_t uid = uidOf(Who(owner));
        const QByteArray fileName = QFile::encodeName(path);
        QCOMPARE(::chown(fileName.constData(), uid, group < 0 ? gid_t(uid) : gid_t(group)), 0);
        QCOMPARE(::chmod(fileName.constData(), mode), 0);
        if (kind == "acl" && !letRead(path, kOther))
            QSKIP(qPrintable(QString("no access control list here: %1").arg(std::strerror(errno))));

        const SecretRead read = readSecretAs(uidOf(Who(reader)), kGroup, folder, path);
        QCOMPARE(read.exposed, QString(exposed).replace("@", path));
        if (refused.isEmpty()) {
            QVERIFY2(read.status == int(RegularFile::Status::Read), qPrintable(read.failure));
            const QStringList commands = support::commandsIn(read.exposed);
            if (commands.isEmpty())
                return;
            // Run as the first account it names, the mend leaves a file only those served read.
            QCOMPARE(commands.size(), 1);
            const uid_t mender = support::firstNamedIn(support::whoRuns(read.exposed, commands.first()), 0);
            const QString failed = runMend(mender, commands.first());
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            const SecretRead again = readSecretAs(uidOf(Who(reader)), kGroup, folder, path);
            QVERIFY2(again.status == int(RegularFile::Status::Read) && again.exposed.isEmpty(),
                     qPrintable(again.failure + again.exposed));
            return;
        }
        QCOMPARE(read.status, int(RegularFile::Status::Unreadable));
        QCOMPARE(read.failure, QString(refused).replace("@", path));
        QVERIFY(!read.failure.contains("not-shown"));
        const QStringList commands = support::commandsIn(read.failure);
        if (!read.failure.contains(" runs: ")) {
            QCOMPARE(commands, QStringList());
            return;
        }
        // Run as the first account it names, the mend lets the account read it, and no one the folder does not serve.
        QCOMPARE(commands.size(), 1);
        const uid_t mender = support::firstNamedIn(support::whoRuns(read.failure, commands.first()), 0);
        const QString failed = runMend(mender, commands.first());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        const SecretRead again = readSecretAs(uidOf(Who(reader)), kGroup, folder, path);
        QVERIFY2(again.status == int(RegularFile::Status::Read) && again.exposed.isEmpty(),
                 qPrintable(again.failure + again.exposed));
    }

    // The warning's rule, against who may read the file when they try: over
    // program folders and secrets drawn from a printed seed (TS_SECRET_SEED
    // replays one), a secret its owner reads is warned of exactly when an
    // account the folder does not serve opens it: another account, a member of
    // the file's group, or one its access control list names. A folder open to
    // all serves every account; a group's folder the members of its group.
    void secretExposureIsWhoMayReadIt() {
        const QString missing = support::OtherAccount::unavailable();
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        bool given = false;
        quint64 seed = qEnvironmentVariable("TS_SECRET_SEED").toULongLong(&given);
        if (!given)
            seed = QRandomGenerator::global()->generate64();
        qInfo("TS_SECRET_SEED=%llu", seed);
        // Outside the served, by role: another account, a member of the file's group.
        constexpr uid_t kStranger = 4205;
        constexpr uid_t kGroupMember = 4206;
        support::SeededDraw draw(seed);
        for (int turn = 0; turn < 24; ++turn) {
            support::OtherAccount::SharedFolder base(0755);
            QVERIFY2(base.problem().isEmpty(), qPrintable(base.problem()));
            const mode_t folderMode = draw.one<mode_t>({0755, 02775, 01777});
            const mode_t mode = 0600 | draw.one<mode_t>({0, 040}) | draw.one<mode_t>({0, 04});
            const gid_t group = draw.one<gid_t>({kGroup, kOther});
            const bool listed = draw.one({false, false, true});
            const QString folder = base.filePath("program");
            QVERIFY(QDir().mkdir(folder));
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), kOwner, kGroup), 0);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), folderMode), 0);
            const QString path = folder + "/synchro_settings.ini";
            QFile made(path);
            QVERIFY(made.open(QIODevice::WriteOnly) && made.write("{}") > 0);
            made.close();
            QCOMPARE(::chown(QFile::encodeName(path).constData(), kOwner, group), 0);
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
            if (listed && !letRead(path, kOther))
                QSKIP(qPrintable(QString("no access control list here: %1").arg(std::strerror(errno))));
            const QString shown = QString("turn %1 (TS_SECRET_SEED=%2): folder %3, file %4 of group %5%6")
                                      .arg(turn)
                                      .arg(seed)
                                      .arg(QString::number(folderMode, 8), QString::number(mode, 8))
                                      .arg(group)
                                      .arg(listed ? ", listing another account" : "");

            const bool openToAll = folderMode & S_IWOTH;
            const bool groupServed = openToAll || ((folderMode & S_IWGRP) && group == kGroup);
            struct Try {
                uid_t uid;
                gid_t gid;
                bool served;
            };
            bool readBeyond = false;
            for (const Try& attempt : {Try{kStranger, kStranger, openToAll}, Try{kGroupMember, group, groupServed},
                                       Try{kOther, kOther, openToAll}}) {
                if (attempt.served)
                    continue;
                support::OtherAccount::Child child;
                const QByteArray name = QFile::encodeName(path);
                QCOMPARE(child.start(
                             [name](int up, int) {
                                 const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
                                 support::OtherAccount::tell(up, fd >= 0 ? "read" : "refused");
                                 return 0;
                             },
                             attempt.uid, attempt.gid),
                         QString());
                readBeyond = readBeyond || child.hear() == "read";
                child.finish();
            }
            const SecretRead read = readSecretAs(kOwner, kOwner, folder, path);
            QVERIFY2(read.status == int(RegularFile::Status::Read), qPrintable(shown + ": " + read.failure));
            QVERIFY2(read.exposed.isEmpty() != readBeyond,
                     qPrintable(shown + (readBeyond ? ": read beyond, not warned" : ": warned: " + read.exposed)));
        }
    }

    // A system that gives each account a group of its own lets that group write
    // what its account writes (umask 002): the group holds the account alone.
    void anAccountsOwnGroupMayWrite() {
        if (::geteuid() != 0)
            QSKIP("only root gives a file to another account");
        if (!rootsOwnGroup(0))
            QSKIP("root's group is not root's own here");
        support::OtherAccount::SharedFolder base(0755);
        if (!base.problem().isEmpty())
            QSKIP(qPrintable(base.problem()));
        const QString folder = base.filePath("program");
        QVERIFY(QDir().mkdir(folder));
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), kOwner, kOwner), 0);
        const QString path = folder + "/tessaline.ini";
        QFile made(path);
        QVERIFY(made.open(QIODevice::WriteOnly) && made.write("lock_wait_ms=5\n") > 0);
        made.close();
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 0, 0), 0);
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0664), 0);
        const Read read = readAs(kReader, folder, path);
        QVERIFY2(read.status == int(RegularFile::Status::Read), qPrintable(read.failure));
    }
};

TS_TEST(RegularFileTest)
#include "tst_regular_file.moc"
