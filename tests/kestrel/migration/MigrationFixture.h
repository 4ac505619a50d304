#pragma once

// Handheld databases of earlier schema versions, built the way those versions
// were: the creation script as it stood before the first step (the version-10
// script less the columns that the steps add, and without the makers that step
// 1 adds), then the step scripts up to the wanted version, each on a connection
// of its own. Every fixture also holds rows of a user's round, so that a test
// can see what the migration keeps and what it removes.

#include "SqliteFile.h"

#include "dbmanager.h"
#include "migration_queries.h"
#include "query.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

class MigrationFixture {
public:
    static QString databasePath(const QString& folder) { return folder + QStringLiteral("/sorbenne.db"); }

    // The creation script of version 10, its reference rows and its demo round.
    static bool buildVersion10(const QString& folder) {
        QDir().mkpath(folder + QStringLiteral("/temp"));
        SqliteFile db(databasePath(folder));
        return db.exec(io::query::join(io::query::create_db)) &&
               db.exec("BEGIN;" + io::query::join(io::query::insert_datas) + "COMMIT;") &&
               db.exec(io::query::join(io::query::insert_datas_demo));
    }

    // A database as the first handhelds had it: no version row at all.
    static bool buildVersion0(const QString& folder) {
        if (!buildVersion10(folder))
            return false;
        SqliteFile db(databasePath(folder));
        return db.exec("ALTER TABLE TBL_TYPE_ALARM DROP COLUMN TLR_past;"
                       "ALTER TABLE TBL_ROUNDS DROP COLUMN RND_import_date;"
                       "ALTER TABLE TBL_GPS_POSITION DROP COLUMN GPS_score;"
                       "ALTER TABLE TBL_GPS_POSITION DROP COLUMN GPS_type_score;"
                       "ALTER TABLE TBL_RADIO DROP COLUMN RDO_last_read_try_date;"
                       "ALTER TABLE TBL_RADIO DROP COLUMN RDO_read_try_count;"
                       "DELETE FROM TBL_MANUFACTURER WHERE MNF_id > 11;"
                       "UPDATE sqlite_sequence SET seq = 11 WHERE name = 'TBL_MANUFACTURER';"
                       "DELETE FROM TBL_SORBENNE_DB;") &&
               db.exec(userRows());
    }

    // Version 0 taken through the steps 1 to version.
    static bool buildVersion(const QString& folder, int version) {
        if (!buildVersion0(folder))
            return false;
        for (int step = 1; step <= version; ++step) {
            SqliteFile db(databasePath(folder));
            if (!db.exec(io::query::join(*io::query::update_database_step(step))))
                return false;
        }
        return true;
    }

    static void setVersion(const QString& folder, int version) {
        SqliteFile db(databasePath(folder));
        db.exec("DELETE FROM TBL_SORBENNE_DB; INSERT INTO TBL_SORBENNE_DB (SOR_DB_version) VALUES (" +
                std::to_string(version) + ");");
    }

    static int version(const QString& folder) {
        SqliteFile db(databasePath(folder));
        return db.integer("SELECT SOR_DB_version FROM TBL_SORBENNE_DB;");
    }

