/*
 * Checks LineFileWriter, which puts a target file in place whole or not at all. The bytes come
 * either from write() or from a file a producer fills at the path stagingFile() returns, which
 * commitStaged() then moves in. A caller constructs the writer with the target and then either
 * calls write(), or calls stagingFile(), fills that path and calls commitStaged(); after a failed
 * call, reason() gives the bare cause and failure() the full sentence. The cases cover regular
 * files and links at the target, refusal of other kinds of entry, full and read-only filesystems,
 * a staging folder swapped underneath the writer, and the static removeLeftStaging, which clears
 * staging folders that earlier runs left in the temporary folder. Several tests point TMPDIR at a
 * fresh folder and restore it with a scope guard.
 */
#include "LineFileWriter.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

#include "OtherAccount.h"
#include "PeakMemory.h"
#include "ScratchFilesystem.h"
#include "TestFiles.h"
#include "TestRegistry.h"

#include <cstdio>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// Returns the marker '<missing>' for a file that cannot be opened, so a comparison fails visibly
// instead of matching an empty file.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
// Truncates any existing file and succeeds only if every byte was written.
bool put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}
} // namespace

// The one writer of the office's files: written whole or not at all, nothing
// left behind, and nothing but a regular file ever replaced.
class LineFileWriterTest : public QObject {
    Q_OBJECT

private slots:
    // Crosses a missing or existing target with the direct path and the staged path.
    void writesAndReplacesARegularFile_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("staged");
        QTest::newRow("new file") << false << false;
        QTest::newRow("over yesterday's file") << true << false;
        QTest::newRow("new file, staged by a producer") << false << true;
        QTest::newRow("over yesterday's file, staged") << true << true;
    }
    void writesAndReplacesARegularFile() {
        QFETCH(bool, existing);
        QFETCH(bool, staged);
        QTemporaryDir dir;
        const QString target = dir.filePath("out.rtr");
        // The old content is longer than the new, so any old bytes left past the new end would
        // show in the comparison below.
        if (existing)
            QVERIFY(put(target, "yesterday's longer readings\r\n"));
        LineFileWriter writer(target);
        if (staged) {
            const QString staging = writer.stagingFile();
            // A refusal here prints reason(), the bare cause; the other checks print failure(),
            // which wraps that cause with the target's name.
            QVERIFY2(!staging.isEmpty(), qPrintable(writer.reason()));
            const QString folder = writer.stagingFolder();
            // The staging folder must lie outside the target's folder, which the listing at the
            // end relies on.
            QVERIFY(!folder.startsWith(dir.path()));
            QVERIFY(put(staging, "R1\r\n"));
            QVERIFY2(writer.commitStaged(), qPrintable(writer.failure()));
            // A successful commit removes the whole staging folder, not only the staged file.
            QVERIFY(!QFileInfo::exists(folder));
        } else {
            QVERIFY2(writer.write("R1\r\n"), qPrintable(writer.failure()));
        }
        QCOMPARE(contents(target), QByteArray("R1\r\n"));
        // Hidden entries are listed too, so any temporary file left beside the target would fail
        // this.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.rtr"});
    }

    // The staging folder taken out of the temporary folder once the writer made it,
    // and a folder put in its place whose staged file is a link to another file:
    // the producer fills, and the commit reads, the file the writer made, and the
    // other file is left as it was (whether the swap comes before the producer
    // writes or between its writes and the commit).
    void theStagingFileIsReachedThroughItsFolder_data() {
        QTest::addColumn<bool>("beforeTheProducer");
        QTest::newRow("swapped before the producer writes") << true;
        QTest::newRow("swapped before the commit") << false;
    }
    void theStagingFileIsReachedThroughItsFolder() {
        QFETCH(bool, beforeTheProducer);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QByteArray previous = qgetenv("TMPDIR");
        // Puts the writer's staging folder inside a folder this test owns, so the test can rename
        // it. The guard restores the old value even when a check returns early.
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restore = qScopeGuard([&previous] { qputenv("TMPDIR", previous); });
        // The target and own.txt live in a second folder, away from the one being tampered with.
        QTemporaryDir elsewhere;
        const QString victim = elsewhere.filePath("own.txt");
        QVERIFY(put(victim, "the victim's own\n"));
        const QString target = elsewhere.filePath("out.rtr");
        LineFileWriter writer(target);
        const QString staging = writer.stagingFile();
        QVERIFY2(!staging.isEmpty(), qPrintable(writer.failure()));
        const QString folder = writer.stagingFolder();
        QVERIFY(folder.startsWith(temporary.path() + "/"));
        // Moves the writer's staging folder aside, makes an empty folder under the old name, and
        // places a symbolic link named 'staged' in it that points at own.txt. Anything that
        // reopened the staged file by its folder's name would now reach own.txt.
        const auto swap = [&] {
            return ::rename(QFile::encodeName(folder).constData(),
                            QFile::encodeName(temporary.filePath("aside")).constData()) == 0 &&
                   QDir().mkdir(folder) && QFile::link(victim, folder + "/staged");
        };
        // In the first row the producer writes after the swap; in the second it writes before and
        // the commit runs after.
        if (beforeTheProducer)
            QVERIFY(swap());
        // The producer writes through the path it was given. Because own.txt must stay unchanged
        // in both rows, that path cannot be redirected by the rename and the new folder.
        QVERIFY(put(staging, "R1\r\n"));
        if (!beforeTheProducer)
            QVERIFY(swap());
        QVERIFY2(writer.commitStaged(), qPrintable(writer.failure()));
        QCOMPARE(contents(target), QByteArray("R1\r\n"));
        // own.txt keeps its bytes, so neither the producer nor the commit followed the planted
        // link.
        QCOMPARE(contents(victim), QByteArray("the victim's own\n"));
    }

    // A staged file far larger than the writer's block goes to the target byte
    // for byte, without being held in memory whole.
    void aLargeStagedFileIsCopiedInBlocks() {
        QTemporaryDir dir;
        const QString target = dir.filePath("out.rtr");
        LineFileWriter writer(target);
        const QString staging = writer.stagingFile();
        QVERIFY(!staging.isEmpty());
        const QString folder = writer.stagingFolder();
        // 400000 lines of 102 bytes give 40,800,000 bytes, about 39 MiB.
        const int lines = 400000;
        {
            QFile staged(staging);
            QVERIFY(staged.open(QIODevice::WriteOnly));
            // Line k is k right-justified to 100 columns plus CRLF, so it starts at byte k*102 and
            // can be found by seeking.
            for (int k = 0; k < lines; ++k)
                QVERIFY(staged.write(QByteArray::number(k).rightJustified(100, ' ') + "\r\n") == 102);
        }
        const qint64 size = QFileInfo(staging).size();
        bool written = false;
        // The commit may grow peak memory by less than a quarter of the file size, about 9.7 MiB
        // here; a failure reports both figures in MiB.
        const support::Measure commit = support::measure([&] { return written = writer.commitStaged(); });
        QVERIFY2(written, qPrintable(writer.failure()));
        QVERIFY2(commit.peakExtra < size / 4, qPrintable(QString("%1 MiB more to commit %2 MiB")
                                                             .arg(commit.peakExtra / (1024 * 1024))
                                                             .arg(size / (1024 * 1024))));
        QFile out(target);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.size(), size);
        // Spot-checks the first, second, middle and last lines by offset instead of reading the
        // whole file back.
        for (const int k : {0, 1, lines / 2, lines - 1}) {
            QVERIFY(out.seek(qint64(k) * 102));
            QCOMPARE(out.read(102), QByteArray::number(k).rightJustified(100, ' ') + "\r\n");
        }
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Whatever stands at the target that is not a regular file is refused before
    // anything is written, and left as it was.
    void refusesWhatIsNotARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder") << "folder"
                                << "it is a folder";
        QTest::newRow("named pipe") << "fifo"
                                    << "it is not a regular file";
        QTest::newRow("device node") << "device"
                                     << "it is not a regular file";
        // The empty name and the NUL name leave nothing on disk; the other rows create their entry
        // at the target.
        QTest::newRow("no name") << "empty"
                                 << "no file name";
        QTest::newRow("NUL in the name") << "nul"
                                         << "the name holds a NUL character";
    }
    void refusesWhatIsNotARegularFile() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QString target = dir.filePath("target");
        if (kind == "folder") {
            QVERIFY(QDir().mkdir(target));
        } else if (kind == "fifo") {
            const QString problem = support::makeNamedPipe(target);
            // The test is skipped, not failed, where the system will not make the special file.
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
        } else if (kind == "device") {
            const QString problem = support::makeFullDeviceNode(target);
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
        } else if (kind == "empty") {
            target.clear();
        } else {
            // Appending a NUL and an 'x' gives a name that is valid as a QString but cannot be
            // passed whole to the system as a C string.
            target += QChar(0) + QString("x");
        }
        struct stat before {};
        const QByteArray native = QFile::encodeName(target);
        // lstat does not follow links, so it records the entry itself: its type, device number and
        // inode. existed stays false for the two rows that create nothing, because for the NUL row
        // the name stops at the NUL and names a file that does not exist.
        const bool existed = !target.isEmpty() && ::lstat(native.constData(), &before) == 0;
        // Both ways of writing must refuse with the same reason; stagingFile() signals a refusal
        // by returning an empty path.
        for (bool staged : {false, true}) {
            LineFileWriter writer(target);
            if (staged) {
                QVERIFY(writer.stagingFile().isEmpty());
            } else {
                QVERIFY(!writer.write("R1\r\n"));
            }
            QCOMPARE(writer.reason(), reason);
            // failure() wraps reason() in a fixed sentence that names the target.
            QCOMPARE(writer.failure(), QString("Unable to write the file [%1]: %2").arg(target, reason));
        }
        if (existed) {
            struct stat after {};
            QCOMPARE(::lstat(native.constData(), &after), 0);
            // The same mode, device number and inode show that the entry was neither replaced nor
            // changed in type.
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_rdev, before.st_rdev);
            QCOMPARE(after.st_ino, before.st_ino);
        }
    }

    // A symbolic link at the target (another account's, in a shared folder) is
    // replaced by the file, never followed: what it names stays as it was.
    void aLinkAtTheTargetIsReplaced_data() {
        QTest::addColumn<QString>("named");
        QTest::newRow("a link to another file") << "file";
        QTest::newRow("a link to a folder") << "folder";
        QTest::newRow("a link to a device node") << "device";
        QTest::newRow("a link to nothing") << "nothing";
    }
    void aLinkAtTheTargetIsReplaced() {
        QFETCH(QString, named);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        QVERIFY(dir.isValid() && elsewhere.isValid());
        const QString victim = elsewhere.filePath("victim");
        // The 'nothing' row creates nothing, so the link made below dangles.
        if (named == "file") {
            QVERIFY(support::putFile(victim, "the victim's own lines\n", 0600));
        } else if (named == "folder") {
            QVERIFY(QDir().mkdir(victim));
        } else if (named == "device") {
            const QString problem = support::makeFullDeviceNode(victim);
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
        }
        struct stat before {};
        // stat follows links, so victimThere is false only when nothing exists at the link's
        // destination.
        const bool victimThere = ::stat(QFile::encodeName(victim).constData(), &before) == 0;
        const QString target = dir.filePath("list.txt");
        QVERIFY(QFile::link(victim, target));
        for (bool staged : {false, true}) {
            LineFileWriter writer(target);
            if (staged) {
                const QString staging = writer.stagingFile();
                QVERIFY2(!staging.isEmpty(), qPrintable(writer.failure()));
                QVERIFY(support::putFile(staging, "staged\r\n", 0600));
                QVERIFY2(writer.commitStaged(), qPrintable(writer.failure()));
            } else {
                QVERIFY2(writer.write("R1\r\n"), qPrintable(writer.failure()));
            }
            // The target must now be a regular file holding the new bytes, with the link gone.
            QVERIFY(!QFileInfo(target).isSymLink());
            QCOMPARE(support::fileContents(target), QByteArray(staged ? "staged\r\n" : "R1\r\n"));
            // After the direct write, a fresh link is renamed over the target, so the staged pass
            // also starts from a link; rename replaces the regular file in one step.
            if (!staged)
                QVERIFY(QFile::link(victim, dir.filePath("again")) &&
                        ::rename(QFile::encodeName(dir.filePath("again")).constData(),
                                 QFile::encodeName(target).constData()) == 0);
        }
        struct stat after {};
        QCOMPARE(::stat(QFile::encodeName(victim).constData(), &after) == 0, victimThere);
        if (victimThere) {
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_size, before.st_size);
            // Mode, size and modification time to the nanosecond together show that nothing was
            // written through the link.
            QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        }
        if (named == "file")
            QCOMPARE(support::fileContents(victim), QByteArray("the victim's own lines\n"));
        // A folder at the link's destination must still be empty.
        if (named == "folder")
            QVERIFY(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // A full filesystem, or one that fills during the write: the failure names the
    // system's cause, and leaves no file, not even an empty one.
    void aFullFilesystemLeavesNothing_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("staged");
        QTest::addColumn<bool>("fillsDuringTheWrite");
        QTest::newRow("one line") << 40 << false << false;
        QTest::newRow("one line, staged") << 40 << true << false;
        QTest::newRow("large") << 200000 << false << false;
        QTest::newRow("empty list") << 0 << false << false;
        QTest::newRow("fills during the write") << 1024 * 1024 << false << true;
        QTest::newRow("fills during the write, staged") << 3 * 1024 * 1024 + 17 << true << true;
    }
    void aFullFilesystemLeavesNothing() {
        QFETCH(int, size);
        QFETCH(bool, staged);
        QFETCH(bool, fillsDuringTheWrite);
        // Room for a part of the file only.
        support::FullFilesystem full(fillsDuringTheWrite ? 256 : 16, !fillsDuringTheWrite);
        if (!full.problem().isEmpty())
            QSKIP(qPrintable(full.problem()));
        const QString target = full.path("out.rtr");
        LineFileWriter writer(target);
        // size bytes of 'r': 40 for one line, up to 3 MiB plus 17 bytes for the largest staged
        // row.
        const QByteArray bytes(size, 'r');
        bool written = false;
        if (staged) {
            const QString staging = writer.stagingFile();
            QVERIFY(!staging.isEmpty());
            QVERIFY(put(staging, bytes));
            written = writer.commitStaged();
        } else {
            written = writer.write(bytes);
        }
        if (size == 0) {
            // Nothing to write fits even a full filesystem.
            QVERIFY2(written, qPrintable(writer.failure()));
            // The finished empty target must be the only entry leftovers() reports.
            QCOMPARE(full.leftovers(), QStringList{"out.rtr"});
            return;
        }
        QVERIFY(!written);
        // The cause is the system's ENOSPC text, and leftovers() must be empty: no partial, empty
        // or temporary file survives.
        QCOMPARE(writer.failure(), "Unable to write the file [" + target + "]: No space left on device");
        QCOMPARE(full.leftovers(), QStringList());
    }

    // Yesterday's file in a full filesystem stays whole when today's cannot be written.
    void aFailureKeepsTheOldFileWhole() {
        support::FullFilesystem full;
        if (!full.problem().isEmpty())
            QSKIP(qPrintable(full.problem()));
        // Free room for yesterday's file only: remove the filler, write, fill again.
        QFile::remove(full.path("filler"));
        // Yesterday's file is written while there is room, before the filesystem is filled again.
        const QString target = full.path("out.rtr");
        QVERIFY(put(target, "yesterday\r\n"));
        QFile filler(full.path("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        // Writes 4096-byte blocks, flushing each, until a write or a flush fails, so the
        // filesystem is full with yesterday's file inside it.
        while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
        }
        filler.close();
        LineFileWriter writer(target);
        // 64 KiB cannot fit. The old target must keep its bytes, and no other file may remain
        // beside it.
        QVERIFY(!writer.write(QByteArray(64 * 1024, 'r')));
        QCOMPARE(contents(target), QByteArray("yesterday\r\n"));
        QCOMPARE(full.leftovers(), QStringList{"out.rtr"});
    }

    void aReadOnlyFolderIsReported() {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        QVERIFY(QDir().mkdir(dir.filePath("ro")));
        // The owner may list and enter the folder but not create anything in it.
        QVERIFY(QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner));
        LineFileWriter writer(dir.filePath("ro/out.rtr"));
        QVERIFY(!writer.write("R1\r\n"));
        QVERIFY(!writer.reason().isEmpty());
        // The failed write must leave nothing inside, not even a temporary file.
        QVERIFY(QDir(dir.filePath("ro")).isEmpty());
        // Write permission is given back so QTemporaryDir can delete the folder.
        QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void aMissingFolderIsReported() {
        QTemporaryDir dir;
        LineFileWriter writer(dir.filePath("nodir/out.rtr"));
        QVERIFY(!writer.write("R1\r\n"));
        QVERIFY(!writer.reason().isEmpty());
        // The writer must report the missing parent folder, not create it.
        QVERIFY(!QFileInfo::exists(dir.filePath("nodir")));
    }

    // What the next run removes of the staging folders in the temporary folder: only
    // this program's, held by no live run (another run in another program folder
    // may be unloading at the same time): those bearing its mark, and those of
    // earlier versions, which wrote none, by their name, made before it started
    // and holding nothing but an unload's files. A folder of the user's is left
    // alone whatever its name; a folder is removed whole or left as it is, and
    // what stopped a removal is said.
    void leftStagingFolders_data() {
        // kind picks how the folder is built. Rows with an empty name take their path from a live
        // writer or a killed child instead. said uses @path, which is replaced by the real path
        // before comparing.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::addColumn<QString>("said");
        QTest::newRow("left by a killed run") << "tessaline-staging-Ab12Cd"
                                              << "left" << true << "";
        QTest::newRow("left by an earlier version") << "tessaline-Xy34Zw"
                                                    << "left" << true << "";
        QTest::newRow("its holder written, the holder dead") << "tessaline-staging-dead01"
                                                             << "dead-holder" << true << "";
        QTest::newRow("marked, left by a killed run, whatever its age") << ""
                                                                        << "marked-killed" << true << "";
        QTest::newRow("filled by a live run in this process") << ""
                                                              << "live" << false << "";
        QTest::newRow("filled by a live run in another process") << "tessaline-staging-other1"
                                                                 << "other-process" << false << "";
        QTest::newRow("made after this run started") << "tessaline-staging-newer1"
                                                     << "newer" << false << "";
        QTest::newRow("being made by a live run, neither held nor marked yet") << "tessaline-staging-r4c3d1"
                                                                               << "unheld" << false << "";
        // Names that share the program's prefix but are not staging folders must be kept, even
        // when aged and holding files.
        QTest::newRow("the remote handhelds' locks") << "tessaline-handhelds"
                                                     << "left" << false << "";
        QTest::newRow("another program's folder") << "tessalinefoo-Ab12Cd"
                                                  << "left" << false << "";
        QTest::newRow("a link to a folder") << "tessaline-staging-link01"
                                            << "link" << false << "";
        QTest::newRow("a file of that name") << "tessaline-staging-file01"
                                             << "file" << false << "";
        QTest::newRow("the user's tessaline-export holding a file") << "tessaline-export"
                                                                    << "user" << false << "";
        QTest::newRow("the user's empty tessaline-rounds") << "tessaline-rounds"
                                                           << "empty" << false << "";
        QTest::newRow("the user's tessaline-backup holding a folder") << "tessaline-backup"
                                                                      << "user-folder" << false << "";
        QTest::newRow("the user's tessaline-staging-notes holding an unload's file and more")
            << "tessaline-staging-notes"
            << "staged-and-more" << false << "";
        // The cases a run as root cannot meet: the clean-up runs under another account.
        QTest::newRow("marked, with a read-only folder in it: left whole, said")
            << "tessaline-staging-ro0001"
            << "read-only-inside" << false
            << "Left the staging folder @path as it is: @path/ro cannot be emptied "
               "(Permission denied)";
        QTest::newRow("marked, with a folder it may empty but not remove: stopped half-way, said")
            << "tessaline-staging-hw0001"
            << "half-way" << false
            << "Stopped removing the staging folder @path half-way: @path/t/u cannot be "
               "removed (Operation not permitted)";
    }
    void leftStagingFolders() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QFETCH(QString, said);
        // Only these two rows build folders owned by another account and run the clean-up as that
        // account.
        const bool asAnotherAccount = kind == "read-only-inside" || kind == "half-way";
        if (asAnotherAccount && !support::OtherAccount::unavailable().isEmpty())
            QSKIP(qPrintable(support::OtherAccount::unavailable()));
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restore = qScopeGuard([&previous] { qputenv("TMPDIR", previous); });

        // old is one hour before now. age sets a path's access and modification times to it, so
        // the folder counts as made before the run started.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        auto age = [&old](const QString& path) {
            // utimes takes the access time first and the modification time second; both are set to
            // old.
            const timeval times[2] = {{time_t(old.toSecsSinceEpoch()), 0}, {time_t(old.toSecsSinceEpoch()), 0}};
            return ::utimes(QFile::encodeName(path).constData(), times) == 0;
        };
        std::unique_ptr<LineFileWriter> live;
        QProcess holder;
        QString path = temporary.filePath(name);
        // The name of the mark file, the one a folder made by the program holds.
        const QString mark = QLatin1String(RunFolder::kStaging.mark);
        // A live writer's staging folder, aged an hour and holding a staged file. This process
        // still holds it, so it must survive.
        if (kind == "live") {
            live = std::make_unique<LineFileWriter>(temporary.filePath("out.rtr"));
            const QString staging = live->stagingFile();
            QVERIFY(!staging.isEmpty());
            QVERIFY(put(staging, "readings\r\n"));
            path = live->stagingFolder();
            QVERIFY(age(path));
        } else if (kind == "marked-killed") {
            // Made and filled by a child that exits at once; runStart is set to old below, so this
            // folder is younger than the run yet still removed.
            path = stagingOfAKilledRun(temporary.filePath("out.rtr"));
            QVERIFY(!path.isEmpty());
        } else if (kind == "link") {
            QVERIFY(QDir(temporary.path()).mkdir("target"));
            QVERIFY(put(temporary.filePath("target/readings"), "R"));
            QVERIFY(QFile::link(temporary.filePath("target"), path));
        } else if (kind == "file") {
            QVERIFY(put(path, "not a folder"));
            QVERIFY(age(path));
        } else if (asAnotherAccount) {
            QVERIFY(QDir(temporary.path()).mkdir(name));
            QVERIFY(put(path + "/" + mark, "made by the program\n"));
            QVERIFY(put(path + "/staged", QByteArray(4096, 'r')));
            if (kind == "read-only-inside") {
                QVERIFY(QDir(path).mkpath("ro/deeper"));
                QVERIFY(put(path + "/ro/readings", "R"));
            } else {
                QVERIFY(QDir(path).mkpath("t/u"));
                QVERIFY(put(path + "/t/u/x", "R"));
            }
            const QString admitted = support::OtherAccount::admit(temporary.path(), 0755);
            if (!admitted.isEmpty())
                QSKIP(qPrintable(admitted));
            // The other account's own folder, but for what stands in its way.
            for (const QString& mine : {QString(), QString("/" + mark), QString("/staged"), QString("/ro"),
                                        QString("/ro/deeper"), QString("/ro/readings"), QString("/t/u/x")})
                ::chown(QFile::encodeName(path + mine).constData(), support::OtherAccount::kUid,
                        support::OtherAccount::kGid);
            // Everything listed above was handed to the other account. For the read-only row, ro
            // stays the other account's but loses its write bit. For the half-way row, t and t/u
            // stay with this account.
            if (kind == "read-only-inside") {
                // Mode 0555 leaves ro unwritable even to its owner, so nothing in it can be
                // unlinked, which gives 'Permission denied'.
                QCOMPARE(::chmod(QFile::encodeName(path + "/ro").constData(), 0555), 0);
            } else {
                // A folder shared with every account, and one of this account's in it.
                QCOMPARE(::chmod(QFile::encodeName(path + "/t").constData(), 01777), 0);
                QCOMPARE(::chmod(QFile::encodeName(path + "/t/u").constData(), 0777), 0);
            }
        } else {
            QVERIFY(QDir(temporary.path()).mkdir(name));
            if (kind == "user") {
                QVERIFY(put(path + "/export-2024.rtr", "the user's own\r\n"));
            } else if (kind == "user-folder") {
                QVERIFY(QDir(path).mkdir("march"));
                QVERIFY(put(path + "/march/readings.rtr", "the user's own\r\n"));
            } else if (kind == "staged-and-more") {
                QVERIFY(put(path + "/staged", "the user's own\r\n"));
                QVERIFY(put(path + "/notes.txt", "the user's own\r\n"));
            } else if (kind == "unheld") {
                // Only an empty .held file: the folder must be kept, though it is aged and its
                // name fits.
                QVERIFY(put(path + "/.held", QByteArray()));
            } else if (kind != "empty") {
                QVERIFY(put(path + "/staged", QByteArray(4096, 'r')));
            }
            // A .held file naming a holder that is not running, so the folder counts as abandoned.
            if (kind == "dead-holder")
                QVERIFY(put(path + "/.held", "999999999\n"));
            if (kind == "other-process") {
                // flock holds a lock on .held while sh prints 'held' and sleeps. Waiting for that
                // line makes sure the lock is in place before the clean-up runs.
                holder.start("flock", {path + "/.held", "sh", "-c", "echo held; exec sleep 60"});
                QVERIFY(holder.waitForReadyRead(10000));
            }
            // The 'newer' folder keeps its current time and is compared against a run start an
            // hour earlier.
            if (kind != "newer")
                QVERIFY(age(path));
        }
        // Moving the run start back an hour makes the 'newer' folder younger than the run. For
        // 'marked-killed' it shows that the mark, not age, decides.
        const QDateTime runStart = kind == "newer" || kind == "marked-killed" ? old : QDateTime::currentDateTime();
        // A snapshot of the tree, so anything left can be checked as left whole.
        const QStringList before = tree(path);

        QStringList gone;
        QStringList problems;
        if (asAnotherAccount) {
            support::OtherAccount::Child other;
            // The child runs the clean-up under the other account and sends back two '|'-joined
            // lists, the removed paths and then the messages; hear() reads them in that order.
            QCOMPARE(other.start([runStart](int up, int) {
                QStringList said;
                const QStringList removedThere = LineFileWriter::removeLeftStaging(runStart, &said);
                support::OtherAccount::tell(up, removedThere.join('|').toUtf8());
                support::OtherAccount::tell(up, said.join('|').toUtf8());
                return 0;
            }),
                     QString());
            gone = QString::fromUtf8(other.hear()).split('|', Qt::SkipEmptyParts);
            problems = QString::fromUtf8(other.hear()).split('|', Qt::SkipEmptyParts);
            QCOMPARE(other.finish(), 0);
        } else {
            // The problems list is filled through the pointer, once for each folder that was left
            // or stopped half-way.
            gone = LineFileWriter::removeLeftStaging(runStart, &problems);
        }
        // Exactly this path is reported removed, or nothing is.
        QCOMPARE(gone, removed ? QStringList{path} : QStringList());
        QCOMPARE(QFileInfo::exists(path), !removed);
        said.replace("@path", path);
        QCOMPARE(problems, said.isEmpty() ? QStringList() : QStringList{said});
        // What is left is left whole.
        if (!removed && kind != "half-way")
            QCOMPARE(tree(path), before);
        // The other account reached and deleted its own file deep inside, though the folder
        // remains.
        if (kind == "half-way")
            QVERIFY(!QFileInfo::exists(path + "/t/u/x"));
        if (kind == "live") {
            // The live run finishes its file as if nothing had happened.
            QVERIFY2(live->commitStaged(), qPrintable(live->failure()));
            QCOMPARE(contents(temporary.filePath("out.rtr")), QByteArray("readings\r\n"));
        }
        if (kind == "link")
            QVERIFY(QFile::exists(temporary.filePath("target/readings")));
        // Stops the flock holder if it is still sleeping, so it does not outlive the test.
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
    }

    // Runs that start together each clean up the same left folders: every folder
    // goes once, and none is said to be left or stopped half-way because another
    // run took it first.
    void runsCleaningUpTogether() {
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restore = qScopeGuard([&previous] { qputenv("TMPDIR", previous); });
        const QDateTime runStart = QDateTime::currentDateTime();
        // Eight concurrent clean-ups, 20 times, each over six fresh marked folders with nested
        // subfolders.
        constexpr int kRuns = 8;
        for (int round = 0; round < 20; ++round) {
            QStringList left;
            for (int i = 0; i < 6; ++i) {
                const QString path = temporary.filePath(QStringLiteral("tessaline-staging-r%1n%2").arg(round).arg(i));
                // mkpath creates the folder and deeper/still in one call.
                QVERIFY(QDir().mkpath(path + "/deeper/still"));
                QVERIFY(put(path + "/" + QLatin1String(RunFolder::kStaging.mark), "made by the program\n"));
                QVERIFY(put(path + "/staged", QByteArray(1024, 'r')));
                QVERIFY(put(path + "/deeper/still/x", "r"));
                left << path;
            }
            // Each thread writes only its own slot, so the vectors need no locking; join() makes
            // the results visible afterwards.
            std::vector<QStringList> removed(kRuns);
            std::vector<QStringList> said(kRuns);
            std::vector<std::thread> runs;
            for (int run = 0; run < kRuns; ++run)
                runs.emplace_back([&, run] { removed[run] = LineFileWriter::removeLeftStaging(runStart, &said[run]); });
            for (std::thread& run : runs)
                run.join();
            QStringList all;
            for (int run = 0; run < kRuns; ++run) {
                // A run that finds a folder already taken by another run must say nothing about
                // it.
                QVERIFY2(said[run].isEmpty(), qPrintable(said[run].join('\n')));
                all << removed[run];
            }
            for (const QString& path : left) {
                QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
                // Across all runs, each folder is reported removed exactly once.
                QCOMPARE(all.count(path), 1);
            }
        }
    }

