/*
 * Checks a database built from scratch in three steps: its schema against the version-10
 * description in schema_v10.txt, then the reference and demo rows that the data lists write, then
 * the changes that update steps 11 to 13 make to it. Each of the three QObject classes prepares
 * its own temporary folder through DBManagerTestAccess, opens the shared DBManager singleton and
 * runs whole query lists with run. Slots inside a class depend on their order, because later slots
 * read or extend the database that initTestCase and earlier steps left. Query results are compared
 * as rows whose columns are joined with '|'.
 */
#include "KestrelTestSupport.h"
#include "migration_queries.h"
#include "query.h"

#include <QRegularExpression>
#include <QTextStream>
#include <QtTest>

#include "TestRegistry.h"

#include <string>

using namespace kestrel_test;

namespace {

// All three classes use this one instance, so each class opens its own folder in initTestCase and
// resets the manager in cleanupTestCase.
DBManager& db() {
    return DBManager::getInstance();
}

// Joins the whole list into one SQL text and runs it in a single call, so the list gives one bool.
// A statement that fails part way makes the call return false, which dataListsRunOnce relies on.
bool run(const io::query::QueryList& list) {
    return db().executeSimpleQuery(io::query::join(list).c_str());
}

// Converts to std::string for the helpers and manager calls that take one.
std::string s(const QString& text) {
    return text.toStdString();
}

// The expected schema at version 10, one table after the other (see the fixture's header).
struct Column {
    // Declared type and constraint text are kept exactly as the file gives them, and columns()
    // matches them verbatim. The constraints may be empty.
    QString name, type, constraints;
};
struct ForeignKey {
    // The constraint name, the local column, the referenced table and the referenced column, in
    // that field order.
    QString name, column, table, target;
};
// Serves both unique constraints and indexes. The columns keep their file order because indexes()
// compares them with the index's seqno order.
struct NamedColumns {
    QString name;
    QStringList columns;
};
// One table of the file. Detail lines attach to the most recent table line, so a table's columns,
// keys, uniques and indexes follow it in the file.
struct Table {
    QString name;
    QList<Column> columns;
    QList<ForeignKey> foreignKeys;
    QList<NamedColumns> uniques, indexes;
};

// Reads the file line by line and splits each line on '|'. The first field names the kind of line.
// A "table" line opens a new Table, and each later column, fk, unique or index line is added to
// the last table opened. A line "unique|N|A,B", for example, adds NamedColumns{N, {A, B}}. Lines
// of any other kind are skipped.
QList<Table> expectedSchema() {
    QList<Table> tables;
    QFile file(QStringLiteral(TS_TEST_DATA_DIR "/kestrel/schema_v10.txt"));
    // If the file cannot be opened, an empty list comes back and initTestCase's size check against
    // 49 fails.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return tables;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        // Blank lines and lines starting with '#' carry no data.
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList f = line.split('|');
        if (f[0] == "table")
            tables.append(Table{f[1], {}, {}, {}, {}});
        else if (f[0] == "column")
            tables.last().columns.append(Column{f[1], f[2], f[3]});
        else if (f[0] == "fk")
            tables.last().foreignKeys.append(ForeignKey{f[1], f[2], f[3], f[4]});
        else if (f[0] == "unique")
            tables.last().uniques.append(NamedColumns{f[1], f[2].split(',')});
        else if (f[0] == "index")
            tables.last().indexes.append(NamedColumns{f[1], f[2].split(',')});
    }
    return tables;
}

} // namespace

// The creation script and the two data lists on an empty database.
class SchemaTest : public QObject {
    Q_OBJECT

private:
    // Holds both the "new" and the "again" database folders. They are removed when the test object
    // goes.
    QTemporaryDir m_dir;
    // Filled once in initTestCase. tableOrder, columns, foreignKeysAndUniques and indexes all read
    // it.
    QList<Table> m_expected;

    // QVERIFY returns only from this helper on failure. The calling slot goes on running, but the
    // test is already marked failed.
    void openEmpty(const QString& name) {
        DBManagerTestAccess::prepare(s(makeDatabaseFolder(m_dir, name)));
        QVERIFY(db().openDatabase(0, true, false));
    }

private slots:
    // The schema is created once here. Every slot up to secondRun inspects this same database, and
    // the slots that write roll their changes back.
    void initTestCase() {
        m_expected = expectedSchema();
        // 49 tables are expected, the same number as the DROP statements counted in scriptForm.
        QCOMPARE(m_expected.size(), 49);
        openEmpty("new");
        QVERIFY(run(io::query::create_db));
    }
    void cleanupTestCase() { DBManagerTestAccess::reset(); }

    // create_db is a single string holding every statement. Each CREATE is preceded by DROP TABLE
    // IF EXISTS, which is what lets secondRun run the script again. Every statement of the two
    // data lists must end in ';', because run executes each list as one joined text.
    void scriptForm() {
        QCOMPARE(io::query::create_db.size(), std::size_t(1));
        const QString script = QString::fromStdString(io::query::create_db.front());
        QVERIFY(script.startsWith("DROP TABLE IF EXISTS 'TBL_ADDRESS'; CREATE TABLE 'TBL_ADDRESS' ("));
        QVERIFY(script.endsWith(";"));
        QCOMPARE(script.count("DROP TABLE IF EXISTS "), 49);
        QCOMPARE(io::query::insert_datas.size(), std::size_t(158));
        QCOMPARE(io::query::insert_datas_demo.size(), std::size_t(123 + 2 * 15));
        for (const auto* list : {&io::query::insert_datas, &io::query::insert_datas_demo})
            for (const std::string& statement : *list)
                QVERIFY2(statement.back() == ';', statement.c_str());
    }

