// Every column of the handheld database has one destination in an unload: a field of
// a line, a Warn line naming it, or a reason the reader's work never holds a value
// there. The table is held to the schema of a database the engine creates, so a
// column added to it cannot drop the reader's values unseen, and to the units that
// name values and compare them.

#include "ColumnDestinations.h"
#include "CoreEngine.h"
#include "EngineSql.h"
#include "EngineTestKit.h"
#include "FieldNames.h"
#include "FieldWork.h"
#include "GeneratedRound.h"
#include "ReloadComparison.h"
#include "UncarriedValues.h"

#include "dbmanager.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

#include <map>
#include <set>
#include <string>

namespace {

namespace destinations = engine::column_destinations;
namespace sql = engine_sql;

// Table and column, as "TBL_METER.MTR_note".
using Columns = std::set<std::string>;

std::string utf8(const std::wstring& text) {
    return QString::fromStdWString(text).toStdString();
}

bool run(const std::string& statement) {
    return DBManager::getInstance().executeSimpleQuery(statement.c_str());
}

// A reader's day on the mixed round that leaves a value in every column a reload
// compares: what the office's lines do not give, the handheld application adds.
bool recordEveryValue() {
    using namespace field_work;
    const long long when = 1734000000;
    const std::string place = placeOf("G2000005");
    return setPlaceTag(run, "G2000005", "02", when) && setMeterTag(run, "G2000005", "03", when) &&
           setMeterNote(run, "G2000005", "Chien", when) &&
           run("UPDATE TBL_METER SET MTR_anomaly = 'Fuite', MTR_revised_serial_number = 'C5', MTR_revised_wheels = 6 "
               "WHERE MTR_id = " +
               meterOf("G2000005") + ";") &&
           run("UPDATE TBL_COLLECT_POINT SET CLP_name = 'Chez Paul', CLP_note = 'Sonner' WHERE CLP_id = " + place +
               ";") &&
           run("INSERT INTO TBL_ADDRESS (ADR_field1, ADR_field2, ADR_zipcode, ADR_city) VALUES ('3 rue Haute', "
               "'Bat B', 44000, 'Nantes');") &&
           run("UPDATE TBL_COLLECT_POINT SET CLP_ADR_id = (SELECT MAX(ADR_id) FROM TBL_ADDRESS) WHERE CLP_id = " +
               place + ";") &&
           run("UPDATE TBL_SUBSCRIBERS SET SBC_lastname = 'Durand', SBC_firstname = 'Lea', SBC_ADR_id = (SELECT "
               "MAX(ADR_id) FROM TBL_ADDRESS) WHERE SBC_id = (SELECT SCL_SBC_id FROM TBL_SBC_CLP_LINK WHERE "
               "SCL_CLP_id = " +
               place + ");") &&
           run("UPDATE TBL_SBC_CLP_LINK SET SCL_start_date = 1700000000, SCL_end_date = 1800000000 WHERE SCL_CLP_id "
               "= " +
               place + ";") &&
           run("UPDATE TBL_CLP_MTR_LINK SET CML_MTR_revised_id = " + meterOf("G2000002") +
               " WHERE CML_id = " + linkOf("G2000005") + ";") &&
           position(run, "G2000005", true, "47.2", "-1.5", 3, when) &&
           position(run, "G2000005", false, "47.3", "-1.6", 4, when) &&
           run("UPDATE TBL_GPS_POSITION SET GPS_altitude = 12, GPS_type_score = 'Q', GPS_score = '7';") &&
           takeReading(run, "G2000005", when, 4321, 2, 5) && raiseAlarm(run, "G2000005", 4, when) &&
           run("UPDATE TBL_ALARM SET LRM_threshold = 50, LRM_end_date = 1734100000, LRM_value = 3 WHERE LRM_id = "
               "(SELECT MAX(LRM_id) FROM TBL_ALARM);") &&
           run("UPDATE TBL_READS SET RDS_average = 4, RDS_tendency = 2, RDS_extend_value = 9 WHERE RDS_id = (SELECT "
               "MAX(RDS_id) FROM TBL_READS);") &&
           run("INSERT INTO TBL_RDS_RDE_LINK (REL_RDS_id, REL_RDE_id, REL_check) VALUES ((SELECT MAX(RDS_id) FROM "
               "TBL_READS), 2, 1);") &&
           answer(run, "G2000005", "2", 1, 'B', "", when) && answer(run, "G2000005", "2", 4, 0, "Au fond", when) &&
           radioRead(run, "G2000003", when, 1500, 150000, {4}) &&
           run("UPDATE TBL_MTR_RDO_LINK SET MRL_from_maker = 1, MRL_backflow_limit = 1, MRL_leakage_limit = 1, "
               "MRL_overflow_limit = 1, MRL_underflow_limit = 1, MRL_peak_limit = 1, MRL_leakage_day_per_month = 1, "
               "MRL_leakage_month_per_year = 1, MRL_meter_block_delay = 1, MRL_sendingStep = 1, "
               "MRL_anniversaryMonth = 1, MRL_leakValue = 1, MRL_leakPeriod = 1, MRL_logInterval = 1, MRL_leakLimit "
               "= 1, MRL_firmwareVersion = 1 WHERE MRL_id = " +
               fittingOf("G2000003") + ";") &&
           run("UPDATE TBL_RADIO SET RDO_wakup_time = '06:30', RDO_sleep_time = '22:00', RDO_activity_days = 'LMM', "
               "RDO_read_count = 1, RDO_configuration_count = 1, RDO_rdh_frequency = 1, RDO_decryptKey2 = 'K2', "
               "RDO_decryptKey3 = 'K3', RDO_manufacturer_id = 'M', RDO_mbus_version = 'V', RDO_device_type = 'D', "
               "RDO_read_try_count = 3, RDO_last_read_try_date = 1734000000 WHERE RDO_id = (SELECT MRL_RDO_id FROM "
               "TBL_MTR_RDO_LINK WHERE MRL_id = " +
               fittingOf("G2000003") + ");");
}

// What an unload of round MIX001 gives: its file and its Warn lines.
QByteArray unloadOf(engine::CoreEngine& engine, const QString& dir) {
    const QString file = dir + "/unloaded.rtr";
    QFile::remove(file);
    QByteArray warns;
    {
        const engine_test_kit::CapturedLog log(dir + "/unload.log");
        engine.downloadRoundToQuarnFile(file.toStdString(), StrConv::ENCODING_UTF16LE, L"MIX001");
        for (const QByteArray& line : log.contents().split('\n'))
            if (line.contains("Round MIX001: "))
                warns += line.mid(line.indexOf("Round MIX001: ")) + "\n";
    }
    QFile out(file);
    return out.open(QIODevice::ReadOnly) ? out.readAll() + warns : QByteArray();
}

} // namespace

