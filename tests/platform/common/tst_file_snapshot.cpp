// Copies of a file as it stood at one moment: byte for byte when nothing writes
// it, never a mix of two versions when something does, and refusals that name
// their cause without waiting on what is not a regular file.

#include "FileSnapshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "ScratchFilesystem.h"
#include "StillWrittenFile.h"
#include "TestRegistry.h"

#include <atomic>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QStringList namesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A version of `size` bytes made of one repeated letter.
QByteArray version(char letter, int size) {
    return QByteArray(size, letter);
}

} // namespace

class FileSnapshotTest : public QObject {
    Q_OBJECT

private slots:
    // The three ways give the same bytes; the nameless copy leaves no name behind.
    void aFileAtRestIsCopiedByteForByte() {
        QTemporaryDir dir;
        QByteArray bytes;
        for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
            bytes += char(i * 7 % 251);
        QVERIFY(writeFile(dir.filePath("round.rtr"), bytes));
        std::string failure;
        QVERIFY(FileSnapshot::copy(local(dir.filePath("round.rtr")), local(dir.filePath("copy.rtr")), failure));
        QCOMPARE(readAll(dir.filePath("copy.rtr")), bytes);
        std::string read;
        QVERIFY(FileSnapshot::read(local(dir.filePath("round.rtr")), read, failure));
        QCOMPARE(QByteArray::fromStdString(read), bytes);

        QTemporaryDir work;
        {
            FileSnapshot snapshot;
            QVERIFY(snapshot.take(local(dir.filePath("round.rtr")), local(work.path())));
            QVERIFY(namesIn(work.path()).isEmpty());
            QVERIFY(writeFile(dir.filePath("round.rtr"), "changed"));
            QCOMPARE(readAll(QString::fromStdString(snapshot.path())), bytes);
        }
        QVERIFY(namesIn(work.path()).isEmpty());
    }

