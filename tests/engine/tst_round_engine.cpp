// The round engine against a fresh handheld database: what the wired Logics rely
// on (loads, listing, unloading, removals, and the failures they report).

#include "CoreEngine.h"
#include "GeneratedRound.h"

#include "FileRewriter.h"
#include "ScratchFilesystem.h"
#include "dbmanager.h"

#include <MeterSubscriberQuarnModel.h>
#include <ParameterQuarnModel.h>
#include <RoundQuarnModel.h>
#include <StrConv.h>
#include <iFileStream.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "PlantedPaths.h"
#include "StandInProgramFolder.h"
#include "MendText.h"
#include "TestRegistry.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

// Built from the TS_TEST_DATA_DIR definition of the build; the trailing slash lets fixture append
// a bare file name such as round_two.rtr.
const QString kData = QStringLiteral(TS_TEST_DATA_DIR "/engine/");

std::string fixture(const char* name) {
    return (kData + QLatin1String(name)).toStdString();
}

// Casts each wchar_t to one 16-bit QChar with no conversion, so the codes and names compared
// through it are expected to stay within the 16-bit range.
QString wide(const std::wstring& text) {
    QString out;
    for (wchar_t c : text)
        out += QChar(static_cast<ushort>(c));
    return out;
}

// The reverse direction: one wchar_t per UTF-16 unit, in the form the engine's round-code
// arguments take, e.g. "R00001" from a data row.
std::wstring wideOf(const QString& text) {
    return std::wstring(text.utf16(), text.utf16() + text.size());
}

// Keeps the engine's own order; the tests compare whole lists such as DEMO#0, R00001, R00002, so
// that order is part of what they check.
QStringList codes(engine::CoreEngine& engine) {
    QStringList list;
    for (engine::RoundModel* round : engine.getRoundsList())
        list << wide(round->getCode());
    return list;
}

// Stays -1 when the callback is never called, so a broken query shows up as -1 rather than as an
// empty table's 0.
long long count(const std::string& sql) {
    long long value = -1;
    DBManager::getInstance().executeQuery(sql, false, [&](sqlite3_stmt* s) { value = sqlite3_column_int64(s, 0); });
    return value;
}

// Takes the first column of each row as UTF-8, in the order the query returns the rows.
QStringList texts(const std::string& sql) {
    QStringList list;
    DBManager::getInstance().executeQuery(sql, false, [&](sqlite3_stmt* s) {
        list << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    });
    return list;
}

// rounds holds one "code|name" entry per round line; serials and readings hold one entry each per
// meter line, in file order; errors sums the parse and mandatory-field errors of all lines.
struct ParsedFile {
    QStringList rounds;
    QStringList serials;
    QList<qlonglong> readings;
    int errors = 0;
};

// Reads an unloaded file back with the same line models a load uses: a line starting with '0' is a
// round and any other line is a meter. 514 is the length given to getline for each line.
ParsedFile parseRounds(const std::string& path, int encoding) {
    ParsedFile parsed;
    iFileStream in;
    in.open(path.c_str(), encoding);
    while (!in.eof()) {
        QuarnLine::quarnLine_t line;
        in.getline(514, line);
        // Stops at a failed read or at a line whose first character is zero, such as an empty
        // line.
        if ((in.rdstate() & iFileStream::FAILBIT) != 0 || line.line[0] == 0)
            break;
        if (line.line[0] == L'0') {
            RoundQuarnModel r(line);
            parsed.errors += static_cast<int>(r.getParseErrors().size() + r.getMandatoryErrors().size());
            parsed.rounds << wide(r.getCode()) + "|" + wide(r.getName());
        } else {
            MeterSubscriberQuarnModel m(line);
            parsed.errors += static_cast<int>(m.getParseErrors().size() + m.getMandatoryErrors().size());
            parsed.serials << wide(m.getMeterSerialNumber());
            parsed.readings << m.getMeterReadingIndex();
        }
    }
    return parsed;
}

} // namespace

class RoundEngineTest : public QObject {
    Q_OBJECT

private:
    // Made in init and deleted in cleanup, so every test function and every data row gets its own
    // folder and its own database.
    QTemporaryDir* m_dir = nullptr;

    std::string work() const { return m_dir->path().toStdString(); }
    std::string out(const char* name) const { return m_dir->filePath(QLatin1String(name)).toStdString(); }