class ColumnDestinationsTest : public QObject {
    Q_OBJECT

private:
    // The columns of every table of a database the engine creates, as PRAGMA
    // table_info gives them.
    Columns schemaColumns() {
        QTemporaryDir dir;
        Columns columns;
        if (!dir.isValid() || !DBManager::getInstance().initialize(dir.path().toStdString(), 0, true) ||
            !DBManager::getInstance().closeDatabase())
            return columns;
        engine::CoreEngine engine(dir.path().toStdString(), false);
        engine.loadCore([&] {
            std::vector<std::wstring> tables;
            sql::Statement("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER "
                           "BY name;")
                .rows([&](sqlite3_stmt* row) { tables.push_back(sql::columnText(row, 0)); });
            for (const std::wstring& table : tables)
                sql::Statement("SELECT name FROM pragma_table_info(?1);").text(1, table).rows([&](sqlite3_stmt* row) {
                    columns.insert(utf8(table) + "." + utf8(sql::columnText(row, 0)));
                });
        });
        return columns;
    }

private slots:
    void everyColumnOfTheDatabaseHasOneDestination() {
        const Columns schema = schemaColumns();
        QVERIFY2(schema.size() > 300, "the database's columns could not be read");
        Columns table;
        QStringList failures;
        for (const destinations::Destination& d : destinations::all())
            if (!table.insert(std::string(d.table) + "." + d.column).second)
                failures << QString("%1.%2 has more than one destination").arg(d.table, d.column);
        for (const std::string& column : schema)
            if (!table.count(column))
                failures << QString::fromStdString(column + " has no destination: its values would be dropped unseen");
        for (const std::string& column : table)
            if (!schema.count(column))
                failures << QString::fromStdString(column + " has a destination but no such column exists");
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }

