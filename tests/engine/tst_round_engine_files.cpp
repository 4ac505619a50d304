// What a load leaves in the handheld database and what an unload writes, byte for
// byte, held against digests taken from the engine's first version: the sample
// rounds, tags, keys and parameters, and generated rounds of 10,000 meters in
// both encodings. A change of mapping or of file bytes shows here, whatever its
// reason; a deliberate one updates engine/digests.txt.
//
// TS_ENGINE_ACTUAL_DIR names a folder that receives, per case, the table dump
// and the written file, to compare by hand when a digest differs.

#include "CoreEngine.h"
#include "GeneratedRound.h"

#include "dbmanager.h"

#include <StrConv.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

const QString kData = QStringLiteral(TS_TEST_DATA_DIR "/engine/");

// Every table a load writes, and the three columns that take the time of the load.
const char* const kTables[] = {
    "TBL_ROUNDS",
    "TBL_ROUND_METER_AREA",
    "TBL_ROUND_SUBSCRIBER_AREA",
    "TBL_ADDRESS",
    "TBL_COLLECT_POINT",
    "TBL_SUBSCRIBERS",
    "TBL_SBC_CLP_LINK",
    "TBL_METER",
    "TBL_METER_MODEL",
    "TBL_CLP_MTR_LINK",
    "TBL_READS_HISTORY",
    "TBL_READS",
    "TBL_CLP_TAG",
    "TBL_METER_TAG",
    "TBL_RADIO_KEY",
    "TBL_PARAMETERS",
};
const QStringList kStampColumns = {"RND_last_date_change", "SCL_start_date", "CML_start_date"};

// Each field is prefixed with its storage type, so the integer 1 ("i:1") and the text "1" ("t:1")
// give different dumps and different digests.
QString value(sqlite3_stmt* row, int column) {
    switch (sqlite3_column_type(row, column)) {
    case SQLITE_NULL:
        return QStringLiteral("n");
    case SQLITE_INTEGER:
        return QStringLiteral("i:") + QString::number(sqlite3_column_int64(row, column));
    case SQLITE_FLOAT:
        // Seventeen significant digits are enough to write any double exactly, so a change in the
        // last bit of a stored real changes the digest.
        return QStringLiteral("r:") + QString::number(sqlite3_column_double(row, column), 'g', 17);
    case SQLITE_TEXT:
        return QStringLiteral("t:") + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, column)),
                                                        sqlite3_column_bytes(row, column));
    // Only blobs reach here; they are written as lowercase hex of their bytes.
    default:
        return QStringLiteral("b:") +
               QString::fromLatin1(QByteArray(static_cast<const char*>(sqlite3_column_blob(row, column)),
                                              sqlite3_column_bytes(row, column))
                                       .toHex());
    }
}

// Every row of the tables above, in row order, with the load's time replaced
// by a word so that the dump does not depend on when the test runs.
QByteArray dumpTables(long long from, long long to) {
    QByteArray dump;
    for (const char* table : kTables) {
        dump += QByteArray("TABLE ") + table + "\n";
        // Ordering by rowid gives the rows in insertion order, so the dump also changes when the
        // engine inserts the same rows in a different order.
        const bool ok = DBManager::getInstance().executeQuery(
            std::string("SELECT * FROM ") + table + " ORDER BY rowid;", false, [&](sqlite3_stmt* row) {
                QStringList fields;
                for (int c = 0; c < sqlite3_column_count(row); ++c) {
                    const QString name = QString::fromUtf8(sqlite3_column_name(row, c));
                    // A value is masked only when it is an integer inside the window: with a load
                    // between 1000 and 1003 seconds, 1002 becomes "stamp", while NULL, text or 999
                    // are dumped as they are.
                    const bool stamp = kStampColumns.contains(name) && sqlite3_column_type(row, c) == SQLITE_INTEGER &&
                                       sqlite3_column_int64(row, c) >= from && sqlite3_column_int64(row, c) <= to;
                    fields << name + "=" + (stamp ? QStringLiteral("stamp") : value(row, c));
                }
                dump += fields.join('|').toUtf8() + "\n";
            });
        // A failed query is marked in the dump; the test function rejects any dump holding this
        // word, even one whose digest matches.
        if (!ok)
            dump += "FAILED\n";
    }
    return dump;
}

