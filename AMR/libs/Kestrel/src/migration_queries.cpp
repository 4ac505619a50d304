/*
 * Builds the SQL scripts that take the database from one version to the next and hands them out by
 * target version. Each buildStepN returns an ordered list of statements; DBManager::updateDatabase
 * joins the list and runs it with executeSimpleQuery, which stops at the first failing statement.
 * The steps are assembled from small string helpers that quote text and write alarm kinds,
 * drivers, manufacturers and rebuilt tables. Every step ends with a block that records its own
 * number in TBL_SORBENNE_DB, which is where updateDatabase reads the current version. The thirteen
 * lists are built once, during static initialisation, and update_database_step indexes them by
 * version.
 */
#include "migration_queries.h"

namespace io {
namespace query {

namespace {

// Clears every row, so that the insert that follows leaves TBL_SORBENNE_DB holding a single
// version row.
std::string versionDelete() {
    return "DELETE FROM 'TBL_SORBENNE_DB';";
}

// The version is written as a bare integer literal; updateDatabase reads it back with
// sqlite3_column_int.
std::string versionInsert(int version) {
    return "INSERT INTO 'TBL_SORBENNE_DB' ('SOR_DB_version') VALUES (" + std::to_string(version) + ");";
}

// Every step ends by writing its own number in a block of its own, so a step
// that stops earlier leaves the number of the last completed step in place.
void appendVersionBlock(std::vector<std::string>& step, int version) {
    // The delete and the insert sit in their own transaction, after the step's data work, so the
    // new number is written only once every earlier statement of the step has run.
    step.push_back("BEGIN TRANSACTION;");
    step.push_back(versionDelete());
    step.push_back(versionInsert(version));
    step.push_back("COMMIT;");
}

// Wraps text in single quotes and doubles each quote inside it: O'Neil becomes 'O''Neil'. Its
// output serves both as a string literal and, where SQLite expects a name, as a table or column
// name, which SQLite accepts in single quotes.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

// One row of TBL_TYPE_ALARM: parent fills TLR_parent_alarm_id and driver fills TLR_dri_id; -1
// there links no row.
struct AlarmKind {
    int id;
    const char* shortName;
    const char* longName;
    int parent;
    int driver;
};

// Names no TLR_past column, so it works on databases from before step 3, which is the step that
// adds that column.
std::string insertAlarmKindWithoutPast(const AlarmKind& kind) {
    return "INSERT INTO 'TBL_TYPE_ALARM' ('TLR_id', 'TLR_short_name', 'TLR_long_name', 'TLR_detail', "
           "'TLR_parent_alarm_id', 'TLR_dri_id') VALUES (" +
           std::to_string(kind.id) + ", " + quoted(kind.shortName) + ", " + quoted(kind.longName) + ", '', " +
           std::to_string(kind.parent) + ", " + std::to_string(kind.driver) + ");";
}

// Same row as insertAlarmKindWithoutPast plus TLR_past; only usable from step 3 onwards.
std::string insertAlarmKind(const AlarmKind& kind, int past) {
    return "INSERT INTO 'TBL_TYPE_ALARM' ('TLR_id', 'TLR_short_name', 'TLR_long_name', 'TLR_detail', "
           "'TLR_parent_alarm_id', 'TLR_dri_id', 'TLR_past') VALUES (" +
           std::to_string(kind.id) + ", " + quoted(kind.shortName) + ", " + quoted(kind.longName) + ", '', " +
           std::to_string(kind.parent) + ", " + std::to_string(kind.driver) + ", " + std::to_string(past) + ");";
}

// DRI_end_date and DRI_parameters are written as empty strings, not NULL.
std::string insertDriver(int id, const char* code) {
    return "INSERT INTO 'TBL_DRIVER' ('DRI_id', 'DRI_code', 'DRI_end_date', 'DRI_parameters') VALUES (" +
           std::to_string(id) + ", " + quoted(code) + ", '', '');";
}

// Flips the past flag of one alarm kind; updating an id that does not exist changes nothing and
// does not fail.
std::string setPast(int kind, int past) {
    return "UPDATE 'TBL_TYPE_ALARM' SET TLR_past = " + std::to_string(past) +
           " WHERE TLR_id = " + std::to_string(kind) + ";";
}

// INSERT ... SELECT with WHERE NOT EXISTS adds the manufacturer only when no row with that code is
// present, so a rerun or an existing row leaves exactly one row per code.
std::string addManufacturer(const char* code, const char* shortName, const char* longName) {
    return "INSERT INTO 'TBL_MANUFACTURER' ('MNF_code', 'MNF_short_name', 'MNF_long_name') SELECT " + quoted(code) +
           ", " + quoted(shortName) + ", " + quoted(longName) +
           " WHERE NOT EXISTS (SELECT 1 FROM 'TBL_MANUFACTURER' WHERE MNF_code = " + quoted(code) + ");";
}

// A table whose layout changes is rebuilt under its own name from a renamed
// copy. SQLite 3.26 and later rewrite the references that other tables hold
// to a renamed table unless the legacy rename is in force; without it every
// link to the rebuilt table would end up naming the dropped _OLD table.
void appendRebuild(std::vector<std::string>& step, const std::string& table, const std::string& createStatement,
                   const std::string& columns) {
    // The copy's name; DROP TABLE IF EXISTS below clears one left by a rebuild that stopped
    // earlier.
    const std::string old = table + "_OLD";
    step.push_back("PRAGMA foreign_keys=off;");
    step.push_back("PRAGMA legacy_alter_table=ON;");
    step.push_back("BEGIN TRANSACTION;");
    step.push_back("DROP TABLE IF EXISTS " + quoted(old) + ";");
    step.push_back("ALTER TABLE " + quoted(table) + " RENAME TO " + quoted(old) + ";");
    step.push_back(createStatement);
    // The same column list is used on both sides, so columns of the new layout that are missing
    // from it take their default, NULL where none is declared, in every copied row.
    step.push_back("INSERT INTO " + quoted(table) + " (" + columns + ") SELECT " + columns + " FROM " + quoted(old) +
                   ";");
    step.push_back("DROP TABLE " + quoted(old) + ";");
    step.push_back("COMMIT;");
    // Restored only after COMMIT, in reverse order; a step that fails earlier leaves them as set,
    // and updateDatabase then closes the connection and puts the backup copy back.
    step.push_back("PRAGMA legacy_alter_table=OFF;");
    step.push_back("PRAGMA foreign_keys=on;");
}

// Rewrites 21 alarm kinds, replaces driver 109 and adds four manufacturers, then marks the
// database as version 1.
std::vector<std::string> buildStep1() {
    // The kinds of the Axioma and Diehl drivers as they stood before the past flag existed.
    static const AlarmKind kinds[] = {
        {85, "AXIOMAAbdormalCondition", "Abnormal condition", -1, 115},
        {86, "AXIOMABurst", "Burst", -1, 115},
        {87, "AXIOMAWaterFreeze", "Water freeze", -1, 115},
        {88, "DIEHLLeakage", "Leakage alarm", 4, 109},
        {89, "DIEHLLeakageHist", "Leakage history alarm", 4, 109},
        {90, "DIEHLManipulation", "Tampering attempt alarm", 2, 109},
        {91, "DIEHLManipulationHist", "Tampering attempt history alarm", 1, 109},
        {92, "DIEHLBlocked", "Meter blocked alarm", 7, 109},
        {93, "DIEHLBlockedHist", "Meter Blocked history Alarm", 7, 109},
        {94, "DIEHLUnclipped", "Radio removed alarm", 2, 109},
        {95, "DIEHLUnclippedHist", "Radio removed history alarm", 1, 109},
        {96, "DIEHLOverflow", "Overflow alarm", 9, 109},
        {97, "DIEHLOverflowHist", "Overflow history alarm", 9, 109},
        {98, "DIEHLUnderflow", "Underflow alarm", 8, 109},
        {99, "DIEHLUnderflowHist", "Underflow history alarm", 8, 109},
        {100, "DIEHLBackflow", "Backflow alarm", 6, 109},
        {101, "DIEHLBackflowHist", "Backflow history alarm", 5, 109},
        {102, "DIEHLTempSensor", "Temperature too low alarm", -1, 109},
        {103, "DIEHLTempSensorHist", "Temperature too low history alarm", -1, 109},
        {104, "DIEHLBattery", "Battery alarm", 10, 109},
        {105, "DIEHLBatteryHist", "Battery history alarm", 10, 109},
    };
    std::vector<std::string> step;
    step.push_back("BEGIN TRANSACTION;");
    // All deletes run before all inserts; deleting each id first makes the inserts succeed whether
    // or not an older row with that id is present, and replaces its content.
    for (const AlarmKind& kind : kinds)
        step.push_back("DELETE FROM 'TBL_TYPE_ALARM' WHERE TLR_id = " + std::to_string(kind.id) + ";");
    for (const AlarmKind& kind : kinds)
        step.push_back(insertAlarmKindWithoutPast(kind));
    step.push_back("COMMIT;");

    step.push_back("BEGIN TRANSACTION;");
    // Driver 109 is replaced the same way, delete then insert, so the step can be rerun.
    step.push_back("DELETE FROM 'TBL_DRIVER' WHERE DRI_id = 109;");
    step.push_back(insertDriver(109, "DIEHL"));
    step.push_back("COMMIT;");

    step.push_back("BEGIN TRANSACTION;");
    step.push_back(addManufacturer("IMT", "Integra", "Integra Metering"));
    step.push_back(addManufacturer("AXI", "Axioma", "Axioma"));
    step.push_back(addManufacturer("JUJ", "Diehl", "Diehl Metering"));
    // JUJ and DHW carry the same names; each code is checked on its own, so both rows are added.
    step.push_back(addManufacturer("DHW", "Diehl", "Diehl Metering"));
    step.push_back("COMMIT;");

    appendVersionBlock(step, 1);
    return step;
}

std::vector<std::string> buildStep2() {
    std::vector<std::string> step;
    step.push_back("BEGIN TRANSACTION;");
    // Moves kind 89, inserted by step 1 under parent 4, to parent 3.
    step.push_back("UPDATE 'TBL_TYPE_ALARM' SET TLR_parent_alarm_id = 3 WHERE TLR_id = 89;");
    step.push_back("COMMIT;");
    appendVersionBlock(step, 2);
    return step;
}

std::vector<std::string> buildStep3() {
    std::vector<std::string> step;
    step.push_back("BEGIN TRANSACTION;");
    // SQLite only adds a NOT NULL column when it has a non-NULL default, hence DEFAULT 0; existing
    // rows read 0.
    step.push_back("ALTER TABLE 'TBL_ROUNDS' ADD COLUMN 'RND_import_date' DateTime NOT NULL DEFAULT 0;");
    step.push_back("COMMIT;");
    step.push_back("BEGIN TRANSACTION;");
    // TLR_past first exists here, which is why step 1 writes kinds without it and step 11 onwards
    // writes it.
    step.push_back("ALTER TABLE 'TBL_TYPE_ALARM' ADD COLUMN 'TLR_past' Boolean NOT NULL DEFAULT 0;");
    step.push_back("COMMIT;");
    step.push_back("BEGIN TRANSACTION;");
    // Each kind listed gets TLR_past = 1; every other kind keeps the default 0.
    for (int kind : {1,  3,  5,  7,  8,  9,  23, 26, 28, 32, 34, 35, 37, 41, 42, 43, 47,
                     48, 49, 50, 55, 56, 78, 89, 91, 92, 93, 95, 96, 97, 98, 99, 10})
        step.push_back(setPast(kind, 1));
    step.push_back("COMMIT;");
    appendVersionBlock(step, 3);
    return step;
}

std::vector<std::string> buildStep4() {
    std::vector<std::string> step;
    // Rebuilds TBL_ROUNDS with its two links; RND_import_date is declared without NOT NULL or a
    // default, and it is not in the copied list, so every copied round holds NULL there.
    appendRebuild(step, "TBL_ROUNDS",
                  "CREATE TABLE 'TBL_ROUNDS' ("
                  "'RND_id' Integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
                  "'RND_group_id' Integer, "
                  "'RND_code' Text NOT NULL, "
                  "'RND_name' Text, "
                  "'RND_last_date_change' DateTime, "
                  "'RND_last_date_sync' DateTime, "
                  "'RND_default_wheels' Integer, "
                  "'RND_note' Text, "
                  "'RND_default_USR_id' Integer, "
                  "'RND_import_date' DateTime, "
                  "CONSTRAINT 'lnk_TBL_ROUNDS_TBL_ROUNDS' FOREIGN KEY ('RND_group_id') "
                  "REFERENCES 'TBL_ROUNDS' ('RND_id'), "
                  "CONSTRAINT 'lnk_TBL_ROUNDS_TBL_USERS' FOREIGN KEY ('RND_default_USR_id') "
                  "REFERENCES 'TBL_USERS' ('USR_id'));",
                  "RND_id, RND_group_id, RND_code, RND_name, RND_last_date_change, RND_last_date_sync, "
                  "RND_default_wheels, RND_note, RND_default_USR_id");
    appendVersionBlock(step, 4);
    return step;
}

std::vector<std::string> buildStep5() {
    std::vector<std::string> step;
    // GPS_type_score and GPS_score are new, outside the copied list, so every existing position
    // starts with NULL in both.
    appendRebuild(step, "TBL_GPS_POSITION",
                  "CREATE TABLE 'TBL_GPS_POSITION' ("
                  "'GPS_id' Integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
                  "'GPS_USR_id' Integer NOT NULL, "
                  "'GPS_latitude' Text, "
                  "'GPS_longitude' Text, "
                  "'GPS_altitude' Integer, "
                  "'GPS_accuracy' Integer, "
                  "'GPS_date' DateTime, "
                  "'GPS_type_score' Text, "
                  "'GPS_score' Text, "
                  "CONSTRAINT 'lnk_TBL_USERS_TBL_GPS_POSITION' FOREIGN KEY ('GPS_USR_id') "
                  "REFERENCES 'TBL_USERS' ('USR_id'));",
                  "GPS_id, GPS_USR_id, GPS_latitude, GPS_longitude, GPS_altitude, GPS_accuracy, GPS_date");
    appendVersionBlock(step, 5);
    return step;
}

std::vector<std::string> buildStep6() {
    std::vector<std::string> step;
    step.push_back("BEGIN TRANSACTION;");
    // Undoes part of step 3: kinds 92, 96 and 98 go back to 0, and kinds 103 and 105 are marked 1.
    for (int kind : {92, 96, 98})
        step.push_back(setPast(kind, 0));
    for (int kind : {103, 105})
        step.push_back(setPast(kind, 1));
    step.push_back("COMMIT;");
    appendVersionBlock(step, 6);
    return step;
}

std::vector<std::string> buildStep7() {
    std::vector<std::string> step;
    step.push_back("BEGIN TRANSACTION;");
    // Removes area rows whose round no longer exists; RND_id is a NOT NULL primary key, so the NOT
    // IN subquery never meets a NULL and matches as intended.
    step.push_back("DELETE FROM 'TBL_ROUND_METER_AREA' WHERE RMA_RND_id NOT IN (SELECT RND_id FROM 'TBL_ROUNDS');");
    step.push_back("COMMIT;");
    appendVersionBlock(step, 7);
    return step;
}

std::vector<std::string> buildStep8() {
    std::vector<std::string> step;
    step.push_back("BEGIN TRANSACTION;");
    // The same clean-up as step 7, for subscriber areas.
    step.push_back(
        "DELETE FROM 'TBL_ROUND_SUBSCRIBER_AREA' WHERE RSA_RND_id NOT IN (SELECT RND_id FROM 'TBL_ROUNDS');");
    step.push_back("COMMIT;");
    appendVersionBlock(step, 8);
    return step;
}

std::vector<std::string> buildStep9() {
    std::vector<std::string> step;
    // TBL_METER is rebuilt with its four links; every listed column is copied, so the rows keep
    // all their values.
    appendRebuild(step, "TBL_METER",
                  "CREATE TABLE 'TBL_METER' ("
                  "'MTR_id' Integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
                  "'MTR_MMD_id' Integer NOT NULL, "
                  "'MTR_MTG_id' Integer NOT NULL, "
                  "'MTR_GPS_id' Integer, "
                  "'MTR_serial_number' Text NOT NULL, "
                  "'MTR_revised_serial_number' Text, "
                  "'MTR_revised_wheels' Integer, "
                  "'MTR_informations' Text, "
                  "'MTR_anomaly' Text, "
                  "'MTR_note' Text, "
                  "'MTR_update_date' DateTime DEFAULT NULL, "
                  "'MTR_update_USR_id' Integer, "
                  "CONSTRAINT 'lnk_TBL_GPS_POSITION_TBL_METER' FOREIGN KEY ('MTR_GPS_id') "
                  "REFERENCES 'TBL_GPS_POSITION' ('GPS_id'), "
                  "CONSTRAINT 'lnk_TBL_METER_MODEL_TBL_METER' FOREIGN KEY ('MTR_MMD_id') "
                  "REFERENCES 'TBL_METER_MODEL' ('MMD_id'), "
                  "CONSTRAINT 'lnk_TBL_METER_TAG_TBL_METER' FOREIGN KEY ('MTR_MTG_id') "
                  "REFERENCES 'TBL_METER_TAG' ('MTG_id'), "
                  "CONSTRAINT 'lnk_TBL_METER_TBL_USERS' FOREIGN KEY ('MTR_update_USR_id') "
                  "REFERENCES 'TBL_USERS' ('USR_id'));",
                  "MTR_id, MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, MTR_revised_serial_number, "
                  "MTR_revised_wheels, MTR_informations, MTR_anomaly, MTR_note, MTR_update_date, MTR_update_USR_id");
    // The two radio columns are added in place, without a rebuild; existing radios read 0 tries
    // and no last try date.
    step.push_back("BEGIN TRANSACTION;");
    step.push_back("ALTER TABLE 'TBL_RADIO' ADD COLUMN 'RDO_read_try_count' Integer DEFAULT 0;");
    step.push_back("ALTER TABLE 'TBL_RADIO' ADD COLUMN 'RDO_last_read_try_date' DateTime;");
    step.push_back("COMMIT;");
    appendVersionBlock(step, 9);
    return step;
}

std::vector<std::string> buildStep10() {
    std::vector<std::string> step;
    step.push_back("BEGIN TRANSACTION;");
    // The installations of the demo round of earlier versions, recognisable by
    // their smallest-integer start date; the present demo round's are kept.
    step.push_back("DELETE FROM 'TBL_CLP_MTR_LINK' WHERE CML_id BETWEEN 1588 AND 1598 "
                   "AND CML_start_date = -9223372036854775808;");
    step.push_back("COMMIT;");
    appendVersionBlock(step, 10);
    return step;
}

std::vector<std::string> buildStep11() {
    std::vector<std::string> step;
    step.push_back("BEGIN TRANSACTION;");
    // Both read tables gain the column, which stays NULL for rows already present.
    step.push_back("ALTER TABLE 'TBL_READS' ADD COLUMN 'RDS_extend_value' Integer;");
    step.push_back("ALTER TABLE 'TBL_READS_HISTORY' ADD COLUMN 'RDH_extend_value' Integer;");
    // The RAW kinds link neither a parent kind nor a driver; checkDatabaseIntegrity counts such
    // links as foreign-key violations but does not fail on them.
    step.push_back(insertAlarmKind({106, "RAWAlarm", "RAW Alarm value", -1, -1}, 0));
    step.push_back(insertAlarmKind({107, "RAWStatus", "RAW Status value", -1, -1}, 0));
    step.push_back("COMMIT;");
    appendVersionBlock(step, 11);
    return step;
}

std::vector<std::string> buildStep12() {
    static const AlarmKind kinds[] = {
        {108, "ITRONDailyBackflowAlarm", "Daily Backflow Alarm", 6, 131},
        {109, "ITRONDailyLeakageAlarm", "Daily Leakage Alarm", 4, 131},
        {110, "ITRONDailyPeakAlarm", "Daily Peak Alarm", 9, 131},
        {111, "ITRONMonthlyBackflowAlarm", "Monthly Backflow Alarm", 5, 131},
        {112, "ITRONMonthlyPeakAlarm", "Monthly Peak Alarm", 9, 131},
        {113, "ITRONPreviousMonthlyVolumeAboveThresholdAlarm", "Previously Monthly Volume Above Threshold Alarm", 9,
         131},
        {114, "ITRONPreviousMonthlyVolumeBelowThresholdAlarm", "Previously Monthly Volume Below Threshold Alarm", 8,
         131},
    };
    std::vector<std::string> step;
    step.push_back("BEGIN TRANSACTION;");
    // Five text columns are added to TBL_RADIO one statement each; they stay NULL for existing
    // radios.
    for (const char* column :
         {"RDO_decryptKey2", "RDO_decryptKey3", "RDO_manufacturer_id", "RDO_mbus_version", "RDO_device_type"})
        step.push_back("ALTER TABLE 'TBL_RADIO' ADD COLUMN " + quoted(column) + " Text;");
    // Dropping first lets the create below succeed even where a table of that name is already
    // present.
    step.push_back("DROP TABLE IF EXISTS 'TBL_RADIO_KEY';");
    step.push_back("CREATE TABLE 'TBL_RADIO_KEY' ("
                   "'RDK_id' Integer NOT NULL PRIMARY KEY AUTOINCREMENT, "
                   "'RDK_serialNumber' Text NOT NULL, "
                   "'RDK_hardwareVersion' Text NOT NULL, "
                   "'RDK_firmwareVersion' Text NOT NULL, "
                   "'RDK_wmBusAddress_MeterId' Integer NOT NULL, "
                   "'RDK_wmBusAddress_ManufacturerId' Integer NOT NULL, "
                   "'RDK_wmBusAddress_Version' Integer NOT NULL, "
                   "'RDK_wmBusAddress_DeviceType' Integer NOT NULL, "
                   "'RDK_wmBusKey_Mode5' Text NOT NULL, "
                   "'RDK_wmBusKey_Mode7' Text NOT NULL, "
                   "'RDK_wmBusKeyExchangeKey' Text NOT NULL);");
    step.push_back("COMMIT;");

    step.push_back("BEGIN TRANSACTION;");
    // Driver 131 is written before the alarm kinds that name it as their driver.
    step.push_back(insertDriver(131, "ITRON_WMBUS"));
    step.push_back("COMMIT;");

    step.push_back("BEGIN TRANSACTION;");
    for (const AlarmKind& kind : kinds)
        step.push_back(insertAlarmKind(kind, 0));
    step.push_back("COMMIT;");
    appendVersionBlock(step, 12);
    return step;
}

std::vector<std::string> buildStep13() {
    std::vector<std::string> step;
    step.push_back("BEGIN TRANSACTION;");
    // A plain insert, with no delete before it as in step 1.
    step.push_back(insertDriver(130, "SUEZ"));
    step.push_back("COMMIT;");
    appendVersionBlock(step, 13);
    return step;
}

} // namespace

// Built during static initialisation of this file; each list is computed once and then only read.
const std::vector<std::string> update_database_to_v1 = buildStep1();
const std::vector<std::string> update_database_to_v2 = buildStep2();
const std::vector<std::string> update_database_to_v3 = buildStep3();
const std::vector<std::string> update_database_to_v4 = buildStep4();
const std::vector<std::string> update_database_to_v5 = buildStep5();
const std::vector<std::string> update_database_to_v6 = buildStep6();
const std::vector<std::string> update_database_to_v7 = buildStep7();
const std::vector<std::string> update_database_to_v8 = buildStep8();
const std::vector<std::string> update_database_to_v9 = buildStep9();
const std::vector<std::string> update_database_to_v10 = buildStep10();
const std::vector<std::string> update_database_to_v11 = buildStep11();
const std::vector<std::string> update_database_to_v12 = buildStep12();
const std::vector<std::string> update_database_to_v13 = buildStep13();

// Maps a target version onto its script: version 4 gives steps[3], the list of buildStep4. Below 1
// or above latest_database_version it returns null, which updateDatabase treats as an empty
// script; the table needs an entry for each version up to latest_database_version.
const std::vector<std::string>* update_database_step(int version) {
    static const std::vector<std::string>* const steps[] = {
        &update_database_to_v1,  &update_database_to_v2,  &update_database_to_v3,  &update_database_to_v4,
        &update_database_to_v5,  &update_database_to_v6,  &update_database_to_v7,  &update_database_to_v8,
        &update_database_to_v9,  &update_database_to_v10, &update_database_to_v11, &update_database_to_v12,
        &update_database_to_v13,
    };
    if (version < 1 || version > latest_database_version)
        return nullptr;
    return steps[version - 1];
}

} // namespace query
} // namespace io