    void objectCounts() {
        // The 50 tables are the 49 TBL_ tables plus sqlite_sequence, which SQLite creates for
        // AUTOINCREMENT keys.
        QCOMPARE(count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'TBL_%';"), 49LL);
        QCOMPARE(count("SELECT count(*) FROM sqlite_master WHERE type = 'table';"), 50LL);
        QCOMPARE(scalar("SELECT name FROM sqlite_master WHERE name NOT LIKE 'TBL_%' AND type = 'table';"),
                 QString("sqlite_sequence"));
        // SQLite stores the automatic indexes behind UNIQUE and PRIMARY KEY constraints with a
        // NULL sql. So 98 indexes in all against 92 with sql means six come from constraints, and
        // 92 is also the named-index count in indexes().
        QCOMPARE(count("SELECT count(*) FROM sqlite_master WHERE type = 'index';"), 98LL);
        QCOMPARE(count("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL;"), 92LL);
        QCOMPARE(count("SELECT count(*) FROM sqlite_master WHERE type IN ('view', 'trigger');"), 0LL);
        QCOMPARE(count("SELECT count(*) FROM TBL_SORBENNE_DB;"), 0LL);
        // TBL_RADIO_KEY must be absent at version 10. Step 12 in NewDatabaseStepsTest creates it.
        QVERIFY(rows("SELECT name FROM sqlite_master WHERE name IN ('TBL_RADIO_KEY');").isEmpty());
    }

    // sqlite_master's rowid follows the order in which the script created the tables, so this
    // requires the script to create them in the file's order.
    void tableOrder() {
        QStringList expected;
        for (const Table& table : m_expected)
            expected << table.name;
        QCOMPARE(rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE 'TBL_%' ORDER BY rowid;"),
                 expected);
    }

    // Names, order, declared types and constraints exactly as stored in the file.
    void columns() {
        // Each column's "name type constraints" text must appear in the stored CREATE text. It may
        // follow "( " or ", ", or come straight after "(", and it must be followed by ',' or ')'.
        // So "X INTEGER" does not match inside "X INTEGER PRIMARY KEY", and a declaration cannot
        // pass as the tail of a longer one.
        for (const Table& table : m_expected) {
            const QString sql =
                scalar(s("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table.name + "';"));
            // SQLite keeps the CREATE text as it was written, so the single-quoted table name must
            // match character for character.
            QVERIFY2(sql.startsWith("CREATE TABLE '" + table.name + "' ("), qPrintable(table.name));
            QStringList names;
            for (const Column& column : table.columns) {
                names << column.name;
                QString declaration = column.name + ' ' + column.type;
                if (!column.constraints.isEmpty())
                    declaration += ' ' + column.constraints;
                const QRegularExpression exact("[(,] " + QRegularExpression::escape(declaration) + "[,)]|\\(" +
                                               QRegularExpression::escape(declaration) + "[,)]");
                QVERIFY2(sql.contains(exact), qPrintable(table.name + ": " + declaration + " in " + sql));
            }
            QCOMPARE(rows(s("SELECT name FROM pragma_table_info('" + table.name + "') ORDER BY cid;")), names);
        }
    }

    void foreignKeysAndUniques() {
        for (const Table& table : m_expected) {
            const QString sql = scalar(s("SELECT sql FROM sqlite_master WHERE name = '" + table.name + "';"));
            QStringList expected;
            for (const ForeignKey& key : table.foreignKeys) {
                expected << key.column + '>' + key.table + '.' + key.target;
                QVERIFY2(sql.contains("CONSTRAINT '" + key.name + "' FOREIGN KEY (" + key.column + ") REFERENCES '" +
                                      key.table + "' (" + key.target + ")"),
                         qPrintable(table.name + ": " + key.name));
            }
            // Both sides are sorted before comparing, so only the set of links must match, not
            // their order.
            expected.sort();
            QStringList actual = rows(s("SELECT \"from\" || '>' || \"table\" || '.' || \"to\" FROM "
                                        "pragma_foreign_key_list('" +
                                        table.name + "');"));
            actual.sort();
            QCOMPARE(actual, expected);

            for (const NamedColumns& unique : table.uniques)
                QVERIFY2(sql.contains("CONSTRAINT '" + unique.name + "' UNIQUE (" + unique.columns.join(", ") + ")"),
                         qPrintable(table.name + ": " + unique.name));
            // Origin 'u' counts only the indexes that UNIQUE constraints created, so the table
            // must have exactly as many unique constraints as the file lists.
            QCOMPARE(count(s("SELECT count(*) FROM pragma_index_list('" + table.name + "') WHERE origin = 'u';")),
                     static_cast<long long>(table.uniques.size()));
        }
    }

    // Each named index must belong to the table listed above it in the file and must cover the
    // file's columns in seqno order.
    void indexes() {
        int named = 0;
        for (const Table& table : m_expected) {
            for (const NamedColumns& index : table.indexes) {
                ++named;
                QCOMPARE(scalar(s("SELECT tbl_name FROM sqlite_master WHERE type = 'index' AND name = '" + index.name +
                                  "';")),
                         table.name);
                QCOMPARE(rows(s("SELECT name FROM pragma_index_info('" + index.name + "') ORDER BY seqno;")),
                         index.columns);
            }
        }
        // The count of 92 ties this list to the non-NULL index count in objectCounts.
        QCOMPARE(named, 92);
    }

    // Each row inserts first and then second inside one transaction that is rolled back
    // afterwards. "accepted" is whether second succeeds. Rows with the same round and number are
    // refused even when their field types differ. Codes differing only in case ('z' and 'Z') are
    // both taken.
    void uniqueConstraintsRefuseDuplicates_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("meter area: round and field number")
            << "INSERT INTO TBL_ROUND_METER_AREA (RMA_RND_id, RMA_FTY_id, RMA_number) VALUES (1, 3, 1);"
            << "INSERT INTO TBL_ROUND_METER_AREA (RMA_RND_id, RMA_FTY_id, RMA_number) VALUES (1, 4, 1);" << false;
        // The same field type and number under another round is accepted, so the constraint
        // includes the round.
        QTest::newRow("meter area: other round")
            << "INSERT INTO TBL_ROUND_METER_AREA (RMA_RND_id, RMA_FTY_id, RMA_number) VALUES (1, 3, 2);"
            << "INSERT INTO TBL_ROUND_METER_AREA (RMA_RND_id, RMA_FTY_id, RMA_number) VALUES (2, 3, 2);" << true;
        QTest::newRow("subscriber area")
            << "INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_RND_id, RSA_FTY_id, RSA_number) VALUES (1, 3, 1);"
            << "INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_RND_id, RSA_FTY_id, RSA_number) VALUES (1, 3, 1);" << false;
        QTest::newRow("field type code") << "INSERT INTO TBL_FIELD_TYPE (FTY_name, FTY_code) VALUES ('X', 'q');"
                                         << "INSERT INTO TBL_FIELD_TYPE (FTY_name, FTY_code) VALUES ('Y', 'q');"
                                         << false;
        QTest::newRow("field type code by case")
            << "INSERT INTO TBL_FIELD_TYPE (FTY_name, FTY_code) VALUES ('X', 'z');"
            << "INSERT INTO TBL_FIELD_TYPE (FTY_name, FTY_code) VALUES ('Y', 'Z');" << true;
        QTest::newRow("authorised user") << "INSERT INTO TBL_AUTHORISED_USERS (ARS_RND_id, ARS_USR_id) VALUES (1, 1);"
                                         << "INSERT INTO TBL_AUTHORISED_USERS (ARS_RND_id, ARS_USR_id) VALUES (1, 1);"
                                         << false;
        QTest::newRow("device: driver and MAC")
            << "INSERT INTO TBL_DEVICE (DEV_DRI_id, DEV_name, DEV_mac_address, DEV_type) VALUES (102, 'a', 'M1', 1);"
            << "INSERT INTO TBL_DEVICE (DEV_DRI_id, DEV_name, DEV_mac_address, DEV_type) VALUES (102, 'b', 'M1', 1);"
            << false;
        QTest::newRow("device: MAC under two drivers")
            << "INSERT INTO TBL_DEVICE (DEV_DRI_id, DEV_name, DEV_mac_address, DEV_type) VALUES (102, 'a', 'M2', 1);"
            << "INSERT INTO TBL_DEVICE (DEV_DRI_id, DEV_name, DEV_mac_address, DEV_type) VALUES (109, 'a', 'M2', 1);"
            << true;
        QTest::newRow("unmounted radio") << "INSERT INTO TBL_UNMOUT_RADIO (UMR_RDO_id, UMR_date) VALUES (95, 1);"
                                         << "INSERT INTO TBL_UNMOUT_RADIO (UMR_RDO_id, UMR_date) VALUES (95, 2);"
                                         << false;
        // Declared links are not enforced.
        QTest::newRow("collect point of no round")
            << "INSERT INTO TBL_COLLECT_POINT (CLP_RND_id, CLP_ADR_id, CLP_card_order, CLP_informations) "
               "VALUES (999, -1, 1, '');"
            << "INSERT INTO TBL_COLLECT_POINT (CLP_RND_id, CLP_ADR_id, CLP_card_order, CLP_informations) "
               "VALUES (999, -1, 1, '');"
            << true;
        // Two identical rows with the end date before the start date are both taken. That shows no
        // uniqueness and no check of the date order on this table.
        QTest::newRow("history read with dates reversed")
            << "INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_USR_id, RDH_end_date, RDH_start_date) "
               "VALUES (1, 1, 100, 200);"
            << "INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_USR_id, RDH_end_date, RDH_start_date) "
               "VALUES (1, 1, 100, 200);"
            << true;
        // "SELECT 1;" changes nothing, so this row tests only that a read whose columns leave out
        // RDS_date is refused.
        QTest::newRow("read without date")
            << "SELECT 1;"
            << "INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_USR_id, RDS_meter_index, "
               "RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency) VALUES (1, 1, 1, 1, 0, 0, 0, 0, 0);"
            << false;
    }
    // Rolling back after every row keeps the rows independent. A duplicate left from one row
    // cannot affect the next.
    void uniqueConstraintsRefuseDuplicates() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, accepted);
        QVERIFY(db().beginTransaction());
        QVERIFY(db().executeSimpleQuery(first.toUtf8().constData()));
        QCOMPARE(db().executeSimpleQuery(second.toUtf8().constData()), accepted);
        QVERIFY(db().rollbackTransaction());
    }

