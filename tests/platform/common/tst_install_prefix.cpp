// The program folder an install writes, opened once: what lies at its name, in
// the folder that holds it, is taken, made or refused before anything is
// written; and, once the install is done, whether its name still leads to the
// folder the install wrote.

#include "FolderRoot.h"
#include "InstallPrefix.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "OtherAccount.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Another account and a group, known to the system by number alone.
constexpr uid_t kOther = 4421;
constexpr gid_t kGroup = 4423;

struct stat statOf(const QString& path) {
    struct stat seen {};
    ::lstat(QFile::encodeName(path).constData(), &seen);
    return seen;
}

bool handOver(const QString& path, uid_t owner, gid_t group, mode_t mode) {
    const QByteArray name = QFile::encodeName(path);
    return ::lchown(name.constData(), owner, group) == 0 &&
           (S_ISLNK(statOf(path).st_mode) || ::chmod(name.constData(), mode) == 0);
}

QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class InstallPrefixTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (!support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
    }

    // `holder` is the folder that holds the program folder's name, or the first
    // name on the way to it, beneath the test's folder; `thing` what lies at
    // that name beforehand, of `owner`: a
    // link names the test's folder `target` (root's), or `open/taken`, another
    // account's folder in a folder open to all. `refusal` is what the refusal
    // says (the path written as {X}, the holder as {H}), or empty where it opens
    // `opens`.
    void whatLiesAtTheName_data() {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<uid_t>("holderOwner");
        QTest::addColumn<mode_t>("holderMode");
        QTest::addColumn<QString>("thing");
        QTest::addColumn<uid_t>("owner");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("opens");
        const QString other = QString::number(kOther);
        QTest::newRow("nothing, in root's folder open to all: made")
            << "holder/program" << uid_t(0) << mode_t(01777) << "none" << uid_t(0) << ""
            << "holder/program";
        QTest::newRow("root's folder, in root's folder open to all")
            << "holder/program" << uid_t(0) << mode_t(01777) << "folder" << uid_t(0) << ""
            << "holder/program";
        QTest::newRow("another account's folder, in root's folder open to all")
            << "holder/program" << uid_t(0) << mode_t(01777) << "folder" << kOther
            << "Nothing installed in {X}: it belongs to user " + other +
                   ", neither the installing account, root nor the owner of {H}, which other accounts may write"
            << "";
        QTest::newRow("another account's link, in root's folder open to all")
            << "holder/program" << uid_t(0) << mode_t(01777) << "link" << kOther
            << "Nothing installed in {X}: it is a symbolic link of user " + other +
                   " in {H}, which other accounts may write, and the install never follows one there: the name is "
                   "taken "
                   "by user " +
                   other + ", and no mend touches another account's name: name instead a path"
            << "";
        QTest::newRow("root's link, in a folder open to all without the sticky bit")
            << "holder/program" << uid_t(0) << mode_t(0777) << "link" << uid_t(0)
            << "Nothing installed in {X}: it is a symbolic link of user root (0) in {H}, which other accounts may write"
            << "";
        QTest::newRow("a member's folder, in a group's folder")
            << "holder/program" << uid_t(0) << mode_t(02775) << "folder" << kOther
            << "Nothing installed in {X}: it belongs to user " + other << "";
        QTest::newRow("a regular file, in root's folder open to all")
            << "holder/program" << uid_t(0) << mode_t(01777) << "file" << uid_t(0)
            << "Nothing installed in {X}: it is a regular file, not a folder"
            << "";
        QTest::newRow("another account's folder, in its own folder: root installs into it")
            << "holder/program" << kOther << mode_t(0755) << "folder" << kOther << ""
            << "holder/program";
        QTest::newRow("another account's link, in its own folder")
            << "holder/program" << kOther << mode_t(0755) << "link" << kOther
            << "Nothing installed in {X}: it is a symbolic link of user " + other + " in {H}"
            << "";
        QTest::newRow("another account's folder, in root's own folder")
            << "holder/program" << uid_t(0) << mode_t(0755) << "folder" << kOther << ""
            << "holder/program";
        QTest::newRow("root's link, in root's own folder: the folder it names")
            << "holder/program" << uid_t(0) << mode_t(0755) << "link" << uid_t(0) << ""
            << "target";
        QTest::newRow("root's link, in root's own folder, to another account's folder in a folder open to all")
            << "holder/program" << uid_t(0) << mode_t(0755) << "link to a taken name" << uid_t(0)
            << "/open/taken belongs to user " + other + ", neither the installing account, root nor the owner of "
            << "";
        QTest::newRow("another account's folder on the way, in root's folder open to all")
            << "holder/way/program" << uid_t(0) << mode_t(01777) << "folder" << kOther
            << "Nothing installed in {X}: {H}/way belongs to user " + other +
                   ", neither the installing account, root nor the owner of {H}, which other accounts may write"
            << "";
        QTest::newRow("another account's link on the way, in root's folder open to all")
            << "holder/way/program" << uid_t(0) << mode_t(01777) << "link" << kOther
            << "Nothing installed in {X}: {H}/way is a symbolic link of user " + other << "";
        QTest::newRow("root's link on the way, in root's own folder: the way goes on from what it names")
            << "holder/way/program" << uid_t(0) << mode_t(0755) << "link" << uid_t(0) << ""
            << "target/program";
        QTest::newRow("folders missing above it: each made")
            << "holder/a/b/program" << uid_t(0) << mode_t(0755) << "none" << uid_t(0) << ""
            << "holder/a/b/program";
    }
    void whatLiesAtTheName() {
        QFETCH(QString, prefix);
        QFETCH(uid_t, holderOwner);
        QFETCH(mode_t, holderMode);
        QFETCH(QString, thing);
        QFETCH(uid_t, owner);
        QFETCH(QString, refusal);
        QFETCH(QString, opens);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString root = QFileInfo(base.path()).canonicalFilePath();
        QVERIFY(handOver(root, 0, 0, 0755));
        const QString holder = root + "/holder";
        const QString target = root + "/target";
        const QString open = root + "/open";
        const QString taken = open + "/taken";
        QVERIFY(QDir().mkdir(holder) && QDir().mkdir(target) && QDir().mkdir(open) && QDir().mkdir(taken));
        QVERIFY(handOver(holder, holderOwner, holderMode & S_ISGID ? kGroup : holderOwner, holderMode));
        QVERIFY(handOver(open, 0, 0, 01777));
        QVERIFY(handOver(taken, kOther, kOther, 0755));
        const QString at = root + "/" + prefix;
        // The thing lies at the first name beneath the holder: the program
        // folder's own, or one on the way to it.
        const QString first = prefix.section('/', 1, 1);
        const QString thingAt = holder + "/" + first;
        if (thing == "folder") {
            QVERIFY(QDir().mkdir(thingAt) && handOver(thingAt, owner, owner, 0755));
        } else if (thing == "link" || thing == "link to a taken name") {
            QCOMPARE(::symlink(QFile::encodeName(thing == "link" ? target : taken).constData(),
                               QFile::encodeName(thingAt).constData()),
                     0);
            QVERIFY(handOver(thingAt, owner, owner, 0));
        } else if (thing == "file") {
            QFile file(thingAt);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        // Whatever the umask, a folder the install makes gets 0755.
        const mode_t umask = ::umask(077);
        QStringList lines;
        const FolderRoot program = InstallPrefix::open(at, &lines);
        ::umask(umask);

        const QString said = lines.join('\n');
        if (!refusal.isEmpty()) {
            QVERIFY2(!program.isValid(), qPrintable(program.path()));
            QString expected = refusal;
            expected.replace("{X}", at).replace("{H}", holder);
            QVERIFY2(said.contains(expected), qPrintable(said));
            // Nothing made anywhere, the things at the name as they were.
            for (const QString& folder : {holder, target, taken})
                QCOMPARE(entriesOf(folder), folder == holder ? QStringList{first} : QStringList());
            return;
        }
        QVERIFY2(program.isValid(), qPrintable(said));
        const QString expected = root + "/" + opens;
        QCOMPARE(program.path(), expected);
        struct stat opened {};
        QCOMPARE(::fstat(program.fd(), &opened), 0);
        QCOMPARE(opened.st_ino, statOf(expected).st_ino);
        if (thing == "none") {
            // Made, as every folder above it that was missing.
            for (QString made = expected; made != holder; made = QFileInfo(made).path()) {
                QCOMPARE(statOf(made).st_uid, uid_t(0));
                QCOMPARE(statOf(made).st_mode & 07777, mode_t(0755));
            }
        }
        QVERIFY(InstallPrefix::moved(program, at).isEmpty());
    }

    // Once done, the name must still lead to the folder the install wrote: where
    // the folder that holds it lets other accounts rename what it holds, it may
    // have been moved or removed meanwhile, and another folder put at its name.
    void theNameStillLeadsThere_data() {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("said"); // the program folder written as {X}, the holder as {H}
        QTest::newRow("nothing happened") << "nothing"
                                          << "";
        QTest::newRow("moved aside") << "moved"
                                     << "{X} no longer leads to the folder the install wrote (nothing is there): that "
                                        "folder was moved to {H}/aside while the install ran";
        QTest::newRow("moved aside, another account's folder put there")
            << "replaced"
            << QString("{X} no longer leads to the folder the install wrote (it leads to a folder of user %1): that "
                       "folder was moved to {H}/aside")
                   .arg(kOther);
        QTest::newRow("removed")
            << "removed"
            << "{X} no longer leads to the folder the install wrote (nothing is there): that folder "
               "was removed while the install ran";
    }
    void theNameStillLeadsThere() {
        QFETCH(QString, meanwhile);
        QFETCH(QString, said);
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString holder = QFileInfo(base.path()).canonicalFilePath() + "/holder";
        QVERIFY(QDir().mkdir(holder) && handOver(holder, 0, 0, 0777));
        const QString at = holder + "/program";
        QStringList lines;
        const FolderRoot program = InstallPrefix::open(at, &lines);
        QVERIFY2(program.isValid(), qPrintable(lines.join('\n')));
        const QByteArray name = QFile::encodeName(at);
        if (meanwhile == "moved" || meanwhile == "replaced")
            QCOMPARE(::rename(name.constData(), QFile::encodeName(holder + "/aside").constData()), 0);
        if (meanwhile == "replaced")
            QVERIFY(QDir().mkdir(at) && handOver(at, kOther, kOther, 0755));
        if (meanwhile == "removed")
            QCOMPARE(::rmdir(name.constData()), 0);
        const QString moved = InstallPrefix::moved(program, at);
        if (said.isEmpty()) {
            QVERIFY2(moved.isEmpty(), qPrintable(moved));
            return;
        }
        QVERIFY2(moved.contains(QString(said).replace("{X}", at).replace("{H}", holder)), qPrintable(moved));
    }
};

TS_TEST(InstallPrefixTest)
#include "tst_install_prefix.moc"
