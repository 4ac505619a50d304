// Every column of the handheld database has one destination in an unload: a field of
// a line, a Warn line naming it, or a reason the reader's work never holds a value
// there. The table is held to the schema of a database the engine creates, so a
// column added to it cannot drop the reader's values unseen, and to the units that
// name values and compare them.

#include "ColumnDestinations.h"
#include "CoreEngine.h"
#include "EngineSql.h"
#include "FieldNames.h"
#include "ReloadComparison.h"
#include "UncarriedValues.h"

#include "dbmanager.h"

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
            else if (d->way != destinations::Way::Warn && column != "RDS_radio_index" && column != "LRM_value")
                failures << QString::fromStdString(column + " is named, but its destination is not a Warn");
        }
        for (const destinations::Destination& d : destinations::all())
            if (d.way == destinations::Way::Warn && !named.count(d.column))
                failures << QString("%1.%2 is to be named in a Warn, but no unit names it").arg(d.table, d.column);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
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