    // Only the columns without a default are inserted. The rest are read back, and the transaction
    // is rolled back so this database stays empty.
    void defaults() {
        QVERIFY(db().beginTransaction());
        QVERIFY(db().executeSimpleQuery(
            "INSERT INTO TBL_MTR_RDO_LINK (MRL_MTR_id, MRL_RDO_id, MRL_start_date) VALUES (1, 1, 0);"
            "INSERT INTO TBL_RADIO (RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number) VALUES (1, 's', 's');"
            "INSERT INTO TBL_BACKUP (BKP_table_name) VALUES ('TBL_METER');"
            "INSERT INTO TBL_ADDRESS (ADR_city) VALUES ('Lyon');"
            "INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_start_date, CML_min_consumption, "
            "CML_max_consumption) VALUES (1, 1, 0, 0, 0);"
            "INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_USR_id, RDH_end_date, RDH_start_date) VALUES (1, 1, 0, "
            "0);"));
        QCOMPARE(scalar("SELECT MRL_update || '|' || MRL_from_maker FROM TBL_MTR_RDO_LINK;"), QString("0|0"));
        QCOMPARE(scalar("SELECT RDO_read_try_count FROM TBL_RADIO;"), QString("0"));
        // A null type shows that this column has no default.
        QCOMPARE(scalar("SELECT typeof(RDO_last_read_try_date) FROM TBL_RADIO;"), QString("null"));
        // The backup date is filled at insert time as text of the form YYYY-MM-DD HH:MM:SS.
        QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(scalar("SELECT BKP_update_date FROM TBL_BACKUP;"))
                    .hasMatch());
        QCOMPARE(scalar("SELECT ADR_update FROM TBL_ADDRESS;"), QString("0"));
        QCOMPARE(scalar("SELECT CML_meter_change_authorisation FROM TBL_CLP_MTR_LINK;"), QString("1"));
        // Concatenation gives "0" and "0" for the two flags and "none" for the null consumption,
        // so the expected text is "00none".
        QCOMPARE(scalar("SELECT RDH_from_facturation || RDH_previous_read || "
                        "coalesce(RDH_consumption, 'none') FROM TBL_READS_HISTORY;"),
                 QString("00none"));
        QVERIFY(db().rollbackTransaction());
    }

    // Run again, the script starts over: every table is back and empty.
    void secondRun() {
        // Uses a separate "again" folder. The reference rows that insert_datas writes (101 in
        // TBL_TYPE_ALARM, per ReferenceDataTest) must all vanish when create_db runs a second
        // time.
        openEmpty("again");
        QVERIFY(run(io::query::create_db));
        QVERIFY(run(io::query::insert_datas));
        QVERIFY(run(io::query::create_db));
        QCOMPARE(count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'TBL_%';"), 49LL);
        QCOMPARE(count("SELECT count(*) FROM TBL_TYPE_ALARM;"), 0LL);
        // 98 again shows that the indexes were dropped with their tables and recreated, not
        // doubled.
        QCOMPARE(count("SELECT count(*) FROM sqlite_master WHERE type = 'index';"), 98LL);
    }
};

