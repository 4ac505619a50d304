// The structure check on a populated database: the statement over all tables
// proves they exist without walking the product of their row counts.

#include "migration/MigrationFixture.h"
#include "migration/SqliteFile.h"

#include "check_queries.h"
#include "dbmanager.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include "TestRegistry.h"

namespace {

DBManager& manager() {
    return DBManager::getInstance();
}

// Adds rows to a table, giving 0 to each required column but the key (or
// null to its second column when none is required).
std::string fillStatement(SqliteFile& db, const QString& table, int rows) {
    QStringList columns;
    QStringList values;
    const QList<QStringList> info = db.rows("PRAGMA table_info('" + table.toStdString() + "');");
    for (const QStringList& column : info) {
        if (column.value(3) == "1" && column.value(5) == "0") {
            columns << column.value(1);
            values << "0";
        }
    }
    if (columns.isEmpty()) {
        columns << info.value(1).value(1);
        values << "NULL";
    }
    return QString("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < %1) "
                   "INSERT INTO %2 (%3) SELECT %4 FROM n;")
        .arg(rows)
        .arg(table, columns.join(", "), values.join(", "))
        .toStdString();
}

} // namespace

class MigrationStructureTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { manager().closeDatabase(); }

    void populatedDatabaseIsCheckedAtOnce() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        QVERIFY(manager().initialize(folder.toStdString(), 0, true));
        QVERIFY(manager().closeDatabase());

        const QString all = QString::fromStdString(io::query::select_all_tables);
        const QStringList tables = all.mid(all.indexOf("FROM ") + 5).chopped(1).split(", ");
        QCOMPARE(tables.size(), 32);
        {
            SqliteFile db(MigrationFixture::databasePath(folder));
            QVERIFY(db.exec("BEGIN;"));
            for (const QString& table : tables)
                QVERIFY2(db.exec(fillStatement(db, table, 10000)), qPrintable(table + ": " + db.lastError()));
            QVERIFY(db.exec("COMMIT;"));
            QVERIFY(db.integer("SELECT count(*) FROM TBL_READS;") >= 10000);
            QVERIFY(db.integer("SELECT count(*) FROM TBL_UNMOUT_RADIO;") >= 10000);
        }

        QElapsedTimer timer;
        timer.start();
        QVERIFY(manager().initialize(folder.toStdString(), 0, true));
        QVERIFY(manager().checkDatabaseStructure());
        // Walking the join would take longer than the age of the universe.
        QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
        timer.restart();
        QVERIFY(manager().checkDatabaseStructure());
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void everyStatementRunsOnANewDatabase() {
        QTemporaryDir root;
        const QString folder = root.filePath("handheld");
        QVERIFY(manager().initialize(folder.toStdString(), 0, true));
        QVERIFY(manager().closeDatabase());
        SqliteFile db(MigrationFixture::databasePath(folder));
        QCOMPARE(int(io::query::structure_column_checks().size()), 37);
        for (const std::string* statement : io::query::structure_column_checks())
            QVERIFY2(db.exec(*statement), qPrintable(QString::fromStdString(*statement) + db.lastError()));
        // The upper-case names of the parameters' columns resolve all the same.
        QVERIFY(io::query::select_all_from_prm.find("PRM_KEY") != std::string::npos);
    }
};

TS_TEST(MigrationStructureTest)

#include "tst_migration_structure.moc"
