// Copies of a file as it stood at one moment: byte for byte when nothing writes
// it, never a mix of two versions when something does, and refusals that name
// their cause without waiting on what is not a regular file.

#include "FileSnapshot.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "ScratchFilesystem.h"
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
        QVERIFY(!FileSnapshot::copy(local(dir.filePath(source)), local(dir.filePath("copy")), failure));
        QCOMPARE(QString::fromStdString(failure), reason);
        QVERIFY(!QFile::exists(dir.filePath("copy")));
        std::string bytes;
        QVERIFY(!FileSnapshot::read(local(dir.filePath(source)), bytes, failure));
        QCOMPARE(QString::fromStdString(failure), reason);
        FileSnapshot snapshot;
        QVERIFY(!snapshot.take(local(dir.filePath(source)), local(dir.path())));
        QCOMPARE(QString::fromStdString(snapshot.failure()), reason);
        QVERIFY(snapshot.path().empty());
    }

    // An existing copy is never replaced; a copy that does not fit leaves nothing.
    void aCopyThatCannotBeWrittenLeavesNoTarget() {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("round.rtr"), version('a', 64 * 1024)));
        QVERIFY(writeFile(dir.filePath("kept.rtr"), "kept"));
        std::string failure;
        QVERIFY(!FileSnapshot::copy(local(dir.filePath("round.rtr")), local(dir.filePath("kept.rtr")), failure));
        QVERIFY2(QString::fromStdString(failure).contains("File exists"), failure.c_str());
        QCOMPARE(readAll(dir.filePath("kept.rtr")), QByteArray("kept"));

        support::FullFilesystem full;
        if (!full.problem().isEmpty())
            QSKIP(qPrintable(full.problem()));
        QVERIFY(!FileSnapshot::copy(local(dir.filePath("round.rtr")), local(full.path("copy.rtr")), failure));
        QVERIFY2(QString::fromStdString(failure).endsWith(": No space left on device"), failure.c_str());
        QVERIFY(full.leftovers().isEmpty());
        FileSnapshot snapshot;
        QVERIFY(!snapshot.take(local(dir.filePath("round.rtr")), local(full.folder())));
        QVERIFY2(QString::fromStdString(snapshot.failure()).endsWith("No space left on device"),
                 snapshot.failure().c_str());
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
