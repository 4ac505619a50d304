/*
 * Checks how ProgramSettings turns a program folder's tessaline.ini and VELKARN.ini into one set
 * of values. When a file is absent or refused, the defaults serve: "/script.txt", "/log.txt" and
 * UTF-16 line files off. ProgramSettings::read gives a fresh read of a folder. ProgramSettings::of
 * hands back, by reference, the same settings for a folder for the rest of the run. Each refused
 * file leaves one readable line in problems(), and the other file is still taken. Most cases build
 * their folder in a QTemporaryDir, and the ownership cases need a second account and skip where
 * there is none.
 */
#include "ProgramSettings.h"

#include <FolderSharing.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "FolderSnapshot.h"
#include "MendText.h"
#include "OtherAccount.h"
#include "ScratchFilesystem.h"
#include "StandInProgramFolder.h"
#include "TestRegistry.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// True only when the file opens for writing, which truncates or creates it, and every byte is
// written; a short write counts as failure, so callers can QVERIFY the result.
bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
} // namespace

// The program folder's two settings files, read into one object.
class ProgramSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the bytes of both files and the values expected; an empty byte array means
    // that file is never created. The "no files" row shows the defaults, and lock_wait_ms then
    // falls back to the 7 that values() passes to value().
    void values_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QByteArray>("velkarn");
        QTest::addColumn<QString>("configPath");
        QTest::addColumn<QString>("deployPath");
        QTest::addColumn<int>("lockWait");
        QTest::addColumn<bool>("utf16");
        QTest::newRow("no files") << QByteArray() << QByteArray() << "/script.txt"
                                  << "/log.txt" << 7 << false;
        QTest::newRow("own keys") << QByteArray("config_path=/in/s.txt\ndeploy_path=/out.txt\nlock_wait_ms=300\n")
                                  << QByteArray() << "/in/s.txt"
                                  << "/out.txt" << 300 << false;
        // Only DefaultOEMCodePage under [Ruxa] in VELKARN.ini is varied here: 65535 turns
        // utf16LineFiles on, while 1252 leaves it off and the paths keep their defaults.
        QTest::newRow("utf-16 line files")
            << QByteArray() << QByteArray("[Ruxa]\nDefaultOEMCodePage=65535\n") << "/script.txt"
            << "/log.txt" << 7 << true;
        QTest::newRow("another code page")
            << QByteArray() << QByteArray("[Ruxa]\nDefaultOEMCodePage=1252\n") << "/script.txt"
            << "/log.txt" << 7 << false;
    }
    void values() {
        QFETCH(QByteArray, ini);
        QFETCH(QByteArray, velkarn);
        QTemporaryDir dir;
        // Skipping the write for empty bytes leaves the file missing rather than empty, so the "no
        // files" row tests absent files.
        if (!ini.isEmpty())
            QVERIFY(write(dir.filePath("tessaline.ini"), ini));
        if (!velkarn.isEmpty())
            QVERIFY(write(dir.filePath("VELKARN.ini"), velkarn));
        // of() keeps one set of settings per folder for the run, as readOncePerFolder shows. Each
        // row therefore needs a folder of its own, which the fresh QTemporaryDir gives.
        const ProgramSettings& settings = ProgramSettings::of(dir.path());
        QTEST(settings.configPath(), "configPath");
        QTEST(settings.deployPath(), "deployPath");
        // The 7 is the value returned when lock_wait_ms is absent, so rows without the key expect
        // 7.
        QTEST(settings.value("lock_wait_ms", 7).toInt(), "lockWait");
        QTEST(settings.utf16LineFiles(), "utf16");
    }

    // A settings file that is no regular file of a bounded size is refused at once,
    // named; the defaults serve, and the other file is still read.
    void filesThatAreNoSettings_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("tessaline.ini a named pipe") << "tessaline.ini"
                                                    << "fifo"
                                                    << "tessaline.ini is a named pipe, not a regular file";
        QTest::newRow("tessaline.ini a device node") << "tessaline.ini"
                                                     << "device"
                                                     << "tessaline.ini is a device node, not a regular file";
        QTest::newRow("VELKARN.ini a named pipe") << "VELKARN.ini"
                                                  << "fifo"
                                                  << "VELKARN.ini is a named pipe, not a regular file";
        QTest::newRow("VELKARN.ini a folder") << "VELKARN.ini"
                                              << "folder"
                                              << "VELKARN.ini is a folder, not a regular file";
        // The problem is matched with contains(), so this row checks only the start of the message
        // and leaves the size limit itself out of the expected text.
        QTest::newRow("tessaline.ini too large") << "tessaline.ini"
                                                 << "large"
                                                 << "tessaline.ini is larger than";
    }
    void filesThatAreNoSettings() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // The other settings file is written with a value that differs from its default, so the
        // checks at the end prove it was still read. The VELKARN.ini rows put lock_wait_ms=300 in
        // tessaline.ini, and the tessaline.ini rows put the 65535 code page in VELKARN.ini.
        QVERIFY(write(dir.filePath(name == "VELKARN.ini" ? "tessaline.ini" : "VELKARN.ini"),
                      name == "VELKARN.ini" ? "lock_wait_ms=300\n" : "[Ruxa]\nDefaultOEMCodePage=65535\n"));
        if (kind == "large") {
            // Sparse: over the limit without the disk holding it.
            QFile large(path);
            // ReadWrite creates the file, and resizing it to 64 * 1024 * 1024 = 67,108,864 bytes
            // makes it larger than the limit without writing any data.
            QVERIFY(large.open(QIODevice::ReadWrite) && large.resize(64LL * 1024 * 1024));
        } else {
            // makeNode returns an empty string once the pipe, device node or folder exists; any
            // other text is a reason, and the row is then skipped rather than failed.
            const QString made = support::makeNode(kind, path);
            if (!made.isEmpty())
                QSKIP(qPrintable(made));
        }
        // Opening a named pipe for reading blocks until a writer appears, so the 2000 ms bound
        // catches a reader that opens such a file before checking what it is.
        QElapsedTimer clock;
        clock.start();
        const ProgramSettings settings = ProgramSettings::read(dir.path());
        QVERIFY2(clock.elapsed() < 2000, "refused at once");
        // Exactly one problem is expected: the refused file. The other, well-formed file adds
        // none.
        QCOMPARE(settings.problems().size(), 1);
        QVERIFY2(settings.problems().first().contains(problem), qPrintable(settings.problems().first()));
        // Each branch checks the file that was not refused: its value is taken, while the refused
        // file's values stay at their defaults.
        if (name == "VELKARN.ini") {
            QCOMPARE(settings.value("lock_wait_ms").toInt(), 300);
            QVERIFY(!settings.utf16LineFiles());
        } else {
            QCOMPARE(settings.configPath(), QString("/script.txt"));
            QVERIFY(settings.utf16LineFiles());
        }
    }

    // Every account's run of a folder other accounts may write takes its settings:
    // only those of this account, root or the folder's owner (in a group's
    // folder, its group), reached without a link, are read. Anything else is
    // refused, named with whose it is or that it is a link, and who removes it;
    // the defaults serve.
    void settingsOfAnotherAccount_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");  // "file" or "link" (to its own file outside), made by `maker`
        QTest::addColumn<QString>("maker"); // "other" (uid 65534), "this" (the test's account)
        QTest::addColumn<mode_t>("folderMode");
        QTest::addColumn<QString>("problem"); // "@" for the file's path; empty: read
        // The expected text is built from FolderSharing::accountName for the other uid, so it
        // matches whatever name this system gives that account.
        const QString other = "user " + FolderSharing::accountName(support::OtherAccount::kUid);
        // In the expected text "@" stands for the file's path and "<who>" for the part that
        // support::withWho rewrites. The 01777 folder is writable by every account, and the sticky
        // bit keeps each account from removing the others' files.
        QTest::newRow("tessaline.ini another account's, in a folder open to all")
            << "tessaline.ini"
            << "file"
            << "other" << mode_t(01777)
            << "@ belongs to " + other +
                   ", neither this account, root nor the program folder's owner, and its settings are not taken: "
                   "<who> removes it (rm '@')";
        QTest::newRow("tessaline.ini another account's link to its own file")
            << "tessaline.ini"
            << "link"
            << "other" << mode_t(01777)
            << "@ is a symbolic link; the program never follows one there: <who> removes the link (rm '@')";
        // Even a link made by this test's own account is refused: the rule is about the link
        // itself, not about who made it.
        QTest::newRow("tessaline.ini this account's link") << "tessaline.ini"
                                                           << "link"
                                                           << "this" << mode_t(01777)
                                                           << "@ is a symbolic link; the program never follows one "
                                                              "there: <who> removes the link (rm '@')";
        QTest::newRow("VELKARN.ini another account's")
            << "VELKARN.ini"
            << "file"
            << "other" << mode_t(01777)
            << "@ belongs to " + other +
                   ", neither this account, root nor the program folder's owner, and its settings are not taken: "
                   "<who> removes it (rm '@')";
        QTest::newRow("VELKARN.ini another account's link")
            << "VELKARN.ini"
            << "link"
            << "other" << mode_t(01777)
            << "@ is a symbolic link; the program never follows one there: <who> removes the link (rm '@')";
    }
    void settingsOfAnotherAccount() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, maker);
        QFETCH(mode_t, folderMode);
        QFETCH(QString, problem);
        // The shared base folder is made with mode 0755; a non-empty problem() means it could not
        // be set up here, and the test skips.
        support::OtherAccount::SharedFolder base(0755);
        if (!base.problem().isEmpty())
            QSKIP(qPrintable(base.problem()));
        const QString folder = base.filePath("program");
        const QString outside = base.filePath("elsewhere");
        QVERIFY(QDir().mkdir(folder) && QDir().mkdir(outside));
        // admit gives the program folder the row's mode; an empty string means it succeeded. The
        // folder outside is always 01777 so the other account can create its own file there.
        QVERIFY(support::OtherAccount::admit(folder, folderMode).isEmpty());
        QVERIFY(support::OtherAccount::admit(outside, 01777).isEmpty());
        // The contents differ from every default, so a file wrongly taken would show in the last
        // three checks. VELKARN.ini carries the 65535 code page, and tessaline.ini carries a
        // deploy path and lock_wait_ms=5.
        const QByteArray content = name == "VELKARN.ini" ? QByteArray("[Ruxa]\nDefaultOEMCodePage=65535\n")
                                                         : QByteArray("deploy_path=/../elsewhere/notes.txt\n"
                                                                      "lock_wait_ms=5\n");
        // The maker column picks the uid that creates the file or link: the other account's fixed
        // uid or this process's effective uid.
        const uid_t uid = maker == "other" ? support::OtherAccount::kUid : ::geteuid();
        const QString path = folder + "/" + name;
        // For a link the real file lives in the folder outside, and path then becomes the link to
        // it; for a plain file both are the same path.
        const QString file = kind == "link" ? outside + "/own.ini" : path;
        QCOMPARE(support::OtherAccount::put(uid, "file", file), QString());
        // put creates the file as the chosen uid, so mode 0666 is what lets this test's account
        // write the contents into a file it does not own.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0666) == 0 && write(file, content));
        if (kind == "link")
            QCOMPARE(support::OtherAccount::put(uid, "link", path, file), QString());

        // As a run of that program folder reads them, whose mends act on its own names.
        const support::StandInProgramFolder program(folder);
        const ProgramSettings settings = ProgramSettings::read(folder);
        QCOMPARE(settings.problems().size(), 1);
        // The expected text gets its "@" replaced by the full path, and the actual problem is
        // passed through withWho so both sides spell the remover the same way.
        QCOMPARE(support::withWho(settings.problems().first()), QString(problem).replace("@", path));
        // Only defaults may come through: "/log.txt" rather than the file's deploy path, 7 rather
        // than 5, and UTF-16 off despite 65535.
        QCOMPARE(settings.deployPath(), QString("/log.txt"));
        QCOMPARE(settings.value("lock_wait_ms", 7).toInt(), 7);
        QVERIFY(!settings.utf16LineFiles());
    }

    // The group of a group's program folder updates the program there: a
    // member's settings are the group's, and every member's run takes them.
    void aGroupsFolderTakesItsGroupsSettings() {
        support::OtherAccount::SharedFolder base(0755);
        if (!base.problem().isEmpty())
            QSKIP(qPrintable(base.problem()));
        const QString folder = base.filePath("program");
        QVERIFY(QDir().mkdir(folder));
        // Owner root and the other account's group make this a group's folder, and 02775 (setgid,
        // group-writable) lets that group's members create files in it.
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), 0, support::OtherAccount::kGid), 0);
        QVERIFY(support::OtherAccount::admit(folder, 02775).isEmpty());
        const QString path = folder + "/tessaline.ini";
        // The settings file is made by the other uid: neither this account, root nor the folder's
        // owner. Only its place in a group's folder separates this case from the refused ones
        // above.
        QCOMPARE(support::OtherAccount::put(support::OtherAccount::kUid, "file", path), QString());
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0664) == 0 && write(path, "lock_wait_ms=5\n"));
        const ProgramSettings settings = ProgramSettings::read(folder);
        // No problem is named, and the member's lock_wait_ms=5 replaces the default 7.
        QCOMPARE(settings.problems(), QStringList());
        QCOMPARE(settings.value("lock_wait_ms", 7).toInt(), 5);
    }

    // The script and the status file the settings name are the owner's choice,
    // as the command line's are the user's: glued to the folder's path as
    // written, wherever that leads, and never refused for it (the run reads the
    // script only when the folder trusts it, and keeps the status file's rules).
    void pathsAreTakenAsWritten_data() {
        // Each expected path is the text after the key, character for character: no slash is added
        // or removed, no "." or ".." is resolved, and links are not followed.
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("configPath");
        QTest::addColumn<QString>("deployPath");
        // "glued.txt" has no leading slash and still comes back unchanged, which is what gluing to
        // the folder's path as written means.
        QTest::newRow("a name beside the folder") << QByteArray("config_path=glued.txt\n") << "glued.txt"
                                                  << "/log.txt";
        QTest::newRow("up and out") << QByteArray("deploy_path=/../elsewhere/notes.txt\n") << "/script.txt"
                                    << "/../elsewhere/notes.txt";
        QTest::newRow("down and up") << QByteArray("config_path=/in/../s.txt\ndeploy_path=//out/./st.txt\n")
                                     << "/in/../s.txt"
                                     << "//out/./st.txt";
        QTest::newRow("through a link on the way") << QByteArray("deploy_path=/linked/notes.txt\n") << "/script.txt"
                                                   << "/linked/notes.txt";
    }
    void pathsAreTakenAsWritten() {
        QFETCH(QByteArray, ini);
        QTemporaryDir base;
        // The temporary folder's path is resolved to its canonical form first, so the only link on
        // any path here is the "linked" entry made below.
        const QString folder = QFileInfo(base.path()).canonicalFilePath() + "/program";
        const QString outside = QFileInfo(base.path()).canonicalFilePath() + "/elsewhere";
        QVERIFY(QDir().mkdir(folder) && QDir().mkdir(outside));
        // "linked" inside the program folder points to the folder outside, so "/linked/notes.txt"
        // leads out through a link.
        QVERIFY(QFile::link(outside, folder + "/linked"));
        QVERIFY(write(folder + "/tessaline.ini", ini));
        const ProgramSettings settings = ProgramSettings::read(folder);
        QTEST(settings.configPath(), "configPath");
        QTEST(settings.deployPath(), "deployPath");
        // None of these paths, whether they leave the folder or pass through a link, adds a
        // problem.
        QCOMPARE(settings.problems(), QStringList());
    }

    // The settings checked are taken through /proc: where it is not mounted (a
    // child of this test in a mount namespace of its own), the run says so
    // rather than taking the defaults for the settings without a word.
    void settingsUntakenAreNamed() {
        // Taking /proc away needs a private mount namespace, and only root can make one here.
        if (::geteuid() != 0)
            QSKIP("only root takes /proc away in a mount namespace of its own");
        QTemporaryDir dir;
        QVERIFY(write(dir.filePath("tessaline.ini"), "lock_wait_ms=300\n"));
        // The lambda runs in a child process and sends lines back with tell(), which the parent
        // reads in the same order with hear(). An empty string from start() means the child was
        // started.
        support::OtherAccount::Child child;
        const QString folder = dir.path();
        QCOMPARE(child.start(
                     [folder](int up, int) {
                         // unshare gives the child its own mount namespace. Remounting "/"
                         // recursively private keeps the unmount from reaching other namespaces,
                         // and MNT_DETACH removes /proc even while it is busy.
                         if (::unshare(CLONE_NEWNS) != 0 ||
                             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                             ::umount2("/proc", MNT_DETACH) != 0) {
                             // "no namespace" is sent in place of the value, so the parent can
                             // skip rather than fail where namespaces are not allowed.
                             support::OtherAccount::tell(up, "no namespace");
                             return 0;
                         }
                         const ProgramSettings& settings = ProgramSettings::of(folder);
                         // Two messages are sent, in this order: the value of lock_wait_ms, then
                         // every problem joined with '|'.
                         support::OtherAccount::tell(up, QByteArray::number(settings.value("lock_wait_ms", 7).toInt()));
                         support::OtherAccount::tell(up, settings.problems().join('|').toUtf8());
                         return 0;
                     },
                     0, 0),
                 QString());
        const QByteArray value = child.hear();
        if (value == "no namespace") {
            // The child is finished before the skip so it does not outlive the test.
            child.finish();
            QSKIP("no mount namespace here");
        }
        // 7 rather than the file's 300 shows that the settings were not taken without /proc.
        QCOMPARE(value, QByteArray("7"));
        // The second message must name the settings file by its path together with the reason, so
        // the missing /proc is reported rather than passed over.
        QVERIFY2(child.hear().contains(QFile::encodeName(dir.filePath("tessaline.ini")) +
                                       ": the settings read cannot be taken (is /proc mounted?)"),
                 "the settings untaken were not named");
        QCOMPARE(child.finish(), 0);
    }

    // Every part of a run sees the same settings, even when the file changes meanwhile.
    void readOncePerFolder() {
        // The second write changes lock_wait_ms from 300 to 900. of() still gives 300, even when
        // the same folder is named as "dir/.", so the folder is recognised under another spelling
        // and not read again.
        QTemporaryDir dir;
        QVERIFY(write(dir.filePath("tessaline.ini"), "lock_wait_ms=300\n"));
        QCOMPARE(ProgramSettings::of(dir.path()).value("lock_wait_ms").toInt(), 300);
        QVERIFY(write(dir.filePath("tessaline.ini"), "lock_wait_ms=900\n"));
        QCOMPARE(ProgramSettings::of(dir.path() + "/.").value("lock_wait_ms").toInt(), 300);
    }
};

TS_TEST(ProgramSettingsTest)
#include "tst_program_settings.moc"