    // A user's round 20 with its fields, fields of a round 99 that no longer
    // exists, a GPS position, a meter and a read, and installations of the old
    // demo round (start date the smallest 64-bit integer) beside one of key
    // 1590 that has a real start date.
    static std::string userRows() {
        std::string sql = "BEGIN;"
                          "INSERT INTO TBL_ROUNDS (RND_id, RND_group_id, RND_code, RND_name, RND_last_date_change, "
                          "RND_last_date_sync, RND_default_wheels, RND_note, RND_default_USR_id) "
                          "VALUES (20, 0, 'R20', 'Round twenty', 1600000000, 1600000100, 6, 'note', 1);"
                          "INSERT INTO TBL_ROUND_METER_AREA (RMA_id, RMA_RND_id, RMA_FTY_id, RMA_label, RMA_position, "
                          "RMA_size, RMA_number) VALUES (100, 20, 3, 'kept', 1, 30, 1);"
                          "INSERT INTO TBL_ROUND_METER_AREA (RMA_id, RMA_RND_id, RMA_FTY_id, RMA_label, RMA_position, "
                          "RMA_size, RMA_number) VALUES (101, 99, 3, 'orphan', 1, 30, 1);"
                          "INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_id, RSA_RND_id, RSA_FTY_id, RSA_label, "
                          "RSA_position, RSA_size, RSA_number) VALUES (100, 20, 3, 'kept', 1, 30, 1);"
                          "INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_id, RSA_RND_id, RSA_FTY_id, RSA_label, "
                          "RSA_position, RSA_size, RSA_number) VALUES (101, 99, 3, 'orphan', 1, 30, 1);"
                          "INSERT INTO TBL_GPS_POSITION (GPS_id, GPS_USR_id, GPS_latitude, GPS_longitude, "
                          "GPS_altitude, GPS_accuracy, GPS_date) VALUES (5, 1, '48.85', '2.35', 35, 4, 1700000000);"
                          "INSERT INTO TBL_METER (MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
                          "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, "
                          "MTR_update_date, MTR_update_USR_id) VALUES (2000, 1599, 2, 5, 'Z99ZZ000099', 'Z99', 6, "
                          "'informations', 'anomaly', 'note', 1700000200, 1);"
                          "INSERT INTO TBL_READS (RDS_id, RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_MRL_id, RDS_USR_id, "
                          "RDS_date, RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, "
                          "RDS_from_facturation, RDS_current) VALUES (500, 1599, 1, 2, 95, 1, 1700000300, 1234, 1234, "
                          "12, 10, 1, 0, 1);";
        for (int key = 1588; key <= 1598; ++key) {
            const std::string start = key == 1590 ? "12345" : "-9223372036854775808";
            sql += "INSERT INTO TBL_CLP_MTR_LINK (CML_id, CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
                   "CML_MTR_revised_id, CML_start_date, CML_end_date, CML_min_consumption, CML_max_consumption, "
                   "CML_meter_change_authorisation) VALUES (" +
                   std::to_string(key) + ", " + std::to_string(key + 11) + ", " + std::to_string(key + 11) +
                   ", 0, 0, " + start + ", NULL, -1, -1, 1);";
        }
        return sql + "COMMIT;";
    }

    // Table by table: columns (name, type, not null, default, key), links and
    // the names of the indexes, as SQLite reports them.
    struct Schema {
        QMap<QString, QStringList> columns;
        QMap<QString, QStringList> links;
        QSet<QString> indexes;
        QStringList sql;
    };

    static Schema schema(const QString& folder) {
        SqliteFile db(databasePath(folder));
        Schema result;
        for (const QString& table : db.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name;")) {
            const std::string name = table.toStdString();
            for (const QStringList& row : db.rows("PRAGMA table_info('" + name + "');"))
                result.columns[table] << (row.mid(1).join(QLatin1Char('|')));
            for (const QStringList& row : db.rows("PRAGMA foreign_key_list('" + name + "');"))
                result.links[table] << row.mid(2, 3).join(QLatin1Char('|'));
            result.links[table].sort();
        }
        for (const QString& index : db.column("SELECT name FROM sqlite_master WHERE type = 'index';"))
            result.indexes.insert(index);
        result.sql = db.column("SELECT sql FROM sqlite_master WHERE sql IS NOT NULL;");
        return result;
    }

    // Every table's definition and rows, to tell whether a file changed at all.
    static QStringList dump(const QString& folder) {
        SqliteFile db(databasePath(folder));
        QStringList result;
        for (const QStringList& table :
             db.rows("SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY name;")) {
            result << table.join(QLatin1Char('\n'));
            for (const QStringList& row : db.rows("SELECT * FROM '" + table.first().toStdString() + "';"))
                result << row.join(QLatin1Char('|'));
        }
        return result;
    }
};