// Gives 64 lowercase hex characters, the form each digest in digests.txt must have.
QByteArray digest(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as a fixed marker, so a case that writes no file hashes
    // that marker instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// "case name<TAB>file digest<TAB>tables digest" per line.
QHash<QString, QPair<QByteArray, QByteArray>> expectedDigests() {
    QHash<QString, QPair<QByteArray, QByteArray>> expected;
    for (const QByteArray& line : readAll(kData + "digests.txt").split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        // Blank lines and lines without exactly two tabs are skipped; if a name appears twice,
        // QHash::insert keeps the later line.
        if (parts.size() == 3)
            expected.insert(QString::fromUtf8(parts[0]), qMakePair(parts[1], parts[2]));
    }
    return expected;
}

std::string fixture(const char* name) {
    return (kData + QLatin1String(name)).toStdString();
}

} // namespace

// One case: engine calls made inside the completion step, writing the target file.
using EngineWork = std::function<void(engine::CoreEngine&, const std::string& target)>;
// Needed so that QTest::addColumn and QFETCH can carry the std::function as row data.
Q_DECLARE_METATYPE(EngineWork)

class RoundEngineFilesTest : public QObject {
    Q_OBJECT

private:
    // A new temporary folder is made by init before each data row and removed by cleanup, so no
    // row sees another row's database or files.
    QTemporaryDir* m_dir = nullptr;

    std::string workDir() const { return m_dir->path().toStdString(); }
    std::string path(const char* name) const { return m_dir->filePath(QLatin1String(name)).toStdString(); }

private slots:
    void initTestCase() {
        // The line files' dates are local times.
        qputenv("TZ", "Europe/Paris");
        // tzset makes the C library read TZ again; qputenv alone changes only the environment, not
        // the zone that local time conversion already uses.
        tzset();
    }

    void init() {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        // Each row starts from a database created in its own empty folder, closed again before the
        // engine is built on the same folder.
        QVERIFY(DBManager::getInstance().initialize(workDir(), 0, true));
        QVERIFY(DBManager::getInstance().closeDatabase());
    }
    void cleanup() {
        delete m_dir;
        m_dir = nullptr;
    }