    void refusalsNameTheirCause_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "missing.rtr"
                                 << "no such file";
        QTest::newRow("a folder") << "folder"
                                  << "not a regular file";
        QTest::newRow("a named pipe nobody writes") << "pipe"
                                                    << "not a regular file";
    }
    void refusalsNameTheirCause() {
        QFETCH(QString, source);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        const QString pipe = support::makeNamedPipe(dir.filePath("pipe"));
        QVERIFY2(pipe.isEmpty(), qPrintable(pipe));
        std::string failure;
        FileSnapshot::Fault fault = FileSnapshot::Fault::None;
        QVERIFY(!FileSnapshot::copy(local(dir.filePath(source)), local(dir.filePath("copy")), failure, &fault));
        QCOMPARE(QString::fromStdString(failure), reason);
        QCOMPARE(fault, FileSnapshot::Fault::Source);
        QVERIFY(!QFile::exists(dir.filePath("copy")));
        std::string bytes;
        fault = FileSnapshot::Fault::None;
        QVERIFY(!FileSnapshot::read(local(dir.filePath(source)), bytes, failure, &fault));
        QCOMPARE(QString::fromStdString(failure), reason);
        QCOMPARE(fault, FileSnapshot::Fault::Source);
        FileSnapshot snapshot;
        QVERIFY(!snapshot.take(local(dir.filePath(source)), local(dir.path())));
        QCOMPARE(QString::fromStdString(snapshot.failure()), reason);
        QCOMPARE(snapshot.fault(), FileSnapshot::Fault::Source);
        QCOMPARE(QString::fromStdString(FileSnapshot::sentence("round.rtr", snapshot.fault(), snapshot.failure())),
                 "Cannot read file round.rtr: " + reason);
        QVERIFY(snapshot.path().empty());
    }

    // An existing copy is never replaced; a copy that does not fit leaves nothing.
    void aCopyThatCannotBeWrittenLeavesNoTarget() {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("round.rtr"), version('a', 64 * 1024)));
        QVERIFY(writeFile(dir.filePath("kept.rtr"), "kept"));
        std::string failure;
        FileSnapshot::Fault fault = FileSnapshot::Fault::None;
        const std::string source = local(dir.filePath("round.rtr"));
        QVERIFY(!FileSnapshot::copy(source, local(dir.filePath("kept.rtr")), failure, &fault));
        QVERIFY2(QString::fromStdString(failure).contains("File exists"), failure.c_str());
        QCOMPARE(fault, FileSnapshot::Fault::Copy);
        QCOMPARE(readAll(dir.filePath("kept.rtr")), QByteArray("kept"));

        support::FullFilesystem full;
        if (!full.problem().isEmpty())
            QSKIP(qPrintable(full.problem()));
        fault = FileSnapshot::Fault::None;
        QVERIFY(!FileSnapshot::copy(source, local(full.path("copy.rtr")), failure, &fault));
        QCOMPARE(QString::fromStdString(failure),
                 QString::fromStdString("cannot write the copy of " + source + ": No space left on device"));
        QCOMPARE(fault, FileSnapshot::Fault::Copy);
        QVERIFY(full.leftovers().isEmpty());
        FileSnapshot snapshot;
        QVERIFY(!snapshot.take(source, local(full.folder())));
        QCOMPARE(snapshot.fault(), FileSnapshot::Fault::Copy);
        // The sentence names the file and the disk, not a file that cannot be read.
        QCOMPARE(QString::fromStdString(FileSnapshot::sentence(source, snapshot.fault(), snapshot.failure())),
                 QString::fromStdString("Cannot write the copy of " + source + ": No space left on device"));
    }

    // A file changed under every copy is refused as still being written, whichever
    // way it is copied; once its writer has paused, the next copy takes it whole.
    void aFileStillBeingWrittenIsRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath("round.rtr");
        const std::string source = local(path);
        QByteArray first;
        for (int i = 0; i < 60000; ++i)
            first += "1G2" + QByteArray::number(100000 + i) + " METER LINE OF THE ROUND\r\n";
        QByteArray second = first;
        second.replace("G2", "H2");
        QVERIFY(writeFile(path, first));
        const QString still = "it changed while it was copied, 3 times: it is still being written";
        {
            support::StillWrittenFile office(path, second, support::StillWrittenFile::Destroyed);
            if (!office.problem.isEmpty())
                QSKIP(qPrintable(office.problem));
            std::string failure;
            FileSnapshot::Fault fault = FileSnapshot::Fault::None;
            QVERIFY(!FileSnapshot::copy(source, local(dir.filePath("copy.rtr")), failure, &fault));
            QCOMPARE(QString::fromStdString(FileSnapshot::sentence("round.rtr", fault, failure)),
                     "Cannot read file round.rtr: " + still);
            QVERIFY(!QFile::exists(dir.filePath("copy.rtr")));
            std::string bytes;
            fault = FileSnapshot::Fault::None;
            QVERIFY(!FileSnapshot::read(source, bytes, failure, &fault));
            QCOMPARE(fault, FileSnapshot::Fault::Changing);
            FileSnapshot snapshot;
            QVERIFY(!snapshot.take(source, local(dir.path())));
            QCOMPARE(snapshot.fault(), FileSnapshot::Fault::Changing);
            QCOMPARE(QString::fromStdString(snapshot.failure()), still);
        }
        QVERIFY(writeFile(path, first));
        support::StillWrittenFile office(path, second, support::StillWrittenFile::FirstReaderCloses);
        QVERIFY2(office.problem.isEmpty(), qPrintable(office.problem));
        std::string bytes;
        std::string failure;
        FileSnapshot::Fault fault = FileSnapshot::Fault::None;
        QVERIFY(!FileSnapshot::read(source, bytes, failure, &fault));
        QCOMPARE(fault, FileSnapshot::Fault::Changing);
        QTRY_VERIFY(office.paused());
        const int changes = office.changes();
        QVERIFY2(FileSnapshot::read(source, bytes, failure, &fault), failure.c_str());
        QCOMPARE(fault, FileSnapshot::Fault::None);
        QCOMPARE(office.changes(), changes);
        QCOMPARE(QByteArray::fromStdString(bytes).size(), first.size());
    }

    // A writer that rewrites the file over and over, in place, each time emptying it
    // and writing the other version in one write: at no moment does the file hold
    // both letters (it holds one version, part of one, or nothing), so a copy that
    // holds both mixes two moments, as a plain copy does when the file is emptied
    // and written again between two of its reads. Every copy that succeeds holds
    // one letter at most; the others say the file changed.
    void aFileWrittenDuringTheCopyIsNeverMixed() {
        QTemporaryDir dir;
        const QByteArray first = version('a', 2 * 1024 * 1024);
        const QByteArray second = version('b', 2 * 1024 * 1024 + 4096);
        const QString path = dir.filePath("round.rtr");
        QVERIFY(writeFile(path, first));
        std::atomic<bool> stop{false};
        std::atomic<int> turns{0};
        std::thread writer([&] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
            for (int turn = 0; fd >= 0 && !stop; ++turn) {
                const QByteArray& bytes = turn % 2 == 0 ? second : first;
                if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, bytes.constData(), bytes.size(), 0) != bytes.size())
                    break;
                ++turns;
            }
            if (fd >= 0)
                ::close(fd);
        });
        int whole = 0;
        int refused = 0;
        for (int i = 0; i < 20; ++i) {
            std::string bytes;
            std::string failure;
            if (FileSnapshot::read(local(path), bytes, failure)) {
                const QByteArray copy = QByteArray::fromStdString(bytes);
                QVERIFY2(!copy.contains('a') || !copy.contains('b'), "a copy mixes two versions");
                ++whole;
            } else {
                QVERIFY2(QString::fromStdString(failure).startsWith("it changed while it was copied"), failure.c_str());
                ++refused;
            }
        }
        stop = true;
        writer.join();
        qInfo("%d whole copies, %d refused, %d turns", whole, refused, int(turns));
    }
};

TS_TEST(FileSnapshotTest)
#include "tst_file_snapshot.moc"
