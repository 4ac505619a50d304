#include "LineFileWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "PeakMemory.h"
#include "ScratchFilesystem.h"
#include "TestRegistry.h"

#include <sys/stat.h>
#include <sys/time.h>

namespace {
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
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
        if (existing)
            QVERIFY(put(target, "yesterday's longer readings\r\n"));
        LineFileWriter writer(target);
        if (staged) {
            const QString staging = writer.stagingFile();
            QVERIFY2(!staging.isEmpty(), qPrintable(writer.reason()));
            QVERIFY(!staging.startsWith(dir.path()));
            QVERIFY(put(staging, "R1\r\n"));
            QVERIFY2(writer.commitStaged(), qPrintable(writer.failure()));
            QVERIFY(!QFileInfo::exists(staging));
        } else {
            QVERIFY2(writer.write("R1\r\n"), qPrintable(writer.failure()));
        }
        QCOMPARE(contents(target), QByteArray("R1\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.rtr"});
    }

    // A staged file far larger than the writer's block goes to the target byte
    // for byte, without being held in memory whole.
    void aLargeStagedFileIsCopiedInBlocks() {
        QTemporaryDir dir;
        const QString target = dir.filePath("out.rtr");
        LineFileWriter writer(target);
        const QString staging = writer.stagingFile();
        QVERIFY(!staging.isEmpty());
        const int lines = 400000;
        {
            QFile staged(staging);
            QVERIFY(staged.open(QIODevice::WriteOnly));
            for (int k = 0; k < lines; ++k)
                QVERIFY(staged.write(QByteArray::number(k).rightJustified(100, ' ') + "\r\n") == 102);
        }
        const qint64 size = QFileInfo(staging).size();
        bool written = false;
        const support::Measure commit = support::measure([&] { return written = writer.commitStaged(); });
        QVERIFY2(written, qPrintable(writer.failure()));
        QVERIFY2(commit.peakExtra < size / 4, qPrintable(QString("%1 MiB more to commit %2 MiB")
                                                             .arg(commit.peakExtra / (1024 * 1024))
                                                             .arg(size / (1024 * 1024))));
        QFile out(target);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.size(), size);
        for (const int k : {0, 1, lines / 2, lines - 1}) {
            QVERIFY(out.seek(qint64(k) * 102));
            QCOMPARE(out.read(102), QByteArray::number(k).rightJustified(100, ' ') + "\r\n");
        }
        QVERIFY(!QFileInfo::exists(staging));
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
        QTest::newRow("link to a device node") << "link-to-device"
                                               << "it is not a regular file";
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
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
        } else if (kind == "device" || kind == "link-to-device") {
            const QString node = dir.filePath("full");
            const QString problem = support::makeFullDeviceNode(node);
            if (!problem.isEmpty())
                QSKIP(qPrintable(problem));
            if (kind == "device")
                target = node;
            else
                QVERIFY(QFile::link(node, target));
        } else if (kind == "empty") {
            target.clear();
        } else {
            target += QChar(0) + QString("x");
        }
        struct stat before {};
        const QByteArray native = QFile::encodeName(target);
        const bool existed = !target.isEmpty() && ::lstat(native.constData(), &before) == 0;
        for (bool staged : {false, true}) {
            LineFileWriter writer(target);
            if (staged) {
                QVERIFY(writer.stagingFile().isEmpty());
            } else {
                QVERIFY(!writer.write("R1\r\n"));
            }
            QCOMPARE(writer.reason(), reason);
            QCOMPARE(writer.failure(), QString("Unable to write the file [%1]: %2").arg(target, reason));
        }
        if (existed) {
            struct stat after {};
            QCOMPARE(::lstat(native.constData(), &after), 0);
            QCOMPARE(after.st_mode, before.st_mode);
            QCOMPARE(after.st_rdev, before.st_rdev);
            QCOMPARE(after.st_ino, before.st_ino);
        }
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
            QCOMPARE(full.leftovers(), QStringList{"out.rtr"});
            return;
        }
        QVERIFY(!written);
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
        const QString target = full.path("out.rtr");
        QVERIFY(put(target, "yesterday\r\n"));
        QFile filler(full.path("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        while (filler.write(QByteArray(4096, 'x')) > 0 && filler.flush()) {
        }
        filler.close();
        LineFileWriter writer(target);
        QVERIFY(!writer.write(QByteArray(64 * 1024, 'r')));
        QCOMPARE(contents(target), QByteArray("yesterday\r\n"));
        QCOMPARE(full.leftovers(), QStringList{"out.rtr"});
    }

    void aReadOnlyFolderIsReported() {
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        QVERIFY(QDir().mkdir(dir.filePath("ro")));
        QVERIFY(QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner));
        LineFileWriter writer(dir.filePath("ro/out.rtr"));
        QVERIFY(!writer.write("R1\r\n"));
        QVERIFY(!writer.reason().isEmpty());
        QVERIFY(QDir(dir.filePath("ro")).isEmpty());
        QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void aMissingFolderIsReported() {
        QTemporaryDir dir;
        LineFileWriter writer(dir.filePath("nodir/out.rtr"));
        QVERIFY(!writer.write("R1\r\n"));
        QVERIFY(!writer.reason().isEmpty());
        QVERIFY(!QFileInfo::exists(dir.filePath("nodir")));
    }

    // What the next run removes of the staging folders in the temporary folder: only
    // this program's, made before it started, and held by no live run (another run
    // in another program folder may be unloading at the same time).
    void leftStagingFolders_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("left by a killed run") << "tessaline-staging-Ab12Cd"
                                              << "left" << true;
        QTest::newRow("left by an earlier version") << "tessaline-Xy34Zw"
                                                    << "left" << true;
        QTest::newRow("its holder written, the holder dead") << "tessaline-staging-dead01"
                                                             << "dead-holder" << true;
        QTest::newRow("filled by a live run in this process") << ""
                                                              << "live" << false;
        QTest::newRow("filled by a live run in another process") << "tessaline-staging-other1"
                                                                 << "other-process" << false;
        QTest::newRow("made after this run started") << "tessaline-staging-newer1"
                                                     << "newer" << false;
        QTest::newRow("the remote handhelds' locks") << "tessaline-handhelds"
                                                     << "left" << false;
        QTest::newRow("another program's folder") << "tessalinefoo-Ab12Cd"
                                                  << "left" << false;
        QTest::newRow("a link to a folder") << "tessaline-staging-link01"
                                            << "link" << false;
        QTest::newRow("a file of that name") << "tessaline-staging-file01"
                                             << "file" << false;
    }
    void leftStagingFolders() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const auto restore = qScopeGuard([&previous] { qputenv("TMPDIR", previous); });

        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        auto age = [&old](const QString& path) {
            const timeval times[2] = {{time_t(old.toSecsSinceEpoch()), 0}, {time_t(old.toSecsSinceEpoch()), 0}};
            return ::utimes(QFile::encodeName(path).constData(), times) == 0;
        };
        std::unique_ptr<LineFileWriter> live;
        QProcess holder;
        QString path = temporary.filePath(name);
        if (kind == "live") {
            live = std::make_unique<LineFileWriter>(temporary.filePath("out.rtr"));
            const QString staging = live->stagingFile();
            QVERIFY(!staging.isEmpty());
            QVERIFY(put(staging, "readings\r\n"));
            path = QFileInfo(staging).path();
            QVERIFY(age(path));
        } else if (kind == "link") {
            QVERIFY(QDir(temporary.path()).mkdir("target"));
            QVERIFY(put(temporary.filePath("target/readings"), "R"));
            QVERIFY(QFile::link(temporary.filePath("target"), path));
        } else if (kind == "file") {
            QVERIFY(put(path, "not a folder"));
            QVERIFY(age(path));
        } else {
            QVERIFY(QDir(temporary.path()).mkdir(name));
            QVERIFY(put(path + "/staged", QByteArray(4096, 'r')));
            if (kind == "dead-holder")
                QVERIFY(put(path + "/.held", "999999999\n"));
            if (kind == "other-process") {
                holder.start("flock", {path + "/.held", "sh", "-c", "echo held; exec sleep 60"});
                QVERIFY(holder.waitForReadyRead(10000));
            }
            if (kind != "newer")
                QVERIFY(age(path));
        }
        const QDateTime runStart = kind == "newer" ? old : QDateTime::currentDateTime();

        const QStringList gone = LineFileWriter::removeLeftStaging(runStart);
        QCOMPARE(gone, removed ? QStringList{path} : QStringList());
        QCOMPARE(QFileInfo::exists(path), !removed);
        if (kind == "live") {
            // The live run finishes its file as if nothing had happened.
            QVERIFY2(live->commitStaged(), qPrintable(live->failure()));
            QCOMPARE(contents(temporary.filePath("out.rtr")), QByteArray("readings\r\n"));
        }
        if (kind == "link")
            QVERIFY(QFile::exists(temporary.filePath("target/readings")));
        if (holder.state() != QProcess::NotRunning) {
            holder.kill();
            holder.waitForFinished();
        }
    }
};

TS_TEST(LineFileWriterTest)
#include "tst_line_file_writer.moc"