// The rows written at creation: reference data, version row and the demo round.
class ReferenceDataTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    // Runs the schema, then the reference list, then the demo list. Every later slot reads this
    // one database. dataListsRunOnce must come last because it leaves a failed rerun behind.
    void initTestCase() {
        DBManagerTestAccess::prepare(s(makeDatabaseFolder(m_dir, "db")));
        QVERIFY(db().openDatabase(0, true, false));
        QVERIFY(run(io::query::create_db));
        QVERIFY(run(io::query::insert_datas));
        QVERIFY(run(io::query::insert_datas_demo));
    }
    void cleanupTestCase() { DBManagerTestAccess::reset(); }

    void rowCounts_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<long long>("rows");
        // These tables must hold exactly these counts. The read, history, address and parameter
        // tables must stay empty after creation.
        const QList<QPair<QString, long long>> counts = {
            {"TBL_FLUID", 8},
            {"TBL_FIELD_TYPE", 10},
            {"TBL_READ_METHOD", 6},
            {"TBL_USERS", 2},
            {"TBL_READ_CONSUMPTION_STATE", 5},
            {"TBL_READS_ERROR", 3},
            {"TBL_TYPE_ALARM", 101},
            {"TBL_DRIVER", 7},
            {"TBL_MANUFACTURER", 15},
            {"TBL_SORBENNE_DB", 1},
            {"TBL_ALARM", 4},
            {"TBL_CLP_MTR_LINK", 11},
            {"TBL_CLP_TAG", 4},
            {"TBL_COLLECT_POINT", 11},
            {"TBL_METER", 11},
            {"TBL_METER_MODEL", 11},
            {"TBL_METER_TAG", 5},
            {"TBL_MTR_RDO_LINK", 11},
            {"TBL_RADIO", 11},
            {"TBL_RADIO_MODEL", 11},
            {"TBL_ROUNDS", 1},
            {"TBL_ROUND_METER_AREA", 5},
            {"TBL_ROUND_SUBSCRIBER_AREA", 5},
            {"TBL_SBC_CLP_LINK", 11},
            {"TBL_SUBSCRIBERS", 11},
            {"TBL_READS", 0},
            {"TBL_READS_HISTORY", 0},
            {"TBL_ADDRESS", 0},
            {"TBL_PARAMETERS", 0},
        };
        for (const auto& entry : counts)
            QTest::newRow(qPrintable(entry.first)) << entry.first << entry.second;
    }
    void rowCounts() {
        QFETCH(QString, table);
        QFETCH(long long, rows);
        QCOMPARE(count(s("SELECT count(*) FROM " + table + ";")), rows);
    }

    // Each row gives a query and the full list of rows it must return, with columns joined by '|'.
    void exactRows_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        // The version table holds a single row, with id 1 and version 10.
        QTest::newRow("version") << "SELECT SOR_DB_id, SOR_DB_version FROM TBL_SORBENNE_DB;" << QStringList{"1|10"};
        // Wrapping the code in brackets makes a code of one space visible as "[ ]".
        QTest::newRow("fluid of one blank") << "SELECT '[' || FLD_code || ']', FLD_name, FLD_unit FROM TBL_FLUID "
                                               "WHERE FLD_id IN (1, 8) ORDER BY FLD_id;"
                                            << QStringList{"[ ]|water|m3", "[O]|other|"};
        QTest::newRow("field types by case") << "SELECT FTY_id, FTY_name FROM TBL_FIELD_TYPE WHERE FTY_code IN "
                                                "('n', 'N', 'd', 'D') ORDER BY FTY_id;"
                                             << QStringList{"2|INT", "5|FLOAT", "6|DATETIME", "7|DATE"};
        QTest::newRow("users") << "SELECT * FROM TBL_USERS ORDER BY USR_id;"
                               << QStringList{"1|SORBENNE_DEFAULT|SORBENNE_DEFAULT|#SORBENNE|#S|",
                                              "2|OMBRELLE|OMBRELLE|#OMBRELLE|##|"};
        // typeof shows "0x07" is stored as text and not converted to a number.
        QTest::newRow("read error ids stay texts")
            << "SELECT RDE_errorid, typeof(RDE_errorid), RDE_errortag FROM TBL_READS_ERROR WHERE RDE_id = 2;"
            << QStringList{"0x07|text|indexchange_consumption_upperthan_maxConsumption"};
        QTest::newRow("alarm kinds") << "SELECT * FROM TBL_TYPE_ALARM WHERE TLR_id IN (1, 15, 45, 56, 87, 105) "
                                        "ORDER BY TLR_id;"
                                     << QStringList{
                                            "1|pocFraud|past or current fraud||-1|-1|1",
                                            "15|ReversedMeter|Reversed Meter||-1|-1|0",
                                            "45|ITRONCableCutAlarm|Cable Cut Alarm||2|102|0",
                                            "56|HOMERIDERLowTemperatureFreeze|Low Temperature (Freeze)||7|114|1",
                                            "87|AXIOMAWaterFreeze|Water freeze||-1|115|0",
                                            "105|DIEHLBatteryHist|Battery history alarm||10|109|1"};
        QTest::newRow("no alarm kinds 16 to 19")
            << "SELECT count(*) FROM TBL_TYPE_ALARM WHERE TLR_id BETWEEN 16 AND 19;" << QStringList{"0"};
        // The groups add up to 15 + 26 + 18 + 34 + 8 = 101 rows, which is the count in rowCounts.
        // The id ranges show each driver's kinds are numbered in one block.
        QTest::newRow("alarm kinds per driver")
            << "SELECT TLR_dri_id, count(*), min(TLR_id), max(TLR_id) FROM TBL_TYPE_ALARM GROUP BY TLR_dri_id "
               "ORDER BY TLR_dri_id;"
            << QStringList{"-1|15|1|15", "102|26|20|45", "109|18|88|105", "114|34|46|79", "115|8|80|87"};
        QTest::newRow("drivers") << "SELECT group_concat(DRI_id || ':' || DRI_code || ':' || DRI_end_date || ':' || "
                                    "DRI_parameters, ',') FROM (SELECT * FROM TBL_DRIVER ORDER BY DRI_id);"
                                 << QStringList{"102:ITRON::,104:WAVENIS::,109:DIEHL::,112:SENSUSRF::,113:ZENNER::,"
                                                "114:HOMERIDER::,115:WMBUS::"};
        QTest::newRow("makers") << "SELECT * FROM TBL_MANUFACTURER WHERE MNF_id IN (1, 12, 15) ORDER BY MNF_id;"
                                << QStringList{"1|DME|Diehl|Diehl Metering", "12|IMT|Integra|Integra Metering",
                                               "15|DHW|Diehl|Diehl Metering"};
        QTest::newRow("demo round") << "SELECT * FROM TBL_ROUNDS;"
                                    << QStringList{"10|0|DEMO#0|TOURNEE DEMO|1542797073|0|5||-1|0"};
        // The information text is 150 characters long, and substr from 31 for 30 reads its second
        // 30-character field.
        QTest::newRow("collect points")
            << "SELECT CLP_id, CLP_card_order, CLP_update_date, length(CLP_informations), "
               "substr(CLP_informations, 31, 30) FROM TBL_COLLECT_POINT WHERE CLP_id IN (1599, 1609) ORDER BY CLP_id;"
            << QStringList{"1599|1|1542796774|150|5 LIGNES                      ",
                           "1609|11|0|150|5 LIGNES                      "};
        // Joining the one meter with every meter area cuts one slice of MTR_informations per area,
        // at that area's RMA_position and RMA_size, in RMA_number order. The five areas give the
        // five bracketed slices.
        QTest::newRow("meter informations fields")
            << "SELECT group_concat('[' || substr(MTR_informations, RMA_position, RMA_size) || ']', '') FROM "
               "(SELECT * FROM TBL_ROUND_METER_AREA ORDER BY RMA_number), TBL_METER WHERE MTR_id = 1600;"
            << QStringList{"[INFORMATIONS COMPTEURS        ][4 LIGNES - 30 CARACTERES      ]"
                           "[FRACTIONNABLE                 ][[ CHAMPS #1 ]  ][[ CHAMPS #2 ]  ]"};
        QTest::newRow("meters") << "SELECT MTR_id, MTR_serial_number, MTR_note, MTR_update_date FROM TBL_METER "
                                   "WHERE MTR_id IN (1599, 1600, 1601) ORDER BY MTR_id;"
                                << QStringList{"1599|A01AA000001||1542797073",
                                               "1600|B02BB000002|MESSAGE EN SAISIE "
                                               "LIBRE|1542797007",
                                               "1601|C03CC000003||0"};
        QTest::newRow("radio fitting with settings")
            << "SELECT MRL_id, MRL_MTR_id, MRL_start_date, MRL_from_maker, MRL_sendingStep, MRL_leakValue, "
               "MRL_leakPeriod, MRL_logInterval, MRL_firmwareVersion FROM TBL_MTR_RDO_LINK WHERE MRL_id IN "
               "(98, 102, 105) ORDER BY MRL_id;"
            << QStringList{"98|1602|1508709600|0|1|0|0|0|0", "102|1606|1515970800|1|-1|12|2|3841|0",
                           "105|1609|1533506400|0|-1|0|0|0|515"};
        QTest::newRow("radio models") << "SELECT * FROM TBL_RADIO_MODEL WHERE RMD_id IN (95, 103) ORDER BY RMD_id;"
                                      << QStringList{"95|-1|10204||||99999999", "103|10|11800||||999999"};
        QTest::newRow("meter models") << "SELECT * FROM TBL_METER_MODEL WHERE MMD_id IN (1603, 1607) ORDER BY MMD_id;"
                                      << QStringList{"1603|-1|2|NaN|0|7|5|5|NULL", "1607|-1|2|NaN|0|6|8|5|NULL"};
        QTest::newRow("tags") << "SELECT CPG_code || ' ' || CPG_text FROM TBL_CLP_TAG WHERE CPG_id = 4 UNION ALL "
                                 "SELECT MTG_code || ' ' || MTG_text FROM TBL_METER_TAG WHERE MTG_id = 5;"
                              << QStringList{"05 RESIDENCE SECONDAIRE", "05 Compteur illisible"};
        QTest::newRow("alarms") << "SELECT * FROM TBL_ALARM ORDER BY LRM_id;"
                                << QStringList{"61|1|-1|7658|0|0|0|0|0", "62|2|-1|7658|0|0|0|0|0",
                                               "63|1|-1|7659|0|0|0|0|0", "64|2|-1|7659|0|0|0|0|0"};
        // sqlite_sequence holds the highest AUTOINCREMENT key used so far, so new collect points
        // start after 1609.
        QTest::newRow("counters") << "SELECT name, seq FROM sqlite_sequence WHERE name IN ('TBL_COLLECT_POINT', "
                                     "'TBL_RADIO', 'TBL_ROUNDS', 'TBL_ALARM', 'TBL_SORBENNE_DB') ORDER BY name;"
                                  << QStringList{"TBL_ALARM|64", "TBL_COLLECT_POINT|1609", "TBL_RADIO|105",
                                                 "TBL_ROUNDS|10", "TBL_SORBENNE_DB|1"};
    }
    void exactRows() {
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        QCOMPARE(rows(s(sql)), expected);
    }

    // Modules 97, 98, 99 and 102 carry fixed placeholder keys; the others none or zeros.
    void demoRadioKeys() {
        // Every key must be empty or upper-case hex. Each radio is summarised as "id:length", with
        // a 'z' added when the key is all zeros. "100:16z", for example, is a 16-digit key of
        // zeros.
        const QStringList keys = rows("SELECT RDO_id || '|' || RDO_decryptKey FROM TBL_RADIO ORDER BY RDO_id;");
        QCOMPARE(keys.size(), 11);
        const QRegularExpression hex("^[0-9A-F]+$");
        QStringList lengths;
        for (const QString& row : keys) {
            const QString key = row.section('|', 1);
            QVERIFY(key.isEmpty() || hex.match(key).hasMatch());
            // The 'z' needs a non-empty key whose every character is '0'.
            const bool zeros = !key.isEmpty() && key.count('0') == key.size();
            lengths << row.section('|', 0, 0) + ':' + QString::number(key.size()) + (zeros ? "z" : "");
        }
        QCOMPARE(lengths, (QStringList{"95:0", "96:0", "97:32", "98:16", "99:32", "100:16z", "101:32z", "102:32",
                                       "103:32z", "104:32z", "105:0"}));
        // The three 32-digit keys that are not zeros are all different from one another.
        QCOMPARE(rows("SELECT count(DISTINCT RDO_decryptKey) FROM TBL_RADIO WHERE RDO_id IN (97, 99, 102);"),
                 QStringList{"3"});
        // All 11 radios have matching serial numbers, no read tries and no date of a last try.
        QCOMPARE(rows("SELECT count(*) FROM TBL_RADIO WHERE RDO_serial_number = RDO_internal_serial_number AND "
                      "RDO_read_try_count = 0 AND RDO_last_read_try_date IS NULL;"),
                 QStringList{"11"});
    }

    // A new database breaks its declared links by design: only the -1 and 0 links
    // of the reference and demo rows and the alarms' history reads 7658 and 7659.
    void foreignKeyViolationsByDesign() {
        QStringList violations;
        // foreign_key_check gives the table, rowid, parent and key id. Only the table, the rowid
        // and the key id are kept, to find the offending value below.
        QVERIFY(db().executeQuery("PRAGMA foreign_key_check;", true, [&violations](sqlite3_stmt* statement) {
            violations << columnText(statement, 0) + '|' + columnText(statement, 1) + '|' + columnText(statement, 3);
        }));
        QCOMPARE(violations.size(), 216);
        QStringList unexpected;
        for (const QString& violation : violations) {
            const QStringList f = violation.split('|');
            // Looks up the key's local column by its id and reads that row's value. With LIMIT 1,
            // a key over several columns is judged by its first column.
            const QString column = scalar(
                s("SELECT \"from\" FROM pragma_foreign_key_list('" + f[0] + "') WHERE id = " + f[2] + " LIMIT 1;"));
            const QString value = scalar(s("SELECT " + column + " FROM " + f[0] + " WHERE rowid = " + f[1] + ";"));
            // A value counts as by design when it is -1 or 0, or when an alarm's value is 7658 or
            // 7659. Any other value is listed with its table, rowid, key id, column and value.
            const bool byDesign =
                value == "-1" || value == "0" || (f[0] == "TBL_ALARM" && (value == "7658" || value == "7659"));
            if (!byDesign)
                unexpected << violation + " " + column + "=" + value;
        }
        QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join('\n')));
    }

    // Every key is fixed: a second run stops at its first row.
    void dataListsRunOnce() {
        // Captures the manager's log for this slot so the failure message can be checked.
        LogCapture log;
        // Both reruns fail on their first insert. Counts of 8, 1 and 4 equal those in rowCounts,
        // so nothing was added before the failure.
        QVERIFY(!run(io::query::insert_datas));
        QVERIFY(!run(io::query::insert_datas_demo));
        QCOMPARE(count("SELECT count(*) FROM TBL_FLUID;"), 8LL);
        QCOMPARE(count("SELECT count(*) FROM TBL_SORBENNE_DB;"), 1LL);
        QCOMPARE(count("SELECT count(*) FROM TBL_ALARM;"), 4LL);
        QVERIFY(log.lines("Critical").contains("SQL Error: UNIQUE constraint failed: TBL_FLUID.FLD_id"));
        // The demo list's first group was left open by its failure.
        db().rollbackTransaction();
    }
};