    void loadThenUnloadGivesTheSameTablesAndFile_data() {
        using Work = EngineWork;
        QTest::addColumn<Work>("work");
        // Builds a case from the encoding of the generated file and the encoding used to unload
        // it.
        const auto generated = [this](int encoding, int unloadEncoding) -> Work {
            return [this, encoding, unloadEncoding](engine::CoreEngine& engine, const std::string& target) {
                const std::string source = path("generated.rtr");
                QVERIFY(generated_round::write(source, encoding, 10000));
                engine.loadRounds(source, encoding, L"ALL_ROUNDS");
                // Both unloads write the same target path, so the file that is compared is
                // whatever that path holds after the second unload.
                engine.downloadRoundToQuarnFile(target, unloadEncoding, L"GEN002");
                engine.downloadRoundToQuarnFile(target, unloadEncoding, L"ALL_ROUNDS");
            };
        };
        QTest::newRow("sample ANSI") << Work([](engine::CoreEngine& engine, const std::string& target) {
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
        });
        QTest::newRow("sample UTF-16LE") << Work([](engine::CoreEngine& engine, const std::string& target) {
            engine.loadRounds(fixture("round_one_utf16.rtr"), StrConv::ENCODING_UTF16LE, L"ALL_ROUNDS");
            engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_UTF16LE, L"ALL_ROUNDS");
        });
        // A round holding readings is never replaced; one whose readings are gone is.
        QTest::newRow("sample loaded again") << Work([](engine::CoreEngine& engine, const std::string& target) {
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
            // Removes the readings of round R00001 so that the second load below may replace it,
            // while DEMO#0 keeps its readings.
            QVERIFY(DBManager::getInstance().executeSimpleQuery(
                "DELETE FROM TBL_READS WHERE RDS_CML_id IN (SELECT CML_id FROM TBL_CLP_MTR_LINK JOIN "
                "TBL_COLLECT_POINT ON CML_CLP_id = CLP_id JOIN TBL_ROUNDS ON CLP_RND_id = RND_id "
                "WHERE RND_code = 'R00001');"));
            engine.loadRounds(fixture("round_two.rtr"), StrConv::ENCODING_ANSI, L"R00001");
            // The row fails if the engine does not report the removal of DEMO#0.
            QVERIFY(engine.removeRoundByCode(L"DEMO#0"));
            engine.downloadRoundToQuarnFile(target, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
        });
        QTest::newRow("tags, keys and parameters") << Work([](engine::CoreEngine& engine, const std::string& target) {
            engine.loadCollectPointTag(fixture("collect_point_tags.txt"), StrConv::ENCODING_ANSI);
            engine.loadMeterTag(fixture("meter_tags.txt"), StrConv::ENCODING_ANSI);
            engine.loadAMRKey(fixture("amr_keys.txt"), StrConv::ENCODING_ANSI);
            engine.loadParameters(fixture("parameters.txt"), StrConv::ENCODING_ANSI);
            // The parameters are loaded from ANSI files but unloaded in UTF-16LE.
            engine.downloadParameterToFile(target, StrConv::ENCODING_UTF16LE);
        });
        QTest::newRow("generated ANSI") << generated(StrConv::ENCODING_ANSI, StrConv::ENCODING_ANSI);
        QTest::newRow("generated UTF-16LE") << generated(StrConv::ENCODING_UTF16LE, StrConv::ENCODING_UTF16LE);
        // Loads the UTF-16LE file and unloads it in ANSI, so the file digest differs from the row
        // above while the loaded tables are the same.
        QTest::newRow("generated UTF-16LE unloaded in ANSI")
            << generated(StrConv::ENCODING_UTF16LE, StrConv::ENCODING_ANSI);
    }
    void loadThenUnloadGivesTheSameTablesAndFile() {
        QFETCH(EngineWork, work);
        const std::string target = path("unloaded.rtr");
        QByteArray tables;
        // Taken before the engine exists; together with the time read at the dump, it bounds every
        // stamp the load can write, to the second.
        const long long before = static_cast<long long>(std::time(nullptr));
        {
            // The block ends the engine's life before the written file is read.
            engine::CoreEngine engine(workDir(), false);
            bool called = false;
            // QFAIL and QVERIFY inside the callback leave only the lambda, so the failure is
            // checked again after the block; the flag catches a callback that is never run.
            engine.loadCore([&] {
                called = true;
                try {
                    work(engine, target);
                } catch (const ModuleQuarn::Exception& e) {
                    QFAIL(e.what());
                }
                // The dump is taken inside the callback, while the engine still holds the
                // database.
                tables = dumpTables(before, static_cast<long long>(std::time(nullptr)));
            });
            QVERIFY(called);
        }
        QVERIFY(!QTest::currentTestFailed());
        const QByteArray file = readAll(QString::fromStdString(target));

        // The data tag is the key looked up in digests.txt.
        const QString name = QString::fromUtf8(QTest::currentDataTag());
        const QString actualDir = qEnvironmentVariable("TS_ENGINE_ACTUAL_DIR");
        // The actual files are written before any comparison, so they exist even when a digest
        // differs; the digests line is appended, so repeated runs add lines, and when such a file
        // is reused the later line for a name wins.
        if (!actualDir.isEmpty()) {
            QDir().mkpath(actualDir);
            QFile dump(actualDir + "/" + name + ".tables.txt");
            QVERIFY(dump.open(QIODevice::WriteOnly) && dump.write(tables) == tables.size());
            QFile copy(actualDir + "/" + name + ".file");
            QVERIFY(copy.open(QIODevice::WriteOnly) && copy.write(file) == file.size());
            QFile digests(actualDir + "/digests.txt");
            QVERIFY(digests.open(QIODevice::Append));
            digests.write(name.toUtf8() + "\t" + digest(file) + "\t" + digest(tables) + "\n");
        }
        const auto expected = expectedDigests();
        // A row missing from digests.txt fails here with its name instead of comparing against
        // empty digests.
        QVERIFY2(expected.contains(name), qPrintable("no digest for " + name));
        QVERIFY(!tables.contains("FAILED"));
        QCOMPARE(digest(file), expected.value(name).first);
        QCOMPARE(digest(tables), expected.value(name).second);
    }
};

TS_TEST(RoundEngineFilesTest)
#include "tst_round_engine_files.moc"
