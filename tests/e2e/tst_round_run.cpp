// A whole script of round work on a simulated cabled handheld holding a fresh
// handheld database: load, list, unload, remove, tags and parameters, each with
// its status lines; then the same with a handheld that refuses the upload.

#include "TessalineProcessor.h"

#include "CabledTestBed.h"
#include "EngineTestKit.h"
#include "FieldWork.h"
#include "FileRewriter.h"
#include "GeneratedRound.h"
#include "HandheldDatabaseValue.h"
#include "StillWrittenFile.h"

#include <AMRQuarnModel.h>
#include <CoreEngine.h>
#include <LogInitializer.h>
#include <MeterChangeQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>
#include <ExtendedDataQuarnModel.h>
#include <StrConv.h>
#include <iFileStream.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "Patience.h"
#include "ProgramRun.h"
#include "TestRegistry.h"

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace {

const char* const kSerial = "R58M12ABCDEF";

// The digest of a file the engine's regression cases wrote (engine/digests.txt).
QByteArray expectedDigest(const QString& name) {
    QFile file(QStringLiteral(TS_TEST_DATA_DIR "/engine/digests.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return "<no digests>";
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 3 && QString::fromUtf8(parts[0]) == name)
            return parts[1];
    }
    return "<no digest for " + name.toUtf8() + ">";
}

QStringList filesUnder(const QString& root, const QString& name) {
    QStringList found;
    QDirIterator it(root, QStringList{name}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}

class RoundWorld : public support::CabledTestBed {
public:
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QString build(const QByteArray& script) {
        if (!dir.isValid())
            return "no temporary folder";
        const QString cabled = startCabled(dir.path(), kSerial);
        if (!cabled.isEmpty())
            return cabled;
        const QString data = QStringLiteral(TS_TEST_DATA_DIR "/engine/");
        for (const char* name : {"round_two.rtr", "collect_point_tags.txt", "parameters.txt"})
            if (!QFile::copy(data + name, path(name)))
                return "cannot copy the fixtures";
        QFile file(path("script.txt"));
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            return "cannot write the script";
        return QString();
    }

    // The mixed round of 25 meters loaded onto the handheld through the program; empty
    // when that run was READY, else what went otherwise.
    QString loadMixedRound() {
        const QString missing = build("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE mixed.rtr\r\n");
        if (!missing.isEmpty())
            return missing;
        if (!generated_round::writeMixed(path("mixed.rtr").toStdString(), StrConv::ENCODING_ANSI, 25))
            return "cannot write the mixed round";
        run();
        const QByteArray status = read("status.txt");
        return status.count("|READY|No error") == 1 ? QString() : QString::fromUtf8(status);
    }

    // Round MIX001 unloaded into unloaded.rtr through the program; empty when that run
    // was READY, else its status file.
    QString unloadMixedRound() {
        if (!setScript("UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr WITHROUND MIX001\r\n"))
            return "cannot write the script";
        run();
        const QString status = QString::fromUtf8(read("status.txt"));
        return status.contains("|READY|No error") ? QString() : status;
    }

    bool setScript(const QByteArray& script) {
        QFile file(path("script.txt"));
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(script) == script.size();
    }

    void run() {
        const QString previousDir = QDir::currentPath();
        const std::string previousLog = io::log::initializer::m_logFileName;
        TessalineProcessor::setProgramFolder(dir.path());
        {
            TessalineProcessor processor;
            QSignalSpy finished(&processor, &TessalineProcessor::finished);
            processor.setup(path("script.txt"), path("status.txt"), false);
            processor.start();
            QVERIFY(finished.wait(120000));
            QVERIFY(processor.wait(10000));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        TessalineProcessor::setProgramFolder(QString());
        QDir::setCurrent(previousDir);
        io::log::initializer::m_logFileName = previousLog;
    }

    // The real program, from its own program folder; empty when it ran to its end.
    QString runProgram() {
        const QString copied = support::copyProgramInto(dir.path());
        if (!copied.isEmpty())
            return copied;
        QFile::remove(path("status.txt"));
        // The simulated handheld and the forwards are served by this thread's loop.
        return support::runProgramIn(dir.path(), 120000);
    }

    // The first column of the first row of `sql` on a copy of the handheld's database.
    QString handheldValue(const char* sql) const {
        return support::handheldDatabaseValue(path("handheld/sorbenne.db"), sql);
    }

    // The rounds of the handheld's database, read by an engine on a copy of it.
    QStringList handheldRounds() const {
        QTemporaryDir copy;
        QFile::copy(path("handheld/sorbenne.db"), copy.filePath("sorbenne.db"));
        QStringList codes;
        engine::CoreEngine engine(copy.path().toStdString(), false);
        engine.loadCore([&] {
            for (engine::RoundModel* round : engine.getRoundsList()) {
                const std::wstring code = round->getCode();
                codes << QString::fromStdU16String(std::u16string(code.begin(), code.end()));
            }
        });
        return codes;
    }
};

// The lines of a line file, as the engine's models read them.
std::vector<QuarnLine::quarnLine_t> quarnLines(const QString& path) {
    std::vector<QuarnLine::quarnLine_t> lines;
    iFileStream in;
    in.open(QFile::encodeName(path).constData(), StrConv::ENCODING_ANSI);
    while (!in.eof()) {
        QuarnLine::quarnLine_t line;
        in.getline(QuarnLine::LENGTH, line);
        if ((in.rdstate() & iFileStream::FAILBIT) != 0 || line.line[0] == 0)
            break;
        lines.push_back(line);
    }
    return lines;
}

// Rows written into the handheld's own database, as its application writes them.
class HandheldRows {
public:
    explicit HandheldRows(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path), &m_db, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~HandheldRows() { sqlite3_close(m_db); }
    field_work::Exec exec() {
        return [this](const std::string& sql) {
            return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        };
    }
    bool count(const char* sql, long long& value) {
        sqlite3_stmt* statement = nullptr;
        const bool ok = sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) == SQLITE_OK &&
                        sqlite3_step(statement) == SQLITE_ROW;
        if (ok)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return ok;
    }

private:
    sqlite3* m_db = nullptr;
};

// The unload `unloaded` loads onto a fresh handheld through the program.
void loadsOnAFreshHandheld(const QString& unloaded) {
    RoundWorld fresh;
    const QString missing = fresh.build("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE unloaded.rtr\r\n");
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    QVERIFY(QFile::copy(unloaded, fresh.path("unloaded.rtr")));
    fresh.run();
    const QString status = QString::fromUtf8(fresh.read("status.txt"));
    QVERIFY2(status.contains("|READY|No error"), qPrintable(status));
}

} // namespace

class RoundRunTest : public QObject {
    Q_OBJECT

private slots:
    void roundWorkOnASimulatedHandheld() {
        RoundWorld world;
        // The processor runs the listings before the batches, so the load has a run of its own.
        const QString missing = world.build("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        world.run();
        QCOMPARE(world.read("status.txt"), QByteArray(";0001|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\n"
                                                      "0001|READY|No error\n"));
        QCOMPARE(world.handheldRounds(), QStringList({"R00001", "R00002"}));

        QVERIFY(world.setScript("LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt\r\n"
                                "UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr WITHROUND R00001\r\n"
                                "REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND R00002\r\n"
                                "DOWNLOADMARK WITHDEVICE 12ABCDEF FROMFILE collect_point_tags.txt\r\n"
                                "DOWNLOADPARAMETERS WITHDEVICE 12ABCDEF FROMFILE parameters.txt\r\n"
                                "UPLOADPARAMETERS WITHDEVICE 12ABCDEF TOFILE parameters_out.txt\r\n"));
        world.run();
        const QString status = QString::fromUtf8(world.read("status.txt"));
        QVERIFY2(!status.contains("|ERROR|"), qPrintable(status));
        QCOMPARE(status.count("|READY|No error"), 6);
        // Loaded rounds are listed with the time of their load; the demo round is not.
        QVERIFY2(QRegularExpression("^12ABCDEF        R00001  \\d{12}\r\n12ABCDEF        R00002  \\d{12}\r\n$")
                     .match(QString::fromLatin1(world.read("rounds.txt")))
                     .hasMatch(),
                 world.read("rounds.txt").constData());
        const QByteArray unloaded = world.read("unloaded.rtr");
        QCOMPARE(unloaded.size(), 4 * 514);
        QVERIFY(unloaded.startsWith("0R00001  TOURNEE NORD"));
        QCOMPARE(world.read("parameters_out.txt").count("\r\n"), 3);
        // The handheld holds the change; the backups hold the copies.
        QCOMPARE(world.handheldRounds(), QStringList{"R00001"});
        QVERIFY(!filesUnder(world.path("backup"), "sorbenne.db").isEmpty());
        QCOMPARE(filesUnder(world.path("backup"), "R58M12ABCDEF_roundImport.rtr").size(), 1);
    }

    void aRefusedUploadKeepsTheBackup() {
        RoundWorld world;
        const QString missing = world.build("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        world.handheld->setFault(HandheldSimulator::RefuseWuok);
        world.run();
        const QString status = QString::fromUtf8(world.read("status.txt"));
        QVERIFY2(status.contains("|ERROR|Upload database to device fail."), qPrintable(status));
        QCOMPARE(world.handheldRounds(), QStringList{"DEMO#0"});
        // The dated copy taken before the batch is there to recover from.
        QVERIFY(filesUnder(world.path("backup"), "sorbenne.db").size() >= 1);
    }

    // A reader's day recorded by the handheld application on the handheld's own
    // database comes back to the office through the program: the tag set, the
    // informations edited, the reading taken, the meter changed (its link set on the
    // new installation) with the new meter's index, the position on the collect point.
    void aDayOnTheHandheldComesBackThroughTheProgram() {
        RoundWorld world;
        const QString missing = world.build("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        world.run();
        {
            using namespace field_work;
            HandheldRows handheld(world.path("handheld/sorbenne.db"));
            const Exec run = handheld.exec();
            QVERIFY(setMeterTag(run, "A18CA012346", "02", 1734000000));
            QVERIFY(editInformations(run, "A18CA012346", "MARTIN Lea CODE 1234", 1734000000));
            QVERIFY(takeReading(run, "A18CA012347", 1734003600, 2077));
            QVERIFY(changeMeter(run, "A18CA012345", "N45", 1734100000, 12, Link::NewToOld));
            QVERIFY(position(run, "A18CA012347", true, "47.2184", "-1.5536", 3, 1734300000));
        }
        QVERIFY(world.setScript("UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr WITHROUND R00001\r\n"));
        world.run();
        QCOMPARE(world.read("status.txt").count("|READY|No error"), 1);
        const std::vector<QuarnLine::quarnLine_t> lines = quarnLines(world.path("unloaded.rtr"));
        QCOMPARE(lines.size(), std::size_t(6));
        QCOMPARE(QString(QChar(lines[1].line[0])) + QChar(lines[2].line[0]) + QChar(lines[3].line[0]) +
                     QChar(lines[4].line[0]) + QChar(lines[5].line[0]),
                 QString("13117"));
        MeterSubscriberQuarnModel first(lines[1]);
        QVERIFY(first.getMeterSerialNumber() == L"A18CA012345");
        QCOMPARE(first.getMeterReadingIndex(), 1235LL);
        MeterChangeQuarnModel change(lines[2]);
        QVERIFY(change.getOldMeterSerialNumber() == L"A18CA012345" && change.getNewMeterSerialNumber() == L"N45");
        QCOMPARE(change.getNewMeterIndex(), 12LL);
        QCOMPARE(change.getNewMeterWheelsNumber(), 5);
        MeterSubscriberQuarnModel second(lines[3]);
        QVERIFY(second.getMeterMarkingCode() == L"02");
        QVERIFY(second.getSubscriberInformation() == L"MARTIN Lea CODE 1234");
        MeterSubscriberQuarnModel third(lines[4]);
        QCOMPARE(third.getMeterReadingIndex(), 2077LL);
        QCOMPARE(third.getMeterReadingMethod(), QF::ReadMethod::M);
        QVERIFY(third.getMeterReadingUserCode() == L"#S");
        ExtendedDataQuarnModel position(lines[5]);
        QVERIFY(position.getMeterSerialNumber() == L"A18CA012347");
        QCOMPARE(position.getLatitude(), 47.2184);
        QCOMPARE(position.getAccuracy(), 3.0);
    }

    // The office writes its next round file (the same round, other meters) to the
    // same path while the program loads this one. The handheld gets one file whole
    // under READY, the very file its backup copy holds, with the commands around the
    // load done as ever; a second run loads the file as it now stands.
    void aRoundFileChangedDuringTheLoad_data() { support::FileRewriter::addWays(); }
    void aRoundFileChangedDuringTheLoad() {
        QFETCH(int, way);
        RoundWorld world;
        const QString missing = world.build("DOWNLOADMARK WITHDEVICE 12ABCDEF FROMFILE collect_point_tags.txt\r\n"
                                            "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr\r\n"
                                            "UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr WITHROUND GEN001\r\n"
                                            "REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND GEN002\r\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(generated_round::write(QFile::encodeName(world.path("round.rtr")).toStdString(), StrConv::ENCODING_ANSI,
                                       20000));
        const QByteArray first = world.read("round.rtr");
        QVERIFY(!first.contains("H2"));
        QByteArray second = first;
        second.replace("G2", "H2").replace("TOURNEE GENEREE", "TOURNEE CHANGEE");
        const QList<QByteArray> versions{first, second};
        {
            support::FileRewriter office(world.path("round.rtr"), versions, support::FileRewriter::Way(way), 3);
            QVERIFY2(office.problem.isEmpty(), qPrintable(office.problem));
            world.run();
            QVERIFY(office.rewrites() >= 1);
        }
        const QString status = QString::fromUtf8(world.read("status.txt"));
        QCOMPARE(status.count("|READY|No error"), 4);
        // Which file went in: its round's name and every one of its meters, none of the other's.
        const QString name = world.handheldValue("SELECT RND_name FROM TBL_ROUNDS WHERE RND_code = 'GEN001';");
        const bool firstFile = name == "TOURNEE GENEREE";
        QVERIFY2(firstFile || name == "TOURNEE CHANGEE", qPrintable(name));
        const char* const mine = firstFile ? "G2%" : "H2%";
        QCOMPARE(world.handheldValue(qPrintable(QString("SELECT COUNT(*) FROM TBL_METER WHERE MTR_serial_number "
                                                        "LIKE '%1';")
                                                    .arg(mine))),
                 QString("20000"));
        QCOMPARE(world.handheldValue("SELECT COUNT(*) FROM TBL_METER WHERE MTR_serial_number LIKE 'G2%' OR "
                                     "MTR_serial_number LIKE 'H2%';"),
                 QString("20000"));
        const QStringList kept = filesUnder(world.path("backup"), "R58M12ABCDEF_roundImport.rtr");
        QCOMPARE(kept.size(), 1);
        QFile keptFile(kept.first());
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        QCOMPARE(keptFile.readAll(), versions.at(firstFile ? 0 : 1));
        const QByteArray unloaded = world.read("unloaded.rtr");
        QVERIFY(unloaded.startsWith(firstFile ? "0GEN001  TOURNEE GENEREE" : "0GEN001  TOURNEE CHANGEE"));
        QVERIFY(!unloaded.contains(firstFile ? "H2" : "G2"));
        QCOMPARE(world.handheldRounds(), QStringList({"GEN001"}));

        // The file as it now stands, loaded in place of the round after a listing.
        QVERIFY(world.setScript("LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt\r\n"
                                "REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND GEN001\r\n"
                                "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr WITHROUND GEN001\r\n"));
        world.run();
        QVERIFY2(world.read("status.txt").count("|READY|No error") == 3, world.read("status.txt").constData());
        QVERIFY(world.read("rounds.txt").startsWith("12ABCDEF        GEN001"));
        const bool nowFirst = world.read("round.rtr") == first;
        QCOMPARE(world.handheldValue("SELECT RND_name FROM TBL_ROUNDS WHERE RND_code = 'GEN001';"),
                 QString(nowFirst ? "TOURNEE GENEREE" : "TOURNEE CHANGEE"));
    }

    // The office is still writing the file when the run reads it: it changes under
    // every copy (the backup's three for a round file, the load's own for a tag file).
    // The command is an ERROR naming the file as still being written, even when the
    // writer pauses right after the backup gave up on a round file; the batch's other
    // commands are undone with it, the handheld keeps the database it had and the
    // backup keeps no part of the file.
    void aFileStillBeingWrittenIsRefused_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("until");
        const QString load = "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr";
        QTest::newRow("round file written through every copy")
            << load << "round.rtr" << int(support::StillWrittenFile::Destroyed);
        QTest::newRow("round file at rest once the backup's copy gave up")
            << load << "round.rtr" << int(support::StillWrittenFile::FirstReaderCloses);
        QTest::newRow("tag file written through every copy")
            << "DOWNLOADMARK WITHDEVICE 12ABCDEF FROMFILE collect_point_tags.txt"
            << "collect_point_tags.txt" << int(support::StillWrittenFile::Destroyed);
    }
    void aFileStillBeingWrittenIsRefused() {
        QFETCH(QString, command);
        QFETCH(QString, file);
        QFETCH(int, until);
        RoundWorld world;
        const QString missing = world.build("DOWNLOADPARAMETERS WITHDEVICE 12ABCDEF FROMFILE parameters.txt\r\n" +
                                            command.toUtf8() + "\r\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(generated_round::write(QFile::encodeName(world.path("round.rtr")).toStdString(), StrConv::ENCODING_ANSI,
                                       300));
        // The other version: other meters, other tag texts.
        const QByteArray second = world.read(file).replace("G2", "H2").replace('e', 'E');
        const QStringList roundsBefore = world.handheldRounds();
        const QByteArray handheldBefore = world.read("handheld/sorbenne.db");
        QVERIFY(handheldBefore.startsWith("SQLite format 3"));
        {
            support::StillWrittenFile office(world.path(file), second, support::StillWrittenFile::Until(until));
            if (!office.problem.isEmpty())
                QSKIP(qPrintable(office.problem));
            world.run();
            QVERIFY(office.changes() > 0);
        }
        const QStringList status = QString::fromUtf8(world.read("status.txt")).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(status.size(), 4);
        QCOMPARE(status.filter("|READY|").size(), 0);
        QVERIFY2(QRegularExpression("^0002\\|ERROR\\|Cannot read file \\S*" + QRegularExpression::escape(file) +
                                    ": it changed while it was copied, 3 times: it is still being written$")
                     .match(status.last())
                     .hasMatch(),
                 qPrintable(status.join('\n')));
        QCOMPARE(world.read("handheld/sorbenne.db"), handheldBefore);
        QCOMPARE(world.handheldRounds(), roundsBefore);
        QCOMPARE(filesUnder(world.path("backup"), "R58M12ABCDEF_roundImport.rtr"), QStringList());
    }

    // A load that the database refuses half-way (here a trigger of the handheld's
    // own database, at the 200th meter) ends in an ERROR, the handheld keeps what it
    // had, and the program folder's copy holds nothing of the load either; the next
    // run lists the handheld as it was.
    void aLoadRefusedHalfWayLeavesNoRows() {
        RoundWorld world;
        const QString missing = world.build("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n"
                                            "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round.rtr\r\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QVERIFY(generated_round::write(QFile::encodeName(world.path("round.rtr")).toStdString(), StrConv::ENCODING_ANSI,
                                       1000));
        {
            HandheldRows handheld(world.path("handheld/sorbenne.db"));
            QVERIFY(handheld.exec()("CREATE TRIGGER refuse BEFORE INSERT ON TBL_METER WHEN NEW.MTR_serial_number = "
                                    "'G2000200' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
        }
        QFile handheldFile(world.path("handheld/sorbenne.db"));
        QVERIFY(handheldFile.open(QIODevice::ReadOnly));
        const QByteArray before = handheldFile.readAll();
        handheldFile.close();
        world.run();
        const QString status = QString::fromUtf8(world.read("status.txt"));
        QVERIFY2(status.contains("0002|ERROR|Database update failed while"), qPrintable(status));
        QVERIFY(handheldFile.open(QIODevice::ReadOnly));
        QVERIFY(handheldFile.readAll() == before);
        handheldFile.close();
        // The program folder's copy: the first load is there, nothing of the second.
        HandheldRows copy(world.path("sorbenne.db"));
        long long rounds = -1;
        long long meters = -1;
        QVERIFY(copy.count("SELECT COUNT(*) FROM TBL_ROUNDS WHERE RND_code LIKE 'GEN%';", rounds));
        QVERIFY(copy.count("SELECT COUNT(*) FROM TBL_METER WHERE MTR_serial_number LIKE 'G2%';", meters));
        QCOMPARE(rounds, 0LL);
        QCOMPARE(meters, 0LL);
        QVERIFY(copy.count("SELECT COUNT(*) FROM TBL_ROUNDS WHERE RND_code LIKE 'R0000%';", rounds));
        QCOMPARE(rounds, 2LL);

        // A refused line is named in the script's file, not in the copy that was read.
        QVERIFY(QFile::copy(QStringLiteral(TS_TEST_DATA_DIR "/engine/round_bad_number.rtr"), world.path("bad.rtr")));
        QVERIFY(world.setScript("LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt\r\n"
                                "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE bad.rtr\r\n"));
        world.run();
        const QString second = QString::fromUtf8(world.read("status.txt"));
        QCOMPARE(second.count("|READY|No error"), 1);
        QVERIFY2(QRegularExpression("\n0002\\|ERROR\\|Invalid line 3 in file \\S*bad\\.rtr: ").match(second).hasMatch(),
                 qPrintable(second));
        QCOMPARE(world.read("rounds.txt"), QByteArray());
        QCOMPARE(world.handheldRounds(), QStringList{"DEMO#0"});
    }

    // A day that holds what a reader can do to a round, through the program: the round
    // sent again is refused while the handheld holds it; the unload comes back READY
    // with each value as recorded or named (a note cut to its field, a reader code cut,
    // a status the line has none for left blank, the office's change index kept,
    // characters an ANSI file cannot hold as '?', the replaced module as held); and
    // that unload loads onto a fresh handheld.
    void aFullDayIsProtectedAndComesBackLoadable() {
        QTemporaryDir kept;
        dayThroughTheProgram(kept.filePath("unloaded.rtr"));
        if (QTest::currentTestFailed())
            return;
        // The second handheld is served once the first one has gone.
        loadsOnAFreshHandheld(kept.filePath("unloaded.rtr"));
    }

    // Blanks typed where a serial or a reference goes, and a raw alarm value on a
    // reading through a module, through the program: the unload is READY, names each
    // value with what held it, and loads onto a fresh handheld.
    void blanksAndARawAlarmComeBackNamedAndLoadable() {
        QTemporaryDir kept;
        {
            RoundWorld world;
            const QString loaded = world.loadMixedRound();
            QVERIFY2(loaded.isEmpty(), qPrintable(loaded));
            {
                HandheldRows handheld(world.path("handheld/sorbenne.db"));
                const field_work::Exec run = handheld.exec();
                QVERIFY(run("UPDATE TBL_RADIO SET RDO_serial_number = ' ' WHERE RDO_serial_number = 'R9000003';"));
                QVERIFY(run("UPDATE TBL_METER SET MTR_serial_number = '  ' WHERE MTR_serial_number = 'G2000020';"));
                QVERIFY(field_work::radioRead(run, "G2000006", 1734000000, 1400, 140000, {106}));
                QVERIFY(run("UPDATE TBL_ALARM SET LRM_value = 65535 WHERE LRM_id = (SELECT MAX(LRM_id) FROM "
                            "TBL_ALARM);"));
            }
            const QString unloaded = world.unloadMixedRound();
            QVERIFY2(unloaded.isEmpty(), qPrintable(unloaded));
            const QByteArray log = world.read("logs/tessaline.log");
            for (const char* named :
                 {"Round MIX001: the radio module of meter G2000003, module \" \": not written: a load would refuse "
                  "the "
                  "line (column 72 error 513 (module serial number))",
                  "Round MIX001: meter \"  \": not written: a load would refuse the line (column 352 error 513 "
                  "(serial number))",
                  "Round MIX001: the radio module of meter G2000006, module \"R9000006\", alarm 106 \"RAWAlarm\" on "
                  "its reading of ",
                  "(index 1400): its alarm value 65535 has no line to go on: not written."})
                QVERIFY2(log.contains(named), named);
            QVERIFY(QFile::copy(world.path("unloaded.rtr"), kept.filePath("unloaded.rtr")));
        }
        loadsOnAFreshHandheld(kept.filePath("unloaded.rtr"));
    }

    // A reading through a module with two module statuses, and a module the reader
    // fitted on the meter a change brought, read through, through the program: the
    // unload is READY, each radio line carries its reading and latest status, the other
    // status is named whole, no Warn names the fitted meter's reading as not written,
    // and the unload loads onto a fresh handheld.
    void moduleStatusesAndAFittedMetersModuleComeBackThroughTheProgram() {
        QTemporaryDir kept;
        {
            RoundWorld world;
            const QString loaded = world.loadMixedRound();
            QVERIFY2(loaded.isEmpty(), qPrintable(loaded));
            {
                using namespace field_work;
                HandheldRows handheld(world.path("handheld/sorbenne.db"));
                const Exec run = handheld.exec();
                const long long when = 1734000000;
                QVERIFY(radioRead(run, "G2000006", when, 1400, 140000, {}));
                QVERIFY(recordStatuses(run, {7, 65535}, when));
                QVERIFY(changeMeter(run, "G2000013", "NEWSN000001", when, 7, Link::OldToNew));
                QVERIFY(fitModule(run, "NEWSN000001", "RNEW0001", "WMBUS-K", when + 600));
                QVERIFY(radioRead(run, "NEWSN000001", when + 2400, 1400, 77, {}));
                QVERIFY(recordStatuses(run, {65535}, when + 2400));
            }
            const QString unloaded = world.unloadMixedRound();
            QVERIFY2(unloaded.isEmpty(), qPrintable(unloaded));
            const QByteArray log = world.read("logs/tessaline.log");
            for (const char* named :
                 {"Round MIX001: the radio module of meter G2000006, module \"R9000006\", alarm 107 "
                  "\"RAWStatus\" on its reading of ",
                  "(index 1400): its alarm value 7 has no line to go on (its radio line's module "
                  "status carries one value, the latest recorded: 65535): not written."})
                QVERIFY2(log.contains(named), named);
            // No Warn names the reading the radio line carries as not written.
            for (const QByteArray& line : log.split('\n'))
                QVERIFY2(!line.contains("module index 77)") ||
                             !(line.contains(" is not written") || line.trimmed().endsWith(": not written.")),
                         line.constData());
            int carried = 0;
            for (const QuarnLine::quarnLine_t& line : quarnLines(world.path("unloaded.rtr"))) {
                if (line.line[0] != L'2')
                    continue;
                const AMRQuarnModel radio(line);
                const std::wstring module = radio.getSerialNumber();
                if ((module == L"R9000006" && radio.getCurrentMeterIndex() == 1400.0) ||
                    (module == L"RNEW0001" && radio.getMeterSerialNumber() == L"NEWSN000001" &&
                     radio.getCurrentMeterIndex() == 1400.0 && radio.getCurrentAmrIndex() == 77))
                    carried += radio.getCurrentAmrStatus() == L"65535" ? 1 : 0;
            }
            QCOMPARE(carried, 2);
            QVERIFY(QFile::copy(world.path("unloaded.rtr"), kept.filePath("unloaded.rtr")));
        }
        loadsOnAFreshHandheld(kept.filePath("unloaded.rtr"));
    }

    // Every value of a reading through a module comes back in its field or named with its
    // meter and its module, through the program: the module the reader fitted on the
    // meter the office's change brought, read with status 5, a consumption and a reader
    // of its own, and a meter read through its module and then by hand. The unload is
    // READY and loads onto a fresh handheld.
    void everyValueOfAReadingThroughAModuleComesBackThroughTheProgram() {
        QTemporaryDir kept;
        {
            RoundWorld world;
            const QString loaded = world.loadMixedRound();
            QVERIFY2(loaded.isEmpty(), qPrintable(loaded));
            const long long when = 1734000000;
            {
                using namespace field_work;
                HandheldRows handheld(world.path("handheld/sorbenne.db"));
                const Exec run = handheld.exec();
                QVERIFY(fitModule(run, "N5000025", "RNEW0001", "WMBUS-K", when + 600));
                QVERIFY(radioRead(run, "N5000025", when + 2400, 1400, 77, {}, Taken{5, 17, "FLD01"}));
                QVERIFY(radioRead(run, "G2000003", when, 1500, 150000, {}, Taken{3, 21, "FLD01"}));
                QVERIFY(takeReading(run, "G2000003", when + 1800, 1505));
            }
            const QString unloaded = world.unloadMixedRound();
            QVERIFY2(unloaded.isEmpty(), qPrintable(unloaded));
            const auto local = [](long long seconds, const char* format) {
                return QDateTime::fromSecsSinceEpoch(seconds).toString(format);
            };
            const QByteArray log = world.read("logs/tessaline.log");
            const QString ends = " goes out on its radio line by its date and indexes; its status, consumption, method "
                                 "and reader have no field there (";
            const QStringList named = {
                "Round MIX001: the radio module of meter N5000025, module \"RNEW0001\": its reading of " +
                    local(when + 2400, "yyyy-MM-dd HH:mm:ss") +
                    " (index 1400, status 5 (Err conso not null), consumption 17, method T, reader \"FLD01\", "
                    "module index 77)" +
                    ends + "the meter line is meter G2000025's), and are not written.",
                "Round MIX001: the radio module of meter G2000003, module \"R9000003\": its reading of " +
                    local(when, "yyyy-MM-dd HH:mm:ss") +
                    " (index 1500, status 3 (Conso < estimation), consumption 21, method T, reader \"FLD01\", "
                    "module index 150000)" +
                    ends + "its meter line carries another reading), and are not written."};
            for (const QString& text : named)
                QVERIFY2(log.contains(text.toUtf8()), qPrintable(text));
            QString meterLine, fittedRadio, radio;
            for (const QuarnLine::quarnLine_t& line : quarnLines(world.path("unloaded.rtr"))) {
                const QString text = engine_test_kit::text(line);
                if (line.line[0] == L'1' && MeterSubscriberQuarnModel(line).getMeterSerialNumber() == L"G2000003")
                    meterLine = text.mid(425, 34) + text.mid(507, 5);
                if (line.line[0] == L'2' && AMRQuarnModel(line).getSerialNumber() == L"RNEW0001")
                    fittedRadio = text.mid(25, 12) + text.mid(353, 34);
                if (line.line[0] == L'2' && AMRQuarnModel(line).getSerialNumber() == L"R9000003")
                    radio = text.mid(353, 34);
            }
            // The meter line carries the reading by hand whole, each radio line the date
            // and indexes of the reading through its module.
            QCOMPARE(meterLine, local(when + 1800, "yyyyMMddHHmm") + "      15051          M#S   ");
            QCOMPARE(fittedRadio, "N5000025    " + local(when + 2400, "yyyyMMdd") + "     1400.000000        77");
            QCOMPARE(radio, local(when, "yyyyMMdd") + "     1500.000000    150000");
            QVERIFY(QFile::copy(world.path("unloaded.rtr"), kept.filePath("unloaded.rtr")));
        }
        loadsOnAFreshHandheld(kept.filePath("unloaded.rtr"));
    }

    // Every reading the handheld holds comes back in its fields or named whole with its
    // meter and its module, through the program, whatever row it points at: a meter the
    // reader fitted at a collect point it emptied without a meter change, read through a
    // module fitted on it; a reading whose fitting was deleted, the meter line carrying
    // another; a meter with two modules read through the one that is not its first. The
    // unload is READY and loads onto a fresh handheld.
    void everyReadingWhateverRowItPointsAtComesBackThroughTheProgram() {
        QTemporaryDir kept;
        {
            RoundWorld world;
            const QString loaded = world.loadMixedRound();
            QVERIFY2(loaded.isEmpty(), qPrintable(loaded));
            const long long when = 1734000000;
            {
                using namespace field_work;
                HandheldRows handheld(world.path("handheld/sorbenne.db"));
                const Exec run = handheld.exec();
                QVERIFY(takeMeterOff(run, "G2000013", when));
                QVERIFY(fitUnlinked(run, "G2000013", "NEWU000001", when + 1800));
                QVERIFY(fitModule(run, "NEWU000001", "NEWUMOD00001", "WMBUS-K", when + 2400));
                QVERIFY(radioRead(run, "NEWU000001", when + 4800, 555, 44, {}, Taken{3, 21, "FLD01"}));
                QVERIFY(radioRead(run, "G2000006", when, 1390, 76, {}, Taken{3, 21, "FLD01"}));
                QVERIFY(takeReading(run, "G2000006", when + 600, 1395));
                QVERIFY(deleteFitting(run, "G2000006"));
                QVERIFY(fitModule(run, "G2000009", "NEWMODB00001", "WMBUS-K", when - 3600));
                QVERIFY(radioRead(run, "G2000009", when + 1200, 1380, 70, {}, Taken{2, 11, "FLD01"}, "NEWMODB00001"));
                QVERIFY(takeReading(run, "G2000009", when + 1800, 1385));
            }
            const QString unloaded = world.unloadMixedRound();
            QVERIFY2(unloaded.isEmpty(), qPrintable(unloaded));
            const auto local = [](long long seconds, const char* format) {
                return QDateTime::fromSecsSinceEpoch(seconds).toString(format);
            };
            const QByteArray log = world.read("logs/tessaline.log");
            const QStringList named = {
                "Round MIX001: the radio module of meter NEWU000001, module \"NEWUMOD00001\": its reading of " +
                    local(when + 4800, "yyyy-MM-dd HH:mm:ss") +
                    " (index 555, status 3 (Conso < estimation), consumption 21, method T, reader \"FLD01\", module "
                    "index 44) is not written (no meter change links meter NEWU000001 to the meter of the line of "
                    "the collect point of card order 13).",
                "Round MIX001: the radio module of meter G2000006, a fitting no longer on the handheld: its reading "
                "of " +
                    local(when, "yyyy-MM-dd HH:mm:ss") +
                    " (index 1390, status 3 (Conso < estimation), consumption 21, method T, reader \"FLD01\", module "
                    "index 76) is not written (no radio line carries a fitting the handheld no longer holds).",
                "Round MIX001: the radio module of meter G2000009, module \"NEWMODB00001\": its reading of " +
                    local(when + 1200, "yyyy-MM-dd HH:mm:ss") +
                    " (index 1380, status 2 (Conso null), consumption 11, method T, reader \"FLD01\", module index "
                    "70) goes out on its radio line by its date and indexes; its status, consumption, method and "
                    "reader have no field there (its meter line carries another reading), and are not written."};
            for (const QString& text : named)
                QVERIFY2(log.contains(text.toUtf8()), qPrintable(text));
            QString placeLine, brokenLine, secondRadio;
            for (const QuarnLine::quarnLine_t& line : quarnLines(world.path("unloaded.rtr"))) {
                const QString text = engine_test_kit::text(line);
                if (line.line[0] == L'1' && MeterSubscriberQuarnModel(line).getMeterSerialNumber() == L"G2000006")
                    brokenLine = text.mid(425, 23);
                if (line.line[0] == L'1' && MeterSubscriberQuarnModel(line).getMeterSerialNumber() == L"G2000009")
                    placeLine = text.mid(425, 23);
                if (line.line[0] == L'2' && AMRQuarnModel(line).getSerialNumber() == L"NEWMODB00001")
                    secondRadio = text.mid(25, 12) + text.mid(353, 34);
            }
            // The meter lines carry the readings by hand, the second module's radio line the
            // date and indexes of the reading through it.
            QCOMPARE(brokenLine, local(when + 600, "yyyyMMddHHmm") + "      13951");
            QCOMPARE(placeLine, local(when + 1800, "yyyyMMddHHmm") + "      13851");
            QCOMPARE(secondRadio, "G2000009    " + local(when + 1200, "yyyyMMdd") + "     1380.000000        70");
            QVERIFY(QFile::copy(world.path("unloaded.rtr"), kept.filePath("unloaded.rtr")));
        }
        loadsOnAFreshHandheld(kept.filePath("unloaded.rtr"));
    }

    // Every act of the reader on a module comes back named whole through the program,
    // whatever meter or fitting row it sits on: a module taken off whose fitting row is
    // then deleted refuses the round sent again, and the unload names it as a fitting no
    // longer on the handheld; a module fitted on a meter the reader fitted without a meter
    // change, nothing read through it, then taken off, is named with its serial, fitting
    // date, port, failed reads and taking off. The unload is READY and loads onto a fresh
    // handheld.
    void everyActOfTheReaderOnAModuleComesBackThroughTheProgram() {
        QTemporaryDir kept;
        {
            RoundWorld world;
            const QString loaded = world.loadMixedRound();
            QVERIFY2(loaded.isEmpty(), qPrintable(loaded));
            const long long when = 1734000000;
            using namespace field_work;
            {
                HandheldRows handheld(world.path("handheld/sorbenne.db"));
                const Exec run = handheld.exec();
                QVERIFY(takeModuleOff(run, "G2000003", when));
                QVERIFY(deleteFitting(run, "G2000003"));
            }
            world.run();
            const QString refused = QString::fromUtf8(world.read("status.txt"));
            QVERIFY2(refused.contains("0001|ERROR|Round MIX001 is already on the device with 1 radio module "
                                      "change(s): unload it, then remove it with REMOVEROUND"),
                     qPrintable(refused));
            {
                HandheldRows handheld(world.path("handheld/sorbenne.db"));
                const Exec run = handheld.exec();
                QVERIFY(takeMeterOff(run, "G2000013", when));
                QVERIFY(fitUnlinked(run, "G2000013", "NEWU000001", when + 1800));
                QVERIFY(fitModule(run, "NEWU000001", "NEWUMOD00001", "WMBUS-K", when + 2400));
                QVERIFY(failedReads(run, "NEWUMOD00001", 2, when + 3000));
                QVERIFY(takeModuleOff(run, "NEWU000001", when + 4800));
            }
            const QString unloaded = world.unloadMixedRound();
            QVERIFY2(unloaded.isEmpty(), qPrintable(unloaded));
            const auto local = [](long long seconds) {
                return QDateTime::fromSecsSinceEpoch(seconds).toString("yyyy-MM-dd HH:mm:ss");
            };
            const QByteArray log = world.read("logs/tessaline.log");
            const QStringList named = {
                "Round MIX001: the radio module of meter NEWU000001, module \"NEWUMOD00001\" taken off on " +
                    local(when + 4800) +
                    ": no line can say so (no meter change links meter NEWU000001 to the meter of the line of the "
                    "collect point of card order 13); its line would have held installation date " +
                    local(when + 2400) +
                    ", sensor port 1, module reference \"WMBUS-K\", module internal serial number \"\", module data "
                    "\"\", maximum index 999999999, failed read count 2, last failed read " +
                    local(when + 3000) + ", ",
                "Round MIX001: the radio module of meter G2000003, a fitting no longer on the handheld: module "
                "\"R9000003\" taken off on " +
                    local(when) + ": no line can say so (the handheld fits the module on no meter; "};
            for (const QString& text : named)
                QVERIFY2(log.contains(text.toUtf8()), qPrintable(text));
            QVERIFY(QFile::copy(world.path("unloaded.rtr"), kept.filePath("unloaded.rtr")));
        }
        loadsOnAFreshHandheld(kept.filePath("unloaded.rtr"));
    }

    // A note the application changed without its user refuses the round sent again,
    // in the status line, with its value on the handheld and in the file and the way
    // out; an unload alone does not let the round in, the removal then does, and the
    // unload kept the note.
    void theWayOutOfARefusedReloadWorks() {
        RoundWorld world;
        const QByteArray load = "DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE mixed.rtr\r\n";
        const QString loaded = world.loadMixedRound();
        QVERIFY2(loaded.isEmpty(), qPrintable(loaded));
        {
            HandheldRows handheld(world.path("handheld/sorbenne.db"));
            QVERIFY(field_work::setMeterNote(handheld.exec(), "G2000002", "Chien", 1734000000, field_work::Mark::None));
        }
        const QByteArray refused =
            "0001|ERROR|Round MIX001 is already on the device with values that differ from this file (changed on "
            "the device, or corrected by the office in this file): meter G2000002 at card order 2: note \"Chien\" on "
            "the device, \"\" in the file: unload it, then remove it with REMOVEROUND, before loading it again.\n";
        world.run();
        QVERIFY2(world.read("status.txt").endsWith(refused), world.read("status.txt").constData());
        QVERIFY(world.setScript("UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr WITHROUND MIX001\r\n"));
        world.run();
        QCOMPARE(world.read("status.txt").count("|READY|No error"), 1);
        QVERIFY(world.setScript(load));
        world.run();
        QVERIFY2(world.read("status.txt").endsWith(refused), world.read("status.txt").constData());
        QVERIFY(world.setScript("REMOVEROUND WITHDEVICE 12ABCDEF WITHROUND MIX001\r\n" + load));
        world.run();
        const QString status = QString::fromUtf8(world.read("status.txt"));
        QVERIFY2(status.contains("0001|READY|No error") && status.contains("0002|READY|No error"), qPrintable(status));
        bool kept = false;
        for (const QuarnLine::quarnLine_t& line : quarnLines(world.path("unloaded.rtr")))
            kept = kept ||
                   (line.line[0] == L'1' && MeterSubscriberQuarnModel(line).getMeterSerialNumber() == L"G2000002" &&
                    MeterSubscriberQuarnModel(line).getMeterMessage() == L"Chien");
        QVERIFY(kept);
    }

private:
    void dayThroughTheProgram(const QString& unloaded) {
        RoundWorld world;
        const QString loaded = world.loadMixedRound();
        QVERIFY2(loaded.isEmpty(), qPrintable(loaded));
        {
            using namespace field_work;
            HandheldRows handheld(world.path("handheld/sorbenne.db"));
            const Exec run = handheld.exec();
            const long long when = 1734000000;
            QVERIFY(setMeterTag(run, "G2000001", "03", when));
            QVERIFY(setMeterNote(run, "G2000001", "Chien mechant, sonner deux fois", when));
            QVERIFY(answer(run, "G2000005", "2", 1, 'D', "", when));
            QVERIFY(run("UPDATE TBL_USERS SET USR_usercode = 'LECTEUR8' WHERE USR_id = 1;"));
            QVERIFY(takeReading(run, "G2000007", when, 4321, 5));
            QVERIFY(takeReading(run, "N5000025", when, 800));
            QVERIFY(setMeterNote(run, "G2000002",
                                 "\xc5\x81\xc3\x93"
                                 "D\xc5\xb9 \xe2\x82\xac"
                                 "URO",
                                 when));
            QVERIFY(replaceModule(run, "G2000003", "R7777777", when));
            QVERIFY(takeMeterOff(run, "G2000008", when));
        }
        QVERIFY(world.setScript("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE mixed.rtr\r\n"));
        world.run();
        QString status = QString::fromUtf8(world.read("status.txt"));
        QVERIFY2(status.contains("|ERROR|") && status.contains("Round MIX001 is already on the device with"),
                 qPrintable(status));
        QVERIFY(world.setScript("UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr WITHROUND MIX001\r\n"));
        world.run();
        status = QString::fromUtf8(world.read("status.txt"));
        QVERIFY2(status.contains("|READY|No error"), qPrintable(status));
        bool cut = false, reader = false, change = false, ansi = false, module = false;
        for (const QuarnLine::quarnLine_t& line : quarnLines(world.path("unloaded.rtr"))) {
            if (line.line[0] == L'1') {
                const MeterSubscriberQuarnModel m(line);
                const std::wstring serial = m.getMeterSerialNumber();
                cut = cut || (serial == L"G2000001" && m.getMeterMessage() == L"Chien mechant, sonner deux foi");
                reader = reader || (serial == L"G2000007" && m.getMeterReadingUserCode() == L"LECTE" &&
                                    m.getMeterReadingStatus() == QF::ReadStatus::NotSet);
                ansi = ansi || (serial == L"G2000002" && m.getMeterMessage() == L"?\u00d3D? ?URO");
            } else if (line.line[0] == L'3') {
                const MeterChangeQuarnModel c(line);
                change = c.getNewMeterSerialNumber() == L"N5000025" && c.getNewMeterIndex() == 40;
            } else if (line.line[0] == L'2') {
                module = module || AMRQuarnModel(line).getSerialNumber() == L"R7777777";
            }
        }
        QVERIFY(cut && reader && change && ansi && module);
        QVERIFY(QFile::copy(world.path("unloaded.rtr"), unloaded));
    }

private slots:

    // The real program: load, then list and unload, each run writing its status file.
    void programLoadsListsAndUnloads() {
        RoundWorld world;
        const QString missing = world.build("DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\r\n");
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
        QString failure = world.runProgram();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QCOMPARE(world.read("status.txt"), QByteArray(";0001|DOWNLOADROUND WITHDEVICE 12ABCDEF FROMFILE round_two.rtr\n"
                                                      "0001|READY|No error\n"));
        QVERIFY(world.setScript("LISTROUND WITHDEVICE 12ABCDEF TOFILE rounds.txt\r\n"
                                "UPLOADROUND WITHDEVICE 12ABCDEF TOFILE unloaded.rtr\r\n"));
        failure = world.runProgram();
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QByteArray status = world.read("status.txt");
        QCOMPARE(status.count("|READY|No error"), 2);
        QCOMPARE(world.read("rounds.txt").count("\r\n"), 2);
        // Every round of the handheld, header and meters: 2 + 5 lines, the very bytes
        // the engine wrote before its loads and unloads were made faster.
        const QByteArray unloaded = world.read("unloaded.rtr");
        QCOMPARE(unloaded.size(), 7 * 514);
        QCOMPARE(QCryptographicHash::hash(unloaded, QCryptographicHash::Sha256).toHex(),
                 expectedDigest("sample loaded again"));
    }
};

TS_TEST(RoundRunTest)
#include "tst_round_run.moc"
