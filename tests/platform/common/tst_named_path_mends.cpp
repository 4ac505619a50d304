// Paths a user names outside the program folder (a status or list file given
// on the command line or in a script), made from a printed seed
// (TS_NAMED_MEND_SEED gives one run's cases again): the folder's owner, group,
// rights and place (a folder like a home's, root's 0755 above it, or this
// account's temporary folder, shared, private or root's own), named as it is or
// through a link of this account's own (its own way there, never a cause to
// remove), the name (blanks,
// quotes, `$(…)`, backticks, a leading '-'), what lies at it (nothing, a file of
// any rights, a pipe, a folder empty or not, a link to another account's file,
// a link to nothing) and whose it is. For the account at work and for root,
// every refusal the program composes for that path (opening it to write, what
// lies there taken away, why it cannot be written) is looked at:
// - what could not be looked at is named so, and nothing is given to remove;
// - every command printed, run as printed by the first account it names,
//   succeeds and changes nothing of another account's (owner, rights, content,
//   existence).

#include "FolderMend.h"
#include "FolderRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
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

constexpr uid_t kSelf = 4701;  // the account at work
constexpr uid_t kOther = 4702; // the account whose folders and files the user named
constexpr uid_t kRoot = 0;
constexpr int kCases = 150;

using Draw = support::SeededDraw;