    // Runs body inside the completion step of a new engine, as the Logics do.
    void withEngine(const std::function<void(engine::CoreEngine&)>& body) {
        // A QVERIFY that fails inside body records the failure but returns from the lambda only;
        // the test function itself carries on after withEngine returns.
        engine::CoreEngine engine(work(), false);
        bool called = false;
        engine.loadCore([&] {
            called = true;
            body(engine);
        });
        // loadCore runs its completion step; if it never did, none of the body's checks would run
        // and the test would pass on nothing, hence this check.
        QVERIFY(called);
    }

private slots:
    void init() {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // A fresh handheld database, as the handheld application makes it (with its demo round).
        QVERIFY(DBManager::getInstance().initialize(work(), 0, true));
        // Closed again so the engine opens the file itself, in the state the application would
        // leave it.
        QVERIFY(DBManager::getInstance().closeDatabase());
    }
    void cleanup() {
        delete m_dir;
        m_dir = nullptr;
    }

    void loadedRoundsAreListedWithCodeNameAndDate() {
        // Taken before the engine starts, so the round's last change date must fall between this
        // moment and the check below.
        const long before = static_cast<long>(std::time(nullptr));
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            const std::vector<engine::RoundModel*> rounds = engine.getRoundsList();
            // The fresh database's demo round comes first, then the two rounds of the fixture.
            QCOMPARE(codes(engine), QStringList({"DEMO#0", "R00001", "R00002"}));
            // Index 1 is R00001, going by the list just compared.
            const engine::RoundModel* nord = engine.getRoundsList()[1];
            QCOMPARE(wide(nord->getName()), QString("TOURNEE NORD"));
            QVERIFY(nord->getLastChangeDate() >= before);
            QVERIFY(nord->getLastChangeDate() <= static_cast<long>(std::time(nullptr)));
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_METER WHERE MTR_serial_number LIKE 'A18CA%';"), 3LL);
            // The reading is reached through the link table: RDS_CML_id to CML_id, then CML_MTR_id
            // to MTR_id. One row means that meter's reading from the file went in exactly once.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_READS JOIN TBL_CLP_MTR_LINK ON CML_id = RDS_CML_id "
                           "JOIN TBL_METER ON MTR_id = CML_MTR_id WHERE MTR_serial_number = 'A18CA012345';"),
                     1LL);
        });
        // The change is in the file: a later engine on the same folder sees it.
        withEngine([](engine::CoreEngine& engine) { QVERIFY(codes(engine).contains("R00002")); });
    }

    void loadByCodeTakesThatRoundOnly() {
        withEngine([](engine::CoreEngine& engine) {
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"R00002");
            QCOMPARE(codes(engine), QStringList({"DEMO#0", "R00002"}));
            // An unknown code throws rather than loading nothing.
            QVERIFY_EXCEPTION_THROWN(engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"R99999"),
                                     ModuleQuarn::Exception);
        });
    }

    // A round loaded again replaces the handheld's copy, the readings the office sent
    // with it included; a reading taken on the handheld (flagged so, or left unflagged
    // by the application) refuses the load and leaves the database as it was.
    void loadingAgainReplacesARoundWithoutReadingsOfTheHandheld_data() {
        QTest::addColumn<QString>("fromOffice");
        QTest::addColumn<bool>("replaced");
        // An empty value inserts no row; "0" and "NULL" go into RDS_from_facturation of the
        // inserted row, and both count as a reading of the handheld.
        QTest::newRow("the office's readings only") << QString() << true;
        QTest::newRow("a reading taken on the handheld") << "0" << false;
        QTest::newRow("a reading the application left unflagged") << "NULL" << false;
    }
    void loadingAgainReplacesARoundWithoutReadingsOfTheHandheld() {
        QFETCH(QString, fromOffice);
        QFETCH(bool, replaced);
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // Right after the load every reading carries RDS_from_facturation = 1, so any other
            // value below marks a reading made on the handheld.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_READS WHERE RDS_from_facturation = 1;"),
                     count("SELECT COUNT(*) FROM TBL_READS;"));
            // One reading with the marker index 1300 for A18CA012346, one of R00001's meters (see
            // the unload data row); the flag is spliced in as SQL text.
            const std::string reading =
                "INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, RDS_date, "
                "RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, RDS_from_facturation, "
                "RDS_current) SELECT CML_id, 1, 1, -1, 1, 1734000000, 1300, 0, 65, 0, 0, " +
                fromOffice.toStdString() +
                ", 1 FROM TBL_CLP_MTR_LINK JOIN TBL_METER ON MTR_id = CML_MTR_id WHERE MTR_serial_number = "
                "'A18CA012346';";
            if (!fromOffice.isEmpty())
                QVERIFY(DBManager::getInstance().executeSimpleQuery(reading.c_str()));
            // Counted after the insert: a refused load must leave these counts as they are, and a
            // replacing load gives back the same counts because the file is the same.
            const qlonglong meters = count("SELECT COUNT(*) FROM TBL_METER;");
            const qlonglong reads = count("SELECT COUNT(*) FROM TBL_READS;");
            QString message;
            try {
                engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"R00001");
            } catch (const ModuleQuarn::Exception& e) {
                message = QString::fromUtf8(e.what());
            }
            QCOMPARE(message.isEmpty(), replaced);
            if (!replaced)
                QVERIFY2(message.contains("Round R00001 is already on the device with 1 reading(s)"),
                         qPrintable(message));
            QCOMPARE(codes(engine), QStringList({"DEMO#0", "R00001", "R00002"}));
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_METER;"), meters);
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_READS;"), reads);
            // 1300 exists only in the inserted row: it is gone once the round is replaced and
            // still there when the load is refused.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_READS WHERE RDS_meter_index = 1300;"), replaced ? 0LL : 1LL);
        });
    }

    // A load that cannot remove the round it replaces stops there.
    void aRemovalThatFailsStopsTheLoad() {
        withEngine([](engine::CoreEngine& engine) {
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // Any delete on TBL_COLLECT_POINT now aborts, so removing the R00002 already loaded
            // fails before its new copy can go in.
            QVERIFY(DBManager::getInstance().executeSimpleQuery(
                "CREATE TRIGGER keep_places BEFORE DELETE ON TBL_COLLECT_POINT BEGIN SELECT RAISE(ABORT, 'kept'); "
                "END;"));
            QString message;
            try {
                engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"R00002");
            } catch (const ModuleQuarn::Exception& e) {
                message = QString::fromUtf8(e.what());
            }
            QVERIFY2(message.contains("removing the round R00002"), qPrintable(message));
            // No second round of that code beside the one that could not go.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_ROUNDS WHERE RND_code = 'R00002';"), 1LL);
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_COLLECT_POINT;"), 11LL + 5LL);
        });
    }

    // A load that stops half-way, after rows of it went in, leaves the database as
    // it was: the round it was replacing included. The connection goes on working
    // for the commands after it.
    void aLoadThatFailsHalfWayLeavesNothing_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("load");
        // Each trigger's WHEN clause picks the row at which the load stops, so the rows before it
        // have already gone in and must be undone.
        QTest::newRow("a new round, at its 200th meter")
            << "BEFORE INSERT ON TBL_METER WHEN NEW.MTR_serial_number = 'G2000200'"
            << "generated";
        QTest::newRow("a round replacing the handheld's copy, at its last meter")
            << "BEFORE INSERT ON TBL_METER WHEN NEW.MTR_serial_number = 'A18CA012347'"
            << "R00001";
        // The tags row needs a BEFORE UPDATE trigger and the parameters row a BEFORE INSERT one;
        // each must fire for the expected failure message to appear.
        QTest::newRow("tags, at the third") << "BEFORE UPDATE ON TBL_CLP_TAG WHEN NEW.CPG_code = '03'"
                                            << "tags";
        QTest::newRow("parameters, at the last") << "BEFORE INSERT ON TBL_PARAMETERS WHEN NEW.PRM_key = 'SERVER'"
                                                 << "parameters";
    }
    void aLoadThatFailsHalfWayLeavesNothing() {
        QFETCH(QString, trigger);
        QFETCH(QString, load);
        const std::string generated = out("generated.rtr");
        QVERIFY(generated_round::write(generated, StrConv::ENCODING_ANSI, 300));
        // Any load name other than generated, tags and parameters is taken as a round code to load
        // from round_two.rtr.
        const auto run = [&](engine::CoreEngine& engine) {
            if (load == "generated")
                engine.loadRounds(generated, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            else if (load == "tags")
                engine.loadCollectPointTag(fixture("collect_point_tags.txt"), StrConv::ENCODING_ANSI);
            else if (load == "parameters")
                engine.loadParameters(fixture("parameters.txt"), StrConv::ENCODING_ANSI);
            else
                engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, wideOf(load));
        };
        // One fingerprint per table: COUNT(*) * 1000000 + TOTAL(rowid). Three rows with rowids 1,
        // 2 and 3 give 3000006; a row deleted and inserted again gets a new rowid, so even a
        // replace that keeps the count changes the value. Tag texts and parameter values are added
        // because those loads can change rows in place.
        const auto tables = [] {
            QStringList rows;
            for (const char* table : {"TBL_ROUNDS", "TBL_COLLECT_POINT", "TBL_METER", "TBL_CLP_MTR_LINK", "TBL_READS",
                                      "TBL_CLP_TAG", "TBL_PARAMETERS"})
                rows << QString::number(
                    count(std::string("SELECT COUNT(*) * 1000000 + TOTAL(rowid) FROM ") + table + ";"));
            return rows + texts("SELECT CPG_code || CPG_text FROM TBL_CLP_TAG ORDER BY CPG_id;") +
                   texts("SELECT PRM_key || PRM_value FROM TBL_PARAMETERS ORDER BY PRM_id;");
        };
        withEngine([&](engine::CoreEngine& engine) {
            // Loaded first so that R00001 already has a copy on the handheld for the replacing row
            // to remove.
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            const QStringList before = tables();
            QVERIFY(DBManager::getInstance().executeSimpleQuery(
                ("CREATE TRIGGER refuse " + trigger + " BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                    .toUtf8()
                    .constData()));
            QString message;
            try {
                run(engine);
            } catch (const ModuleQuarn::Exception& e) {
                message = QString::fromUtf8(e.what());
            }
            // The prefix the engine puts on any write the database refused during a load.
            QVERIFY2(message.startsWith("Database update failed while"), qPrintable(message));
            QCOMPARE(tables(), before);
            QCOMPARE(texts("PRAGMA journal_mode;"), QStringList{"off"});
            // The same load goes in whole once nothing refuses it, and the rounds are listed.
            QVERIFY(DBManager::getInstance().executeSimpleQuery("DROP TRIGGER refuse;"));
            // With the trigger dropped the same call succeeds, so the failure came from the
            // trigger and the connection still accepts writes.
            run(engine);
            QVERIFY(tables() != before);
            QVERIFY(codes(engine).contains("R00002"));
        });
        // A later engine on the same folder still finds R00001, whichever load the row ran.
        withEngine([](engine::CoreEngine& engine) { QVERIFY(codes(engine).contains("R00001")); });
    }

    // A disk that fills under a load is named: the working folder that cannot hold
    // the load's copy of its file, and SQLite's own words when the database's writes
    // find no room. Either way the load is undone whole and the engine goes on.
    void aFullDiskIsNamed_data() {
        QTest::addColumn<int>("room"); // kilobytes left for the load beyond its copy of the file; -1: none at all
        QTest::newRow("no room for the load's copy") << -1;
        QTest::newRow("no room for the database's writes") << 16;
    }
    void aFullDiskIsNamed() {
        QFETCH(int, room);
        const std::string round = out("generated.rtr");
        // 3000 meters give a file whose size in kilobytes sets how large the test filesystem is
        // and how much room is given back below.
        QVERIFY(generated_round::write(round, StrConv::ENCODING_ANSI, 3000));
        const qint64 roundBytes = QFileInfo(QString::fromStdString(round)).size();
        // A small filesystem of the file's kilobytes plus 8192; when one cannot be made here, the
        // test is skipped with the reason.
        support::FullFilesystem disk(int(roundBytes / 1024) + 8192, false);
        if (!disk.problem().isEmpty())
            QSKIP(qPrintable(disk.problem()));
        const std::string folder = disk.folder().toStdString();
        // The handheld database is made inside that filesystem, so the database's writes run into
        // its limit.
        QVERIFY(DBManager::getInstance().initialize(folder, 0, true));
        QVERIFY(DBManager::getInstance().closeDatabase());
        // Made directly rather than through withEngine, since its folder is the small filesystem
        // and not m_dir.
        engine::CoreEngine engine(folder, false);
        bool called = false;
        engine.loadCore([&] {
            called = true;
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            const QStringList before = codes(engine);
            // fill takes all free space; release gives back the file's kilobytes plus 4, plus
            // room. For a 600 KB file and the row with 16, that is 620 KB.
            disk.fill();
            QVERIFY(disk.problem().isEmpty());
            if (room >= 0)
                QVERIFY(disk.release(int(roundBytes / 1024) + 4 + room));
            QString caught;
            try {
                engine.loadRounds(round, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            } catch (const ModuleQuarn::Exception& e) {
                caught = QString::fromUtf8(e.what());
            }
            // The first row fails while copying the file and names the file it copies; the second
            // gets past the copy and fails in the database, ending with SQLite's "database or disk
            // is full".
            const QRegularExpression expected(
                room < 0 ? "^Cannot write the copy of " + QRegularExpression::escape(QString::fromStdString(round)) +
                               ": No space left on device$"
                         : QString("^Database update failed while .+: database or disk is full\\.$"));
            QVERIFY2(expected.match(caught).hasMatch(), qPrintable(caught));
            QCOMPARE(codes(engine), before);
            // No meter of the generated round (serials starting with G2) is left behind.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_METER WHERE MTR_serial_number LIKE 'G2%';"), 0LL);
            // Once there is room again, the same load goes in.
            QVERIFY(QFile::remove(disk.path("filler")));
            engine.loadRounds(round, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            QVERIFY(codes(engine).contains("GEN001"));
        });
        QVERIFY(called);
    }

    // The office writes its next round file to the same path while this one loads:
    // what goes in is the file as it stood when the load began, whole, and the
    // engine goes on with the commands after it.
    void aRoundFileChangedDuringItsLoadGoesInAsItStood_data() { support::FileRewriter::addWays(); }
    void aRoundFileChangedDuringItsLoadGoesInAsItStood() {
        QFETCH(int, way);
        const std::string path = out("round.rtr");
        // 20000 meters make the load last long enough for the rewriter to change the file while it
        // runs.
        QVERIFY(generated_round::write(path, StrConv::ENCODING_ANSI, 20000));
        QFile file(QString::fromStdString(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray first = file.readAll();
        file.close();
        // The next round file: the same round, the same shape, other meters.
        QVERIFY(!first.contains("H2"));
        QByteArray second = first;
        // Both replacements keep the length ("TOURNEE GENEREE" and "TOURNEE CHANGEE" are both 15
        // characters), so the two versions have the same size and only their bytes tell them
        // apart.
        second.replace("G2", "H2").replace("TOURNEE GENEREE", "TOURNEE CHANGEE");
        QCOMPARE(second.size(), first.size());
        const std::string unloaded = out("unloaded.rtr");
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // Rewrites the path with first and second, in the way the data row chooses, while the
            // load below reads it.
            support::FileRewriter office(QString::fromStdString(path), {first, second}, support::FileRewriter::Way(way),
                                         3);
            QVERIFY2(office.problem.isEmpty(), qPrintable(office.problem));
            QString message;
            try {
                engine.loadRounds(path, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            } catch (const ModuleQuarn::Exception& e) {
                message = QString::fromUtf8(e.what());
            }
            QVERIFY2(message.isEmpty(), qPrintable(message));
            // At least one rewrite must have happened during the load, otherwise the test would
            // show nothing about a changing file.
            QVERIFY(office.rewrites() >= 1);
            QCOMPARE(texts("SELECT RND_name FROM TBL_ROUNDS WHERE RND_code = 'GEN001';"),
                     QStringList{"TOURNEE GENEREE"});
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_METER WHERE MTR_serial_number LIKE 'H2%';"), 0LL);
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_METER WHERE MTR_serial_number LIKE 'G2%';"), 20003LL);
            engine.downloadRoundToQuarnFile(unloaded, StrConv::ENCODING_ANSI, L"GEN001");
            // The generated file holds two rounds, GEN001 and GEN002, which are listed alongside
            // the fixture's rounds and the demo round.
            QCOMPARE(codes(engine), QStringList({"DEMO#0", "GEN001", "GEN002", "R00001", "R00002"}));
        });
        QFile back(QString::fromStdString(unloaded));
        QVERIFY(back.open(QIODevice::ReadOnly));
        const QByteArray bytes = back.readAll();
        // A round line is '0', then the code in 8 columns, then the name: "0", "GEN001", two
        // spaces, then the first version's name.
        QVERIFY(bytes.startsWith("0GEN001  TOURNEE GENEREE"));
        QVERIFY(!bytes.contains("H2"));
    }

    void unloadGivesBackTheSameMeters_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("rounds");
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<QList<qlonglong>>("readings");
        // Only the first meter's reading index comes back as a number; the other two come back as
        // -1, the value the meter line store test uses for unset.
        QTest::newRow("ANSI, one round") << "round_two.rtr" << StrConv::ENCODING_ANSI << "R00001"
                                         << QStringList{"R00001|TOURNEE NORD"}
                                         << QStringList{"A18CA012345", "A18CA012346", "A18CA012347"}
                                         << QList<qlonglong>{1235, -1, -1};
        // UTF-16LE with an accented name, which must come back with the same É.
        QTest::newRow("UTF-16LE, accents") << "round_one_utf16.rtr" << StrConv::ENCODING_UTF16LE << "R00003"
                                           << QStringList{QString::fromUtf8("R00003|TOURNÉE EST")}
                                           << QStringList{"C21ZZ000001"} << QList<qlonglong>{1235};
    }
    void unloadGivesBackTheSameMeters() {
        QFETCH(QString, file);
        QFETCH(int, encoding);
        QFETCH(QString, code);
        QFETCH(QStringList, rounds);
        QFETCH(QStringList, serials);
        QFETCH(QList<qlonglong>, readings);
        const std::string target = out("unloaded.rtr");
        withEngine([&](engine::CoreEngine& engine) {
            // Loaded with ALL_ROUNDS and unloaded by one code, so the target holds just that
            // round.
            engine.loadRounds(fixture(file.toUtf8().constData()), encoding, L"ALL_ROUNDS");
            engine.downloadRoundToQuarnFile(target, encoding, wideOf(code));
        });
        const ParsedFile parsed = parseRounds(target, encoding);
        QCOMPARE(parsed.errors, 0);
        QCOMPARE(parsed.rounds, rounds);
        QCOMPARE(parsed.serials, serials);
        QCOMPARE(parsed.readings, readings);
    }

    void unloadingAllRoundsAppendsEachRound() {
        const std::string target = out("all.rtr");
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // The demo round is removed so that ALL_ROUNDS unloads only the fixture's two rounds.
            QVERIFY(engine.removeRoundByCode(L"DEMO#0"));
            engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"R00002");
            // Unloading to a file that already exists appends to it: the target holds R00002, then
            // R00001 and R00002 again, as the comparison below shows.
            engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // An unknown code throws, and the parse below shows it added no round to the target.
            QVERIFY_EXCEPTION_THROWN(engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"R99999"),
                                     ModuleQuarn::Exception);
        });
        const ParsedFile parsed = parseRounds(target, StrConv::ENCODING_ANSI);
        QCOMPARE(parsed.errors, 0);
        QCOMPARE(parsed.rounds, QStringList({"R00002|TOURNEE SUD", "R00001|TOURNEE NORD", "R00002|TOURNEE SUD"}));
        // R00002 has 2 meters and R00001 has 3, counted once per unloaded round.
        QCOMPARE(parsed.serials.size(), 2 + 3 + 2);
    }

    // The unload writes a block at a time; a write that fails still fails it,
    // whether the failing block is a full one or the last.
    void aFailingWriteFailsTheUnload_data() {
        QTest::addColumn<int>("meters");
        QTest::newRow("last block") << 3;
        QTest::newRow("a full block") << 3000;
    }
    void aFailingWriteFailsTheUnload() {
        QFETCH(int, meters);
        // /dev/full opens normally and fails every write with ENOSPC; where it does not exist, the
        // test is skipped.
        if (!QFile::exists("/dev/full"))
            QSKIP("no /dev/full here");
        const std::string source = out("generated.rtr");
        QVERIFY(generated_round::write(source, StrConv::ENCODING_ANSI, meters));
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            QString message;
            try {
                engine.downloadRoundToQuarnFile("/dev/full", StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            } catch (const ModuleQuarn::Exception& e) {
                message = QString::fromUtf8(e.what());
            }
            // The expected text ends with the system's text for ENOSPC, read in the local encoding
            // because strerror's wording follows the locale.
            QCOMPARE(message, QString("Cannot write file /dev/full: Write failed on /dev/full : ") +
                                  QString::fromLocal8Bit(std::strerror(ENOSPC)));
        });
    }

    void removalsByCodeAndAll() {
        withEngine([](engine::CoreEngine& engine) {
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            QVERIFY(engine.removeRoundByCode(L"R00001"));
            QCOMPARE(codes(engine), QStringList({"DEMO#0", "R00002"}));
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_METER WHERE MTR_serial_number LIKE 'A18CA%';"), 0LL);
            // No collect point may be left pointing at a round that is gone.
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_COLLECT_POINT WHERE CLP_RND_id NOT IN "
                           "(SELECT RND_id FROM TBL_ROUNDS);"),
                     0LL);
            // A second removal of the same code finds no round and answers false.
            QVERIFY(!engine.removeRoundByCode(L"R00001"));
            QVERIFY(engine.removeAllRounds());
            // removeAllRounds takes the demo round too.
            QVERIFY(codes(engine).isEmpty());
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_METER;"), 0LL);
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_READS;"), 0LL);
            // With no rounds left, removing all of them still answers true.
            QVERIFY(engine.removeAllRounds());
        });
    }

    void badFilesThrowWithFileAndLine_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bad number") << "round_bad_number.rtr"
                                    << "line 3";
        QTest::newRow("meter line first") << "round_meter_first.rtr"
                                          << "line 1";
        // A missing file is named by its path and "no such file" instead of a line number.
        QTest::newRow("missing file") << "no_such_round.rtr"
                                      << "no such file";
    }
    void badFilesThrowWithFileAndLine() {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        const std::string path = fixture(file.toUtf8().constData());
        withEngine([&](engine::CoreEngine& engine) {
            QString message;
            try {
                engine.loadRounds(path, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            } catch (const ModuleQuarn::Exception& e) {
                message = QString::fromUtf8(e.what());
            }
            QVERIFY2(message.contains(QString::fromStdString(path)), qPrintable(message));
            QVERIFY2(message.contains(expected), qPrintable(message));
            // Nothing of a refused file reaches the database.
            QCOMPARE(codes(engine), QStringList({"DEMO#0"}));
        });
    }

    // A working folder the engine cannot use answers every call, naming what is wrong:
    // no database, one that is not a handheld's, or a temporary folder SQLite cannot use.
    void aFolderWithoutHandheldDatabaseStillCallsBack_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("present");
        QTest::addColumn<bool>("tempIsAFile");
        QTest::addColumn<QString>("named");
        // When present is false the folder has no database; the other rows write 4096 bytes of
        // 'x', which is not a database, and the third row also puts a file where the temporary
        // folder goes.
        QTest::newRow("missing") << QByteArray() << false << false << "sorbenne.db";
        QTest::newRow("not a database") << QByteArray(4096, 'x') << true << false << "sorbenne.db";
        QTest::newRow("its temporary folder a file")
            << QByteArray(4096, 'x') << true << true
            << "Cannot use the database's temporary folder: @/temp is a regular file, not a folder: <who> removes it "
               "(rm '@/temp')";
    }
    void aFolderWithoutHandheldDatabaseStillCallsBack() {
        QFETCH(QByteArray, content);
        QFETCH(bool, present);
        QFETCH(bool, tempIsAFile);
        QFETCH(QString, named);
        // A folder of its own rather than m_dir, whose database init made.
        QTemporaryDir other;
        if (present) {
            QFile file(other.filePath("sorbenne.db"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        if (tempIsAFile) {
            QFile file(other.filePath("temp"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // @ stands for this folder in the expected text; the message goes through support::withWho
        // before the comparison, since the expected text carries <who>.
        named.replace("@", other.path());
        engine::CoreEngine engine(other.path().toStdString(), false);
        bool called = false;
        engine.loadCore([&] {
            called = true;
            // Each of these calls answers without throwing: no rounds, and false from the removal
            // and from the check; only the load below throws.
            QVERIFY(engine.getRoundsList().empty());
            QVERIFY(!engine.removeAllRounds());
            QVERIFY(!engine.assertMeterTag());
            try {
                engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
                QFAIL("no exception");
            } catch (const ModuleQuarn::Exception& e) {
                QVERIFY2(support::withWho(QString::fromUtf8(e.what())).contains(named), e.what());
            }
        });
        QVERIFY(called);
        // A missing database is never replaced by a fresh one.
        QCOMPARE(QFile::exists(other.filePath("sorbenne.db")), present);
    }

    // What another account put beside the database in a folder open to all:
    // the temporary folder is refused when it is a link; what lies under the
    // journal's names is removed itself, never followed, and the load goes on.
    void whatLiesBesideTheDatabase_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty: loaded
        QTest::newRow("a link at the temporary folder")
            << "temp"
            << "link to a folder"
            << "Cannot use the database's temporary folder: @/temp is a symbolic link; the program never follows "
               "one there: <who> removes the link (rm '@/temp')";
        QTest::newRow("a link at the journal") << "sorbenne.db-journal"
                                               << "link to a file"
                                               << "";
        QTest::newRow("a named pipe at the journal") << "sorbenne.db-journal"
                                                     << "named pipe"
                                                     << "";
        QTest::newRow("a link at the write-ahead log") << "sorbenne.db-wal"
                                                       << "link to a file"
                                                       << "";
        QTest::newRow("a folder at the journal") << "sorbenne.db-journal"
                                                 << "folder"
                                                 << "Cannot remove @/sorbenne.db-journal beside the database";
    }
    void whatLiesBesideTheDatabase() {
        QFETCH(QString, place);
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        // The victim folder and its digest show whether anything the engine did reached outside
        // the working folder.
        const support::PlantedPaths planted;
        QVERIFY(QDir(planted.victimFolder()).mkdir("kept"));
        // The working folder is made writable by every account, with the sticky bit set, as a
        // shared folder is.
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 01777), 0);
        if (place == "temp")
            QVERIFY(QDir(m_dir->filePath("temp")).removeRecursively());
        // plant answers an empty string when it made the entry.
        QCOMPARE(planted.plant(kind, m_dir->filePath(place)), QString());
        const QByteArray before = planted.victimDigest();
        // The program folder's database and its temporary folder.
        const support::StandInProgramFolder standIn(m_dir->path());
        engine::CoreEngine engine(work(), false);
        bool called = false;
        engine.loadCore([&] {
            called = true;
            try {
                engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
                QVERIFY2(refusal.isEmpty(), "loaded although refused");
            } catch (const ModuleQuarn::Exception& e) {
                QVERIFY2(!refusal.isEmpty() && support::withWho(QString::fromUtf8(e.what()))
                                                   .contains(QString(refusal).replace("@", m_dir->path())),
                         e.what());
            }
        });
        QVERIFY(called);
        // The digest and the kept folder are unchanged, so nothing the engine did went through the
        // planted entry.
        QCOMPARE(planted.victimDigest(), before);
        QVERIFY(QFileInfo::exists(planted.victimFolder() + "/kept"));
        if (refusal.isEmpty())
            QVERIFY(!QFileInfo::exists(m_dir->filePath(place)) && !QFileInfo(m_dir->filePath(place)).isSymLink());
    }

    void tagsLoadIntoTheirTables() {
        withEngine([](engine::CoreEngine& engine) {
            engine.loadCollectPointTag(fixture("collect_point_tags.txt"), StrConv::ENCODING_ANSI);
            QVERIFY(engine.assertCollectPointTag());
            engine.loadMeterTag(fixture("meter_tags.txt"), StrConv::ENCODING_ANSI);
            QVERIFY(engine.assertMeterTag());
            QVERIFY(texts("SELECT CPG_text FROM TBL_CLP_TAG WHERE CPG_code IN ('01','02','03') ORDER BY CPG_code;") ==
                    QStringList({"Porte fermee", "Chien mechant", "Absent"}));
            QCOMPARE(texts("SELECT MTG_text FROM TBL_METER_TAG WHERE MTG_code = 'M2';"),
                     QStringList{"Fuite apres compteur"});
            // Loaded twice, a list keeps one row per code.
            engine.loadMeterTag(fixture("meter_tags.txt"), StrConv::ENCODING_ANSI);
            QCOMPARE(count("SELECT COUNT(*) FROM TBL_METER_TAG WHERE MTG_code = 'M2';"), 1LL);
        });
    }

    void anEmptyTagFileIsRefusedByTheCheck() {
        const std::string empty = out("empty.txt");
        QFile file(QString::fromStdString(empty));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        withEngine([&](engine::CoreEngine& engine) {
            // An empty file loads without an error; only the check afterwards tells it apart from
            // a real list.
            engine.loadCollectPointTag(empty, StrConv::ENCODING_ANSI);
            QVERIFY(!engine.assertCollectPointTag());
        });
    }

    void radioKeysLoad() {
        withEngine([](engine::CoreEngine& engine) {
            engine.loadAMRKey(fixture("amr_keys.txt"), StrConv::ENCODING_ANSI);
            // Lists each serial with its RDK_wmBusAddress_MeterId after a '/', sorted by serial.
            QCOMPARE(texts("SELECT RDK_serialNumber || '/' || RDK_wmBusAddress_MeterId FROM TBL_RADIO_KEY "
                           "ORDER BY RDK_serialNumber;"),
                     QStringList({"RDK000001/12345678", "RDK000002/12345679"}));
            QString message;
            try {
                engine.loadAMRKey(fixture("amr_keys_bad.txt"), StrConv::ENCODING_ANSI);
            } catch (const ModuleQuarn::Exception& e) {
                message = QString::fromUtf8(e.what());
            }
            // A bad line fails the load, and the message carries the file's name and the line
            // number.
            QVERIFY2(message.contains("line 2") && message.contains("amr_keys_bad.txt"), qPrintable(message));
        });
    }

    void parametersLoadAndUnload() {
        const std::string target = out("parameters_out.txt");
        withEngine([&](engine::CoreEngine& engine) {
            engine.loadParameters(fixture("parameters.txt"), StrConv::ENCODING_ANSI);
            // Loaded as ANSI and unloaded as UTF-16LE, so the read below also covers the change of
            // encoding.
            engine.downloadParameterToFile(target, StrConv::ENCODING_UTF16LE);
        });
        iFileStream in;
        in.open(target.c_str(), StrConv::ENCODING_UTF16LE);
        QStringList pairs;
        while (!in.eof()) {
            ParameterLine::parameterLine_t line;
            // 42 is the length given to getline for each parameter line.
            in.getline(42, line);
            if ((in.rdstate() & iFileStream::FAILBIT) != 0 || line.line[0] == 0)
                break;
            ParameterQuarnModel p(line);
            QVERIFY(p.getParseErrors().empty());
            pairs << wide(p.getKey()) + "=" + wide(p.getValue());
        }
        // The key=value pairs in the order the unload wrote them.
        QCOMPARE(pairs, QStringList({"LANG=fr", "BEEP=1", "SERVER=depot-est"}));
    }
};

TS_TEST(RoundEngineTest)
#include "tst_round_engine.moc"