// A new database taken through the steps that every new database takes (11, 12
// and 13): what the tables and rows written at creation become.
class NewDatabaseStepsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A step that update_database_step does not know gives a null script and false. After the
    // script runs, the connection is closed and opened again before the step counts as taken.
    bool takeStep(int step) {
        const std::vector<std::string>* script = io::query::update_database_step(step);
        if (!script || !run(*script))
            return false;
        // Steps may switch settings of their own on; a new connection starts from the usual ones.
        return db().closeDatabase() && db().openDatabase(0, true, false);
    }
    // True only when the table has exactly one column of that name.
    bool hasColumn(const QString& table, const QString& column) {
        return count(s("SELECT count(*) FROM pragma_table_info('" + table + "') WHERE name = '" + column + "';")) == 1;
    }

private slots:
    // Same setup as ReferenceDataTest, in its own folder, so the steps start from a fresh database
    // at version 10.
    void initTestCase() {
        DBManagerTestAccess::prepare(s(makeDatabaseFolder(m_dir, "db")));
        QVERIFY(db().openDatabase(0, true, false));
        QVERIFY(run(io::query::create_db));
        QVERIFY(run(io::query::insert_datas));
        QVERIFY(run(io::query::insert_datas_demo));
    }
    void cleanupTestCase() { DBManagerTestAccess::reset(); }

    // Records the version-10 starting point that steps 11 to 13 are measured against: 101 alarm
    // kinds, 7 drivers, no key table and no extended-value columns.
    void version10() {
        QCOMPARE(count("SELECT count(*) FROM TBL_TYPE_ALARM;"), 101LL);
        QCOMPARE(count("SELECT count(*) FROM TBL_DRIVER;"), 7LL);
        QCOMPARE(count("SELECT count(*) FROM sqlite_master WHERE name = 'TBL_RADIO_KEY';"), 0LL);
        QVERIFY(!hasColumn("TBL_RADIO", "RDO_decryptKey2"));
        QVERIFY(!hasColumn("TBL_READS", "RDS_extend_value"));
        QVERIFY(!hasColumn("TBL_READS_HISTORY", "RDH_extend_value"));
        // A read taken before the step that adds its extended value.
        QVERIFY(db().executeSimpleQuery(
            "INSERT INTO TBL_READS (RDS_id, RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, RDS_date, "
            "RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency) "
            "VALUES (1, 1599, 1, 1, 95, 1, 1542797073, 120, 120, 3, 3, 0);"));
    }

    // Step 11 adds two alarm kinds (101 to 103) and appends the extended-value columns as the last
    // column of both read tables. The read taken before the step keeps its meter index of 120 and
    // gets a null extended value. It is then deleted so that later counts see only the rows
    // written at creation.
    void step11() {
        QVERIFY(takeStep(11));
        QCOMPARE(count("SELECT count(*) FROM TBL_TYPE_ALARM;"), 103LL);
        QCOMPARE(count("SELECT count(*) FROM TBL_DRIVER;"), 7LL);
        QCOMPARE(rows("SELECT name FROM pragma_table_info('TBL_READS') ORDER BY cid DESC LIMIT 1;"),
                 QStringList{"RDS_extend_value"});
        QCOMPARE(rows("SELECT name FROM pragma_table_info('TBL_READS_HISTORY') ORDER BY cid DESC LIMIT 1;"),
                 QStringList{"RDH_extend_value"});
        QCOMPARE(rows("SELECT RDS_meter_index, typeof(RDS_extend_value) FROM TBL_READS;"), QStringList{"120|null"});
        QVERIFY(db().executeSimpleQuery("DELETE FROM TBL_READS;"));
    }

    // Step 12 adds seven alarm kinds (103 to 110) and one driver. It appends five radio columns
    // from cid 14 and creates the key table with every column NOT NULL and no index. Radio 98
    // keeps its 16-digit key, and its new second key is null.
    void step12() {
        QVERIFY(takeStep(12));
        QCOMPARE(count("SELECT count(*) FROM TBL_TYPE_ALARM;"), 110LL);
        QCOMPARE(count("SELECT count(*) FROM TBL_DRIVER;"), 8LL);
        QCOMPARE(rows("SELECT name FROM pragma_table_info('TBL_RADIO') WHERE cid >= 14 ORDER BY cid;"),
                 (QStringList{"RDO_decryptKey2", "RDO_decryptKey3", "RDO_manufacturer_id", "RDO_mbus_version",
                              "RDO_device_type"}));
        QCOMPARE(rows("SELECT name FROM pragma_table_info('TBL_RADIO_KEY') ORDER BY cid;"),
                 (QStringList{"RDK_id", "RDK_serialNumber", "RDK_hardwareVersion", "RDK_firmwareVersion",
                              "RDK_wmBusAddress_MeterId", "RDK_wmBusAddress_ManufacturerId", "RDK_wmBusAddress_Version",
                              "RDK_wmBusAddress_DeviceType", "RDK_wmBusKey_Mode5", "RDK_wmBusKey_Mode7",
                              "RDK_wmBusKeyExchangeKey"}));
        QCOMPARE(count("SELECT count(*) FROM pragma_table_info('TBL_RADIO_KEY') WHERE \"notnull\" = 0;"), 0LL);
        QCOMPARE(count("SELECT count(*) FROM pragma_index_list('TBL_RADIO_KEY');"), 0LL);
        QCOMPARE(rows("SELECT RDO_decryptKey || '|' || typeof(RDO_decryptKey2) FROM TBL_RADIO WHERE RDO_id = 98;"),
                 QStringList{"0123456789ABCDEF|null"});
    }

    // Step 13 adds a ninth driver. It leaves the version table with one row, id 4 and version 13.
    // The table count is 50, now including TBL_RADIO_KEY.
    void step13() {
        QVERIFY(takeStep(13));
        QCOMPARE(count("SELECT count(*) FROM TBL_DRIVER;"), 9LL);
        QCOMPARE(rows("SELECT SOR_DB_id, SOR_DB_version FROM TBL_SORBENNE_DB;"), QStringList{"4|13"});
        QCOMPARE(count("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE 'TBL_%';"), 50LL);
    }

    // What a version-13 database breaks by design, and where new rows will start.
    void atVersion13() {
        // There are 220 violations, against 216 at version 10, so the steps add four. The
        // sequences show that new meters and meter links also start after 1609.
        QCOMPARE(count("SELECT count(*) FROM pragma_foreign_key_check;"), 220LL);
        QCOMPARE(rows("SELECT name, seq FROM sqlite_sequence WHERE name IN ('TBL_COLLECT_POINT', 'TBL_METER', "
                      "'TBL_CLP_MTR_LINK', 'TBL_RADIO', 'TBL_ROUNDS', 'TBL_ALARM') ORDER BY name;"),
                 (QStringList{"TBL_ALARM|64", "TBL_CLP_MTR_LINK|1609", "TBL_COLLECT_POINT|1609", "TBL_METER|1609",
                              "TBL_RADIO|105", "TBL_ROUNDS|10"}));
        // All 11 demo collect points still belong to round 10.
        QCOMPARE(count("SELECT count(*) FROM TBL_COLLECT_POINT WHERE CLP_RND_id = 10;"), 11LL);
    }
};

// Each class is registered on its own. Because they share the manager singleton, each one relies
// on its own initTestCase to open a database and its own cleanupTestCase to reset it.
TS_TEST(SchemaTest)
TS_TEST(ReferenceDataTest)
TS_TEST(NewDatabaseStepsTest)

#include "tst_schema.moc"