    // A field is one its line names; a Warn says the name it gives; every other way
    // says why.
    void eachDestinationSaysWhereOrWhy() {
        QStringList failures;
        for (const destinations::Destination& d : destinations::all()) {
            const QString row = QString("%1.%2 (%3)").arg(d.table, d.column, destinations::wayName(d.way));
            switch (d.way) {
            case destinations::Way::Field:
                if (d.line != L'P' && !engine::fieldName(d.line, d.field))
                    failures << row + QString(": no field of line '%1' starts at column %2")
                                          .arg(QChar(static_cast<ushort>(d.line)))
                                          .arg(d.field);
                break;
            case destinations::Way::Warn:
                if (!d.name || !*d.name || !d.note || !*d.note)
                    failures << row + ": no name, or no word of when it is named";
                break;
            default:
                if (!d.note || !*d.note)
                    failures << row + ": no reason";
            }
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }

    // What the unload names is what the table says it names, and every column the
    // table names in a Warn has a unit that names it.
    void theUnloadNamesWhatTheTableNamesInAWarn() {
        std::set<std::string> named;
        for (const std::string& column : engine::UncarriedValues::namedColumns())
            named.insert(column);
        // A module taken off is named by its radio lines.
        named.insert("MRL_end_date");
        QStringList failures;
        for (const std::string& column : named) {
            const destinations::Destination* d = destinations::of(column);
            if (!d)
                failures << QString::fromStdString(column + " is named but has no destination");
            else if (d->way != destinations::Way::Warn && !(d->way == destinations::Way::Field && d->name))
                failures << QString::fromStdString(column + " is named, but its destination is neither a Warn nor a "
                                                            "field with a name for where no line takes it");
        }
        for (const destinations::Destination& d : destinations::all())
            if (d.way == destinations::Way::Warn && !named.count(d.column))
                failures << QString("%1.%2 is to be named in a Warn, but no unit names it").arg(d.table, d.column);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }

    // Every value a reload compares as the reader's comes back from an unload, in its
    // field or named in a Warn: a day holding a value in each such column is changed in
    // that column alone, and the unload must change with it. Else a reload refused on
    // that value, unloaded, removed and loaded again as the refusal says, would lose it.
    void everyValueTheReloadComparesIsWrittenOrNamed() {
        QTemporaryDir fixture;
        QVERIFY(fixture.isValid());
        const std::string source = fixture.filePath("mixed.rtr").toStdString();
        QVERIFY(generated_round::writeMixed(source, StrConv::ENCODING_ANSI, 25));
        QVERIFY(DBManager::getInstance().initialize(fixture.path().toStdString(), 0, true));
        QVERIFY(DBManager::getInstance().closeDatabase());
        QByteArray before;
        std::map<std::string, std::string> types;
        {
            engine::CoreEngine engine(fixture.path().toStdString(), false);
            engine.loadCore([&] {
                engine.loadRounds(source, StrConv::ENCODING_ANSI, L"ALL_ROUNDS");
                QVERIFY(recordEveryValue());
                before = unloadOf(engine, fixture.path());
                sql::Statement("SELECT m.name, p.name, p.type FROM sqlite_master AS m JOIN pragma_table_info(m.name) "
                               "AS p WHERE m.type = 'table';")
                    .rows([&](sqlite3_stmt* row) {
                        types[utf8(sql::columnText(row, 1))] = utf8(sql::columnText(row, 2));
                    });
            });
        }
        QVERIFY(!before.isEmpty());
        const QByteArray database = [&] {
            QFile file(fixture.filePath("sorbenne.db"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QStringList failures;
        std::set<std::string> seen;
        int changed = 0;
        for (const std::string& column : engine::ReloadComparison::comparedColumns()) {
            const destinations::Destination* d = destinations::of(column);
            if (!d || !seen.insert(column).second)
                continue;
            // A key, a link or a mark decides where a value goes and is none itself.
            if (d->way != destinations::Way::Field && d->way != destinations::Way::Warn)
                continue;
            ++changed;
            const std::string& type = types[column];
            const bool text = type == "Text" || type == "TEXT";
            const bool date = type == "DateTime" || type == "Date" || type == "DATE";
            // Another value: a text made longer, a number or date moved (a date by more
            // than a year, so that a year field changes too).
            const std::string change = std::string("UPDATE ") + d->table + " SET " + column + " = " +
                                       (text   ? "IFNULL(" + column + ", '') || 'Zq'"
                                        : date ? "IFNULL(" + column + ", 0) + 34560007"
                                               : "IFNULL(" + column + ", 0) + 259207") +
                                       ";";
            QTemporaryDir copy;
            QFile db(copy.filePath("sorbenne.db"));
            QVERIFY(copy.isValid() && db.open(QIODevice::WriteOnly) && db.write(database) == database.size());
            db.close();
            QByteArray after;
            QString failure;
            engine::CoreEngine engine(copy.path().toStdString(), false);
            engine.loadCore([&] {
                if (!run(change)) {
                    failure = "cannot be changed";
                    return;
                }
                try {
                    after = unloadOf(engine, copy.path());
                } catch (const std::exception& e) {
                    failure = QString("stops the unload: ") + e.what();
                }
            });
            if (failure.isEmpty() && after == before)
                failure = "changed, leaves the unload as it was: neither written nor named";
            if (!failure.isEmpty())
                failures << QString("%1.%2 (%3, compared by a reload) %4")
                                .arg(d->table, d->column, destinations::wayName(d->way), failure);
        }
        qInfo("%d compared columns changed one at a time", changed);
        for (const QString& failure : failures)
            qWarning("%s", qPrintable(failure));
        QVERIFY2(failures.isEmpty(), qPrintable(QString("%1 failure(s), each above").arg(failures.size())));
    }

    // A reload refuses to take what the reader wrote: it compares columns the reader
    // can write, never one only a load writes.
    void theReloadComparesOnlyWhatTheReaderCanWrite() {
        QStringList failures;
        for (const std::string& column : engine::ReloadComparison::comparedColumns()) {
            const destinations::Destination* d = destinations::of(column);
            if (!d)
                failures << QString::fromStdString(column + " is compared but has no destination");
            else if (d->way == destinations::Way::LoadOnly || d->way == destinations::Way::Handheld)
                failures << QString::fromStdString(column + " is compared, but the table says the reader never "
                                                            "writes it: ") +
                                d->note;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }

    // And the converse: every column an unload gives back, in a field or a Warn, is
    // one a reload compares, or one it says why it leaves alone; else a reader's
    // change to it would be replaced by the office's file without a word.
    void theReloadComparesEverythingTheReaderWrites() {
        std::set<std::string> compared;
        for (const std::string& column : engine::ReloadComparison::comparedColumns())
            compared.insert(column);
        std::map<std::string, std::string> left;
        QStringList failures;
        for (const engine::ReloadComparison::LeftAlone& l : engine::ReloadComparison::leftAlone()) {
            const destinations::Destination* d = destinations::of(l.column);
            if (!left.emplace(l.column, l.why ? l.why : "").second)
                failures << QString("%1 is left alone twice").arg(l.column);
            if (!l.why || !*l.why)
                failures << QString("%1 is left alone without a reason").arg(l.column);
            if (!d || (d->way != destinations::Way::Field && d->way != destinations::Way::Warn))
                failures << QString("%1 is left alone, but no unload gives it back").arg(l.column);
            if (compared.count(l.column))
                failures << QString("%1 is left alone, and compared too").arg(l.column);
        }
        for (const destinations::Destination& d : destinations::all())
            if ((d.way == destinations::Way::Field || d.way == destinations::Way::Warn) && !compared.count(d.column) &&
                !left.count(d.column))
                failures << QString("%1.%2 (%3) goes out in an unload, but a reload neither compares it nor says why "
                                    "it leaves it alone")
                                .arg(d.table, d.column, destinations::wayName(d.way));
        // One line each: a failure's own message is cut short.
        for (const QString& failure : failures)
            qWarning("%s", qPrintable(failure));
        QVERIFY2(failures.isEmpty(), qPrintable(QString("%1 failure(s), each above").arg(failures.size())));
    }
};

TS_TEST(ColumnDestinationsTest)
#include "tst_column_destinations.moc"