bool own(const QString& path, uid_t uid, gid_t gid) {
    return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

bool modeOf(const QString& path, mode_t mode) {
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// What belongs to accounts other than `self` beneath `base`: kind and rights,
// owner and group, content or link target. A name of theirs added, changed or
// taken away shows.
QMap<QString, QString> othersBeneath(const QString& base, uid_t self) {
    QMap<QString, QString> seen;
    const QMap<QString, QString> all = support::snapshotBeneath(base);
    for (auto entry = all.cbegin(); entry != all.cend(); ++entry) {
        struct stat thing {};
        if (::lstat(QFile::encodeName(entry.key()).constData(), &thing) == 0 && thing.st_uid != self)
            seen.insert(entry.key(), entry.value());
    }
    return seen;
}

// The texts `self` gets for `path`, with `temporary` its temporary folder.
QStringList refusalsAs(uid_t self, const QString& path, const QString& temporary, const QString& program) {
    support::OtherAccount::Child child;
    const QByteArray at = QFile::encodeName(path);
    const QByteArray tmp = QFile::encodeName(temporary);
    const QByteArray folder = QFile::encodeName(program);
    const QString started = child.start(
        [at, tmp, folder](int up, int) {
            qputenv("TMPDIR", tmp);
            FolderRoot::setProgramFolder(QFile::decodeName(folder));
            const QString path = QFile::decodeName(at);
            QStringList texts;
            QString name;
            QString failure;
            const FolderRoot root = FolderRoot::anchorOf(path, &name, &failure);
            if (root.isValid())
                root.openFile(name, O_WRONLY | O_APPEND | O_CREAT, &failure);
            // Why it cannot be written, where this account truly may not write it.
            struct stat seen {};
            const QByteArray written =
                ::lstat(at.constData(), &seen) == 0 ? at : QFile::encodeName(QFileInfo(path).path());
            const bool refused = ::faccessat(AT_FDCWD, written.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
            texts << failure << FolderMend::removal(path)
                  << (refused ? FolderMend::unwritable(path, EACCES) : QString());
            for (const QString& text : texts)
                support::OtherAccount::tell(up, text.toUtf8().toBase64());
            return 0;
        },
        self, gid_t(self));
    if (!started.isEmpty())
        return {"cannot start the account at work: " + started};
    QStringList texts;
    for (int i = 0; i < 3; ++i)
        texts << QString::fromUtf8(QByteArray::fromBase64(child.hear()));
    child.finish();
    return texts;
}

} // namespace

class NamedPathMendTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!support::OtherAccount::launcherUnavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::launcherUnavailable()));
    }

    void aMendForANamedPathTouchesNoOtherAccountsName() {
        bool given = false;
        quint64 seed = qEnvironmentVariable("TS_NAMED_MEND_SEED").toULongLong(&given);
        if (!given)
            seed = QRandomGenerator::global()->generate64();
        qInfo("TS_NAMED_MEND_SEED=%llu", seed);
        int commandsRun = 0;
        // Each case is made once for each text it gets, whose commands run on it as it was made.
        for (int turn = 0; turn < kCases; ++turn)
            for (int shown = 0; shown < 3; ++shown) {
                Draw draw(seed + quint64(turn));
                QTemporaryDir dir;
                QVERIFY(dir.isValid() && modeOf(dir.path(), 0755));
                const QString base = QFileInfo(dir.path()).canonicalFilePath();
                const uid_t self = draw.one<uid_t>({kSelf, kSelf, kRoot});
                // This account's temporary folder: shared as /tmp, its own, or root's own 0755.
                const QString temporaryKind = draw.one<QString>({"shared", "own", "root's"});
                const QString temporary = base + "/tmp";
                QVERIFY(QDir().mkpath(temporary) && QDir().mkpath(base + "/home") &&
                        QDir().mkpath(base + "/Tessaline"));
                if (temporaryKind == "shared")
                    QVERIFY(modeOf(temporary, 01777));
                else if (temporaryKind == "own")
                    QVERIFY(own(temporary, self, gid_t(self)) && modeOf(temporary, 0700));
                else
                    QVERIFY(modeOf(temporary, 0755));
                const QString place = draw.one<QString>({"home", "home", "temporary"});
                const uid_t folderOwner = draw.one<uid_t>({kOther, kOther, kSelf, kRoot});
                const gid_t folderGroup = draw.one<gid_t>({gid_t(kOther), gid_t(kSelf)});
                const mode_t folderMode = draw.one<mode_t>({0700, 0755, 0775, 0777, 01777, 02775});
                const QString folder = (place == "home" ? base + "/home" : temporary) + "/folder of " +
                                       draw.one<QString>({"bob", "it's bob", "a$(touch x)", "-n"});
                QVERIFY(QDir().mkpath(folder));
                const QString name = draw.one<QString>({"notes.txt", "it's notes.txt", "`x`;y.txt", "-f", ".bashrc"});
                // The folder named as it is, or through a link of this account's own in a folder of its own:
                // the user's own way there, which the program follows.
                const bool throughOwnLink = draw.one<bool>({false, false, true});
                const QString ownLink = base + "/home/mine/to " + QFileInfo(folder).fileName();
                if (throughOwnLink) {
                    QVERIFY(QDir().mkpath(base + "/home/mine") && QFile::link(folder, ownLink));
                    QVERIFY(own(ownLink, self, gid_t(self)) && own(base + "/home/mine", self, gid_t(self)) &&
                            modeOf(base + "/home/mine", 0755));
                }
                const QString path = (throughOwnLink ? ownLink : folder) + "/" + name;
                const QString thing = draw.one<QString>(
                    {"nothing", "file", "file", "pipe", "folder", "full folder", "link to a file", "link to nothing"});
                const uid_t thingOwner = draw.one<uid_t>({kOther, kOther, kSelf, kRoot});
                const mode_t fileMode = draw.one<mode_t>({0600, 0644, 0666});
                // What a link may lead to: another account's own file.
                const QString others = base + "/home/others";
                QVERIFY(
                    QDir().mkpath(others) && support::putFile(others + "/own.txt", "the other account's own\n", 0600) &&
                    own(others + "/own.txt", kOther, kOther) && own(others, kOther, kOther) && modeOf(others, 0755));
                if (thing == "file") {
                    QVERIFY(support::putFile(path, "yesterday's\n", fileMode));
                } else if (thing == "pipe") {
                    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), fileMode), 0);
                } else if (thing == "folder" || thing == "full folder") {
                    QVERIFY(QDir().mkdir(path));
                    if (thing == "full folder") {
                        QVERIFY(support::putFile(path + "/inside", "inside\n", 0644));
                        QVERIFY(own(path + "/inside", thingOwner, gid_t(thingOwner)));
                    }
                } else if (thing != "nothing") {
                    QVERIFY(QFile::link(thing == "link to a file" ? others + "/own.txt" : base + "/gone", path));
                }
                if (thing != "nothing")
                    QVERIFY(own(path, thingOwner, gid_t(thingOwner)));
                QVERIFY(own(folder, folderOwner, folderGroup) && modeOf(folder, folderMode));
                const QString described =
                    QString("case %1 (TS_NAMED_MEND_SEED=%2): as %3, temporary folder %4, in %5 a folder %6:%7 %8, %9 "
                            "of %10 (%11) at %12%13")
                        .arg(turn)
                        .arg(seed)
                        .arg(self)
                        .arg(temporaryKind, place)
                        .arg(folderOwner)
                        .arg(folderGroup)
                        .arg(folderMode, 0, 8)
                        .arg(thing)
                        .arg(thingOwner)
                        .arg(fileMode, 0, 8)
                        .arg(path, throughOwnLink ? QStringLiteral(", named through this account's own link") : "");

                const QStringList texts = refusalsAs(self, path, temporary, base + "/Tessaline");
                // Could the account at work look at the path at all?
                support::OtherAccount::Child looker;
                const QByteArray at = QFile::encodeName(path);
                QCOMPARE(looker.start(
                             [at](int up, int) {
                                 struct stat seen {};
                                 const bool looked = ::lstat(at.constData(), &seen) == 0 || errno == ENOENT;
                                 support::OtherAccount::tell(up, looked ? "looked" : "unseen");
                                 return 0;
                             },
                             self, gid_t(self)),
                         QString());
                const bool unseen = looker.hear() == "unseen";
                looker.finish();
                if (unseen && shown == 0) {
                    QVERIFY2(texts.at(1).contains("cannot be looked at: ") && !texts.at(1).contains("(rm "),
                             qPrintable(described + ": " + texts.at(1)));
                    QVERIFY2(!texts.at(2).contains("not a regular file") &&
                                 (texts.at(2).isEmpty() || texts.at(2).contains("cannot be looked at: ")),
                             qPrintable(described + ": " + texts.at(2)));
                }

                QVERIFY2(!texts.at(0).startsWith("cannot start"), qPrintable(texts.at(0)));
                // The user's own way to the folder is no cause: removing it would mend nothing.
                if (throughOwnLink) {
                    const auto bare = [](QString text) { return text.remove('\'').remove('\\'); };
                    for (const QString& command : support::commandsIn(texts.at(shown)))
                        QVERIFY2(!bare(command).endsWith(bare(ownLink)),
                                 qPrintable(described + ": " + command + " in " + texts.at(shown)));
                }
                {
                    const QString& text = texts.at(shown);
                    for (const QString& command : support::commandsIn(text)) {
                        const QString who = support::whoRuns(text, command);
                        QVERIFY2(!who.isEmpty(),
                                 qPrintable(described + ": nobody named to run " + command + " in " + text));
                        const uid_t runner = who == "any account" ? self : support::firstNamedIn(who, kRoot);
                        const QMap<QString, QString> before = othersBeneath(base, self);
                        QProcess shell;
                        shell.setProcessChannelMode(QProcess::MergedChannels);
                        shell.setWorkingDirectory(base);
                        const QStringList words =
                            (runner == kRoot ? QStringList() : support::OtherAccount::launcher(runner, gid_t(runner))) +
                            QStringList{"sh", "-c", command};
                        shell.start(words.first(), words.mid(1));
                        QVERIFY(shell.waitForFinished(30000));
                        QVERIFY2(shell.exitCode() == 0,
                                 qPrintable(described + ": " + command + " as " + who + ": " +
                                            QString::fromLocal8Bit(shell.readAll()) + "\n" + text));
                        const QStringList changed = support::snapshotChanges(before, othersBeneath(base, self));
                        QVERIFY2(changed.isEmpty(), qPrintable(described + ": " + command + " as " + who +
                                                               " changed another account's:\n" + changed.join('\n') +
                                                               "\nprinted: " + text));
                        ++commandsRun;
                    }
                }
            }
        qInfo("%d printed commands run", commandsRun);
    }
};

TS_TEST(NamedPathMendTest)
#include "tst_named_path_mends.moc"