private:
    // Everything under `path`, by name, with the size of each file.
    static QStringList tree(const QString& path) {
        // Folders get size -1. Sorting makes the comparison independent of iteration order, and
        // the Hidden and System flags include dot-files such as .held.
        QStringList entries;
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            entries << it.filePath() + " " + QString::number(it.fileInfo().isDir() ? -1 : it.fileInfo().size());
        }
        entries.sort();
        return entries;
    }

    // The staging folder of a run killed while it filled it: a process that made
    // one for `target`, wrote into it and ended without a word. Empty when it failed.
    static QString stagingOfAKilledRun(const QString& target) {
        // The child sends the folder's path up this pipe.
        int channel[2];
        if (::pipe(channel) != 0)
            return QString();
        const pid_t run = ::fork();
        // The child creates the writer, fills its staging file and sends the folder path. It then
        // calls _exit, which skips the writer's destructor and any exit handlers, so nothing a
        // normal exit would clean up runs.
        if (run == 0) {
            ::close(channel[0]);
            LineFileWriter writer(target);
            const QString staging = writer.stagingFile();
            const QByteArray folder = QFile::encodeName(writer.stagingFolder());
            if (!staging.isEmpty() && put(staging, QByteArray(4096, 'r')))
                (void)::write(channel[1], folder.constData(), size_t(folder.size()));
            ::_exit(0);
        }
        ::close(channel[1]);
        // The write end is closed before reading, so the read returns end-of-file once the child
        // exits.
        QByteArray staging;
        char block[256];
        ssize_t size = 0;
        // Reads until end-of-file. A child that sent nothing leaves the result empty.
        while ((size = ::read(channel[0], block, sizeof block)) > 0)
            staging.append(block, int(size));
        ::close(channel[0]);
        ::waitpid(run, nullptr, 0);
        // waitpid has reaped the child, so no zombie is left behind.
        return QFile::decodeName(staging);
    }
};

TS_TEST(LineFileWriterTest)
#include "tst_line_file_writer.moc"
