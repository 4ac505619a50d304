/*
 * Compares the handheld's copy of a round with the same round as a file would write it, row by
 * row, inside temporary SQLite tables. The constructor creates the temp tables and clears earlier
 * rows. take is then called once per side: each call numbers the round's collect points and
 * installations into reload_places and reload_meters, then copies every kind of row, padded to
 * fifteen field columns, into reload_rows under its side. differences sets the two sides against
 * each other with EXCEPT and words each row the device holds differently or alone. The destructor
 * empties all three temp tables.
 */
#include "ReloadComparison.h"

#include "ColumnDestinations.h"
#include "EngineText.h"
#include "LoadWrites.h"

#include <StringUtils.h>

#include <cstdio>
#include <ctime>
#include <optional>

namespace engine {

namespace sql = engine_sql;

namespace {

// The kinds of rows, in the order a collect point's differences are named (a
// collect point's rows before its meters').
enum Kind {
    // The take statements write the first seven kinds as literal numbers and fieldsOf indexes its
    // table by these values, so the enum order must stay as it is.
    Place = 0,
    PlacePosition,
    Meter,
    MeterPosition,
    Module,
    Reading,
    Answer,
    Subscriber,
    MeterModel,
    // Number of kinds; it sizes fieldsOf's table and bounds the loop in comparedColumns.
    KindCount
};

// Number of field columns, f1 to f15, that each row carries; readings use all fifteen, other kinds
// fewer.
const int kFields = 15;

struct Field {
    // The word a difference text puts before the value.
    const char* name;
    // When set, valueText shows an integer value as a local date and time.
    bool date;
    // The handheld's columns its value is taken from: the first holds it, the others
    // make it up with it (a tag's code, an alarm's value and dates).
    std::vector<std::string> columns;
};

// The columns of a module's settings, as one value: each set one by its name.
std::vector<std::string> settingColumns() {
    // Taken in moduleSettings' order, the same order settingsSql joins them in.
    std::vector<std::string> columns;
    for (const column_destinations::Destination* d : column_destinations::moduleSettings())
        columns.push_back(d->column);
    return columns;
}

// The compared columns of each kind, f1 onwards, as a difference names them.
const std::vector<Field>& fieldsOf(int kind) {
    // Each kind's list must follow the order of that kind's fields in takeStatements, since the
    // n-th Field names column f(n+1). The position and address lists are shared by the kinds that
    // hold them.
    static const std::vector<Field> position = {
        {"latitude", false, {"GPS_latitude"}}, {"longitude", false, {"GPS_longitude"}},
        {"altitude", false, {"GPS_altitude"}}, {"accuracy", false, {"GPS_accuracy"}},
        {"date", true, {"GPS_date"}},          {"score type", false, {"GPS_type_score"}},
        {"score", false, {"GPS_score"}}};
    static const std::vector<Field> address = {{"address field 1", false, {"ADR_field1"}},
                                               {"address field 2", false, {"ADR_field2"}},
                                               {"address zip code", false, {"ADR_zipcode"}},
                                               {"address city", false, {"ADR_city"}}};
    // Indexed by Kind, so the entries keep the enum's order: place, place position, meter, meter
    // position, module, reading, answer, subscriber, meter model.
    static const std::vector<Field> kinds[KindCount] = {
        {{"tag", false, {"CLP_CPG_id", "CPG_code"}},
         {"subscriber information", false, {"CLP_informations"}},
         {"name", false, {"CLP_name"}},
         {"note", false, {"CLP_note"}},
         address[0],
         address[1],
         address[2],
         address[3]},
        position,
        {{"tag", false, {"MTR_MTG_id", "MTG_code"}},
         {"note", false, {"MTR_note"}},
         {"meter information", false, {"MTR_informations"}},
         {"corrected serial", false, {"MTR_revised_serial_number"}},
         {"corrected wheels", false, {"MTR_revised_wheels"}},
         {"anomaly", false, {"MTR_anomaly"}},
         {"last update", true, {"MTR_update_date"}},
         {"end of installation", true, {"CML_end_date"}},
         {"revised meter", false, {"CML_MTR_revised_id"}},
         {"start of installation", true, {"CML_start_date"}},
         {"minimum consumption", false, {"CML_min_consumption"}},
         {"maximum consumption", false, {"CML_max_consumption"}},
         {"change authorised", false, {"CML_meter_change_authorisation"}}},
        position,
        {{"fitting date", true, {"MRL_start_date"}},
         {"end of fitting", true, {"MRL_end_date"}},
         {"sensor port", false, {"MRL_MTR_sensor_port"}},
         {"failed reads", false, {"RDO_read_try_count"}},
         {"last failed read", true, {"RDO_last_read_try_date"}},
         {"taken off", true, {"UMR_date"}},
         {"internal serial", false, {"RDO_internal_serial_number"}},
         {"data", false, {"RDO_decryptKey"}},
         {"module reference", false, {"RMD_type"}},
         {"maximum index", false, {"RMD_index_limit"}},
         {"settings", false, settingColumns()}},
        {{"date", true, {"RDS_date"}},
         {"index", false, {"RDS_meter_index"}},
         {"status", false, {"RDS_RCS_id", "RCS_code"}},
         {"method", false, {"RDS_RMT_id", "RMT_value"}},
         {"consumption", false, {"RDS_consumption"}},
         {"reader", false, {"RDS_USR_id", "USR_usercode"}},
         {"module index", false, {"RDS_radio_index"}},
         {"office's flag", false, {"RDS_from_facturation"}},
         {"current flag", false, {"RDS_current"}},
         {"alarms", false, {"LRM_TLR_id", "LRM_value"}},
         {"alarm details", false, {"LRM_start_date", "LRM_end_date", "LRM_threshold"}},
         {"average", false, {"RDS_average"}},
         {"tendency", false, {"RDS_tendency"}},
         {"extended value", false, {"RDS_extend_value"}},
         {"read errors", false, {"REL_RDE_id", "REL_check"}}},
        {{"code", false, {"ENQ_RST_CDE_id", "ENQ_CDE_code"}},
         {"text", false, {"ENQ_RST_text"}},
         {"date", true, {"ENQ_RST_modifDate"}},
         {"mode", false, {"ENQ_LNE_mode"}}},
        {{"last name", false, {"SBC_lastname"}},
         {"first name", false, {"SBC_firstname"}},
         {"start", true, {"SCL_start_date"}},
         {"end", true, {"SCL_end_date"}},
         {"subscriber information", false, {"SBC_informations"}},
         address[0],
         address[1],
         address[2],
         address[3]},
        {{"reference", false, {"MMD_model"}},
         {"wheels", false, {"MMD_wheels"}},
         {"unit", false, {"MMD_unit"}},
         {"maximum index", false, {"MMD_index_max"}},
         {"fluid", false, {"MMD_FLD_id", "FLD_code"}}},
    };
    static const std::vector<Field> none;
    // A kind out of range gets the empty list, so a row of unknown kind shows no fields and
    // compares none.
    return kind >= 0 && kind < KindCount ? kinds[kind] : none;
}

// The columns that name a row across loads: a difference there is a row on one side
// that the other lacks.
const std::vector<std::string> kKeyColumns = {"CLP_card_order", "MTR_serial_number", "RDO_serial_number"};

// Builds the shared column list: the eight key columns from round to sub, then f1 to f15. It is
// used for the temp table, every take insert and both sides of the EXCEPT.
std::string keyColumns() {
    std::string columns = "round, kind, card, nth, serial, mth, item, sub";
    for (int f = 1; f <= kFields; ++f)
        columns += ", f" + std::to_string(f);
    return columns;
}

const std::string kColumns = keyColumns();

// A kind's fields as the columns of a row, NULL past its own.
std::string fieldList(const std::vector<std::string>& fields) {
    // Pads to kFields: the seven position columns become f1 to f7, and f8 to f15 are NULL. Columns
    // past the fifteenth would be dropped.
    std::string list;
    for (std::size_t f = 0; f < static_cast<std::size_t>(kFields); ++f)
        list += std::string(f == 0 ? "" : ", ") + (f < fields.size() ? fields[f] : std::string("NULL"));
    return list;
}

// A date inside a text, as a difference shows it: local date and time, else the
// number itself.
std::string dateSql(const std::string& column) {
    // A positive number becomes local date and time. Zero or a negative number stays as the
    // number, so 0 gives 0, and NULL gives 'none'.
    return "IFNULL(CASE WHEN " + column + " > 0 THEN datetime(" + column + ", 'unixepoch', 'localtime') END, IFNULL(" +
           column + ", 'none'))";
}

// The settings of a module as one text ("leak limit 12, sending step 3"): each one set,
// neither NULL, 0 nor empty (a load writes none; the database's own modules hold 0).
// Those of a module another round fits too belong to no one round.
std::string settingsSql() {
    // Settings stored in TBL_RADIO belong to the module; the rest belong to its fitting. Each part
    // starts with ', ', so SUBSTR from 3 drops the leading one: ', leak limit 12, sending step 3'
    // gives 'leak limit 12, sending step 3', and no setting at all gives '' and then NULL. The
    // text reads the shared column, so it only works inside the module take statement.
    std::string fitting, module;
    for (const column_destinations::Destination* d : column_destinations::moduleSettings()) {
        // The two NULLIFs turn 0 and '' into NULL. Concatenating with NULL makes the whole part
        // NULL, which IFNULL then turns into ''.
        const std::string part = "IFNULL(', " + std::string(column_destinations::nameOf(d->column)) +
                                 " ' || NULLIF(NULLIF(" + d->column + ", 0), ''), '')";
        std::string& to = std::string(d->table) == "TBL_RADIO" ? module : fitting;
        to += (to.empty() ? "" : " || ") + part;
    }
    // A side with no settings becomes '' so that the concatenation stays valid SQL.
    if (fitting.empty())
        fitting = "''";
    if (module.empty())
        module = "''";
    return "NULLIF(SUBSTR(" + fitting + " || CASE WHEN shared THEN '' ELSE " + module + " END, 3), '')";
}

// The round's collect points and installations, with what names them across loads: a
// collect point its card order and its place among the round's collect points of that
// card order, an installation its meter's serial and its place among the
// installations of that serial at the collect point. ?1: the round code.
const char* const kRoundPlaces =
    "INSERT INTO temp.reload_places (place, card, nth) SELECT CLP_id, CLP_card_order, ROW_NUMBER() OVER (PARTITION "
    "BY CLP_card_order ORDER BY CLP_id) FROM TBL_COLLECT_POINT WHERE CLP_RND_id IN (SELECT RND_id FROM TBL_ROUNDS "
    "WHERE RND_code = ?1);";
// Reads the places gathered by kRoundPlaces, so it runs after it. mth numbers a collect point's
// installations of one serial by CML_id, so two installations of meter G2000005 at one collect
// point get 1 and 2.
const char* const kRoundMeters =
    "INSERT INTO temp.reload_meters (link, meter, card, nth, serial, mth) SELECT CML_id, MTR_id, card, nth, "
    "MTR_serial_number, ROW_NUMBER() OVER (PARTITION BY place, MTR_serial_number ORDER BY CML_id) FROM "
    "temp.reload_places JOIN TBL_CLP_MTR_LINK ON CML_CLP_id = place JOIN TBL_METER ON MTR_id = CML_MTR_id;";

// These are in the order of fieldsOf's position and address lists, so a kind using them lines up
// with its Field names.
const std::vector<std::string> kPosition = {"GPS_latitude", "GPS_longitude",  "GPS_altitude", "GPS_accuracy",
                                            "GPS_date",     "GPS_type_score", "GPS_score"};
const std::vector<std::string> kAddress = {"ADR_field1", "ADR_field2", "ADR_zipcode", "ADR_city"};

// Takes first by value and appends then, leaving the caller's vectors unchanged.
std::vector<std::string> joined(std::vector<std::string> first, const std::vector<std::string>& then) {
    first.insert(first.end(), then.begin(), then.end());
    return first;
}

// The rows of each kind, over the round the statements above gathered. ?1: the
// side, ?2: the round code.
std::vector<std::string> takeStatements() {
    // Every take fills side, the eight key columns and f1 to f15 through the same list.
    const std::string insert = "INSERT INTO temp.reload_rows (side, " + kColumns + ") ";
    const std::string places = " FROM temp.reload_places JOIN TBL_COLLECT_POINT ON CLP_id = place";
    // A meter row is reached through its reload_meters link, so a meter installed twice in the
    // round gives two rows, told apart by mth.
    const std::string meters = " FROM temp.reload_meters JOIN TBL_CLP_MTR_LINK ON CML_id = link JOIN TBL_METER ON "
                               "MTR_id = meter";
    // Collect point rows leave serial, mth, item and sub NULL; meter rows also set serial and mth.
    // A subscriber's sub counts its collect point's links by SCL_id. A module's item is its
    // serial, and its sub counts repeated fittings to one meter by MRL_id. A reading's sub counts
    // its installation's readings by RDS_id. An answer's item is 'page/order' from its first page
    // link by PLL_id.
    const std::string placeKey = "card, nth, NULL, NULL, NULL, NULL, ";
    const std::string meterKey = "card, nth, serial, mth, NULL, NULL, ";
    // The readings of the round's installations, for what hangs off them.
    const std::string roundReads = "(SELECT RDS_id FROM temp.reload_meters JOIN TBL_READS ON RDS_CML_id = link)";
    // Order here is free, as differences sorts the rows, but each field list must line up with
    // fieldsOf. In the module take, shared is true when a link joins the module to a meter outside
    // reload_meters. In the reading take, an alarm's detail is NULL when its start equals the
    // reading's date and it has no end or threshold: NULLIF empties the suffix, name || NULL is
    // NULL, and group_concat skips it. In the answer take, CROSS JOIN makes SQLite keep the
    // results table as the outer loop.
    return {
        insert + "SELECT ?1, ?2, 0, " + placeKey +
            fieldList(joined({"(SELECT CPG_code FROM TBL_CLP_TAG WHERE CPG_id = CLP_CPG_id)", "CLP_informations",
                              "CLP_name", "CLP_note"},
                             kAddress)) +
            places + " LEFT JOIN TBL_ADDRESS ON ADR_id = CLP_ADR_id;",
        insert + "SELECT ?1, ?2, 1, " + placeKey + fieldList(kPosition) + places +
            " JOIN TBL_GPS_POSITION ON GPS_id = CLP_GPS_id;",
        insert + "SELECT ?1, ?2, " + std::to_string(Subscriber) +
            ", card, nth, NULL, NULL, NULL, ROW_NUMBER() OVER (PARTITION BY place ORDER BY SCL_id), " +
            fieldList(joined({"SBC_lastname", "SBC_firstname", "SCL_start_date", "SCL_end_date", "SBC_informations"},
                             kAddress)) +
            " FROM temp.reload_places JOIN TBL_SBC_CLP_LINK ON SCL_CLP_id = place LEFT JOIN TBL_SUBSCRIBERS ON SBC_id "
            "= SCL_SBC_id LEFT JOIN TBL_ADDRESS ON ADR_id = SBC_ADR_id;",
        insert + "SELECT ?1, ?2, 2, " + meterKey +
            fieldList(
                {"(SELECT MTG_code FROM TBL_METER_TAG WHERE MTG_id = MTR_MTG_id)", "MTR_note", "MTR_informations",
                 "MTR_revised_serial_number", "MTR_revised_wheels", "MTR_anomaly", "MTR_update_date", "CML_end_date",
                 "CASE WHEN CML_MTR_revised_id > 0 THEN IFNULL((SELECT revised.MTR_serial_number FROM TBL_METER "
                 "AS revised WHERE revised.MTR_id = CML_MTR_revised_id), 'id ' || CML_MTR_revised_id) END",
                 "CML_start_date", "CML_min_consumption", "CML_max_consumption", "CML_meter_change_authorisation"}) +
            meters + ";",
        insert + "SELECT ?1, ?2, " + std::to_string(MeterModel) + ", " + meterKey +
            fieldList({"MMD_model", "MMD_wheels", "MMD_unit", "MMD_index_max",
                       "(SELECT FLD_code FROM TBL_FLUID WHERE FLD_id = MMD_FLD_id)"}) +
            meters + " LEFT JOIN TBL_METER_MODEL ON MMD_id = MTR_MMD_id;",
        insert + "SELECT ?1, ?2, 3, " + meterKey + fieldList(kPosition) + meters +
            " JOIN TBL_GPS_POSITION ON GPS_id = MTR_GPS_id;",
        // What a module that meters of another round fit too holds of its own (its read
        // tries, its taking off, its description and settings) belongs to no one round:
        // a load of either round writes it, or leaves it as it is.
        insert +
            "SELECT ?1, ?2, 4, card, nth, serial, mth, RDO_serial_number, ROW_NUMBER() OVER (PARTITION BY "
            "meter, RDO_id ORDER BY MRL_id), " +
            fieldList({"MRL_start_date", "MRL_end_date", "MRL_MTR_sensor_port",
                       "CASE WHEN shared THEN NULL ELSE RDO_read_try_count END",
                       "CASE WHEN shared THEN NULL ELSE RDO_last_read_try_date END",
                       "CASE WHEN shared THEN NULL ELSE (SELECT UMR_date FROM TBL_UNMOUT_RADIO WHERE UMR_RDO_id = "
                       "RDO_id) END",
                       "CASE WHEN shared THEN NULL ELSE RDO_internal_serial_number END",
                       "CASE WHEN shared THEN NULL ELSE RDO_decryptKey END",
                       "CASE WHEN shared THEN NULL ELSE (SELECT RMD_type FROM TBL_RADIO_MODEL WHERE RMD_id = "
                       "RDO_RMD_id) END",
                       "CASE WHEN shared THEN NULL ELSE (SELECT RMD_index_limit FROM TBL_RADIO_MODEL WHERE RMD_id = "
                       "RDO_RMD_id) END",
                       settingsSql()}) +
            " FROM (SELECT card, nth, serial, mth, meter, TBL_MTR_RDO_LINK.*, TBL_RADIO.*, EXISTS (SELECT 1 FROM "
            "TBL_MTR_RDO_LINK AS other WHERE other.MRL_RDO_id = RDO_id AND other.MRL_MTR_id NOT IN (SELECT meter FROM "
            "temp.reload_meters)) AS shared FROM temp.reload_meters JOIN TBL_MTR_RDO_LINK ON MRL_MTR_id = meter JOIN "
            "TBL_RADIO ON RDO_id = MRL_RDO_id);",
        // An alarm is named by its kind and value; its details by its kind and its start,
        // end and threshold, where its start is not its reading's date and the others are
        // set.
        "WITH alarms AS (SELECT rds, group_concat(alarm, ' ') AS alarms, group_concat(detail, ', ') AS details FROM "
        "(SELECT LRM_RDS_id AS rds, IFNULL(TLR_short_name, LRM_TLR_id) || IFNULL('=' || LRM_value, '') AS alarm, "
        "IFNULL(TLR_short_name, LRM_TLR_id) || NULLIF(CASE WHEN LRM_start_date IS NOT RDS_date THEN ' from ' || " +
            dateSql("LRM_start_date") + " ELSE '' END || CASE WHEN LRM_end_date > 0 THEN ' to ' || " +
            dateSql("LRM_end_date") +
            " ELSE '' END || IFNULL(' threshold ' || LRM_threshold, ''), '') AS detail FROM TBL_ALARM JOIN "
            "TBL_READS ON RDS_id = LRM_RDS_id LEFT JOIN TBL_TYPE_ALARM ON TLR_id = LRM_TLR_id WHERE LRM_RDS_id IN " +
            roundReads +
            " ORDER BY 1, 2) GROUP BY rds), errors AS (SELECT rds, group_concat(error, ', ') AS errors FROM (SELECT "
            "REL_RDS_id AS rds, IFNULL(RDE_errorid || ' ' || RDE_errortag, 'id ' || REL_RDE_id) || IFNULL(' check ' "
            "|| REL_check, '') AS error FROM TBL_RDS_RDE_LINK LEFT JOIN TBL_READS_ERROR ON RDE_id = REL_RDE_id WHERE "
            "REL_RDS_id IN " +
            roundReads + " ORDER BY 1, 2) GROUP BY rds) " + insert +
            "SELECT ?1, ?2, 5, card, nth, serial, mth, NULL, ROW_NUMBER() OVER (PARTITION BY link ORDER BY RDS_id), " +
            fieldList({"RDS_date", "RDS_meter_index",
                       "(SELECT RCS_code FROM TBL_READ_CONSUMPTION_STATE WHERE RCS_id = RDS_RCS_id)",
                       "(SELECT RMT_value FROM TBL_READ_METHOD WHERE RMT_id = RDS_RMT_id)", "RDS_consumption",
                       "(SELECT USR_usercode FROM TBL_USERS WHERE USR_id = RDS_USR_id)", "RDS_radio_index",
                       "RDS_from_facturation", "RDS_current", "alarms", "details", "RDS_average", "RDS_tendency",
                       "RDS_extend_value", "errors"}) +
            " FROM temp.reload_meters JOIN TBL_READS ON RDS_CML_id = link LEFT JOIN alarms ON alarms.rds = RDS_id "
            "LEFT JOIN errors ON errors.rds = RDS_id;",
        // The results table has no index by meter: it is read once, each answer looking
        // its meter up.
        insert +
            "SELECT ?1, ?2, 6, card, nth, serial, mth, (SELECT ENQ_PGE_num || '/' || PLL_order FROM "
            "TBL_ENQ_PGE_LNE_LINK JOIN TBL_ENQUIRY_PAGE ON ENQ_PGE_id = PLL_PGE_id WHERE PLL_LNE_id = "
            "ENQ_RST_LNE_id ORDER BY PLL_id LIMIT 1), ROW_NUMBER() OVER (PARTITION BY meter, ENQ_RST_LNE_id "
            "ORDER BY ENQ_RST_id), " +
            fieldList({"(SELECT ENQ_CDE_code FROM TBL_ENQUIRY_CODE WHERE ENQ_CDE_id = ENQ_RST_CDE_id)", "ENQ_RST_text",
                       "ENQ_RST_modifDate",
                       "(SELECT ENQ_LNE_mode FROM TBL_ENQUIRY_LINE WHERE ENQ_LNE_id = ENQ_RST_LNE_id)"}) +
            " FROM TBL_ENQUIRY_RESULT CROSS JOIN temp.reload_meters ON meter = ENQ_RST_MTR_id;",
    };
}

// Rows identical on both sides drop out of both EXCEPTs, and what remains is tagged which 0 for
// side 0 and 1 for side 1. Sorting by the whole key and then by which puts a key's side 0 row
// right before its side 1 row. Because serial is NULL for collect point kinds and SQLite sorts
// NULL first, a collect point's own rows come before its meters'.
std::string differencesStatement() {
    const std::string side = "SELECT " + kColumns + " FROM temp.reload_rows WHERE side = ";
    return "SELECT * FROM (SELECT 0 AS which, * FROM (" + side + "0 EXCEPT " + side +
           "1) UNION ALL SELECT 1, * FROM (" + side + "1 EXCEPT " + side +
           "0)) ORDER BY round, card, nth, serial, mth, kind, item, sub, which;";
}

// One column's value as SQLite gave it.
struct Value {
    // SQLite storage class of the column. Only the member for that class is set; the others keep
    // their defaults.
    int type = SQLITE_NULL;
    long long integer = 0;
    double real = 0.0;
    std::string text;

    // Blob and text are both read through sqlite3_column_text with the column's byte count, so the
    // length comes from SQLite rather than from a terminating zero.
    static Value of(sqlite3_stmt* row, int column) {
        Value v;
        v.type = sqlite3_column_type(row, column);
        if (v.type == SQLITE_INTEGER)
            v.integer = sqlite3_column_int64(row, column);
        else if (v.type == SQLITE_FLOAT)
            v.real = sqlite3_column_double(row, column);
        else if (v.type != SQLITE_NULL)
            v.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(row, column)),
                          static_cast<std::size_t>(sqlite3_column_bytes(row, column)));
        return v;
    }
    bool operator==(const Value& o) const {
        // Values of different storage classes never match, so an integer 5 and a real 5.0 differ.
        // real is compared only for floats, because for other classes it stays 0.0 on both sides.
        return type == o.type && integer == o.integer && (type != SQLITE_FLOAT || real == o.real) && text == o.text;
    }
    bool operator!=(const Value& o) const { return !(*this == o); }
};

// A row of one side: its key (round to sub, columns 1-8 of the statement) and its fields.
struct Row {
    // 0 for a row of side 0, which differences reads as the device's; 1 for side 1, the file's.
    int which = 0;
    // Eight values, from round to sub, compared whole when pairing the sides.
    std::vector<Value> key;
    // kFields values, f1 to f15.
    std::vector<Value> fields;
};

// Zero, negative or unconvertible seconds are shown as the plain number, so -1 shows as -1; any
// other value is shown in local time.
std::string dateText(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = "";
    if (seconds <= 0 || !localtime_r(&t, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return std::to_string(seconds);
    return text;
}

// A text with its control characters written out ("\r\n"), so that a note typed on
// two lines, or a serial holding a line break, keeps the refusal on one.
std::string writtenOut(const std::string& text) {
    // Each byte is looked at alone. CR, LF and tab get backslash escapes, other bytes below 0x20
    // and DEL become \xNN (0x01 gives \x01), and bytes from 0x80 up pass through unchanged.
    std::string shown;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\r')
            shown += "\\r";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (u < 0x20 || u == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            shown += hex;
        } else
            shown += c;
    }
    return shown;
}

std::string quotedText(const std::string& text) {
    return "\"" + writtenOut(text) + "\"";
}

// NULL reads 'none', integers are shown as dates only for date fields, and text is quoted after
// writtenOut, so an empty text shows as two quotes.
std::string valueText(const Value& v, bool date) {
    switch (v.type) {
    case SQLITE_NULL:
        return "none";
    case SQLITE_INTEGER:
        return date ? dateText(v.integer) : std::to_string(v.integer);
    case SQLITE_FLOAT:
        return decimalText(v.real);
    default:
        return quotedText(v.text);
    }
}

// A key value that is not an integer, such as a NULL card, reads as 0.
long long keyInteger(const Row& row, int k) {
    return row.key[k].type == SQLITE_INTEGER ? row.key[k].integer : 0;
}

// "meter G2000005 at card order 5, answer to page 2 question 1".
std::string whereText(const Row& row) {
    // Key positions: 0 round, 1 kind, 2 card, 3 nth, 4 serial, 5 mth, 6 item, 7 sub.
    const int kind = static_cast<int>(keyInteger(row, 1));
    const long long nth = keyInteger(row, 3);
    std::string where;
    if (kind == Place || kind == PlacePosition || kind == Subscriber) {
        where = "collect point at card order " + std::to_string(keyInteger(row, 2));
    } else {
        where = "meter " + writtenOut(row.key[4].text);
        // The installation number appears only from the second one: meter G2000005 with mth 2 at
        // card order 5 gives "meter G2000005 (installation 2) at card order 5".
        if (keyInteger(row, 5) > 1)
            where += " (installation " + std::to_string(keyInteger(row, 5)) + ")";
        where += " at card order " + std::to_string(keyInteger(row, 2));
    }
    if (nth > 1)
        where += " (collect point " + std::to_string(nth) + " of that card order)";
    const long long sub = keyInteger(row, 7);
    // A repeated subscriber, module or answer shows its number from 2 up; a reading always shows
    // sub, its place among its installation's readings.
    const std::string again = sub > 1 ? " (" + std::to_string(sub) + ")" : "";
    switch (kind) {
    case PlacePosition:
    case MeterPosition:
        return where + ", its position";
    case Subscriber:
        return where + ", its subscriber" + again;
    case MeterModel:
        return where + ", its model";
    case Module:
        return where + ", module " + writtenOut(row.key[6].text) + again;
    case Reading:
        return where + ", reading " + std::to_string(sub);
    case Answer: {
        const std::string item = writtenOut(row.key[6].text);
        // Without a slash, as when no page link was found and item is NULL and so empty, the whole
        // item becomes the page and the question reads '?'.
        const std::size_t slash = item.find('/');
        return where + ", answer to page " + item.substr(0, slash) + " question " +
               (slash == std::string::npos ? std::string("?") : item.substr(slash + 1)) + again;
    }
    default:
        return where;
    }
}

// Only non-NULL fields are listed, in fieldsOf order; with none, the side phrase stands alone.
std::string fieldsText(const Row& row, const char* side) {
    const std::vector<Field>& fields = fieldsOf(static_cast<int>(keyInteger(row, 1)));
    std::string text;
    for (std::size_t f = 0; f < fields.size() && f < row.fields.size(); ++f)
        if (row.fields[f].type != SQLITE_NULL)
            text += (text.empty() ? "" : ", ") + std::string(fields[f].name) + " " +
                    valueText(row.fields[f], fields[f].date);
    return text.empty() ? std::string(side) : std::string(side) + " (" + text + ")";
}

// A null file means the device holds this key and the file does not.
std::string differenceText(const Row& device, const Row* file) {
    if (!file)
        return whereText(device) + ": " + fieldsText(device, "on the device, not in the file");
    // Both rows come from the same statement, so each holds kFields values and their indexes line
    // up. Only differing fields are named, each with its device value and its file value.
    const std::vector<Field>& fields = fieldsOf(static_cast<int>(keyInteger(device, 1)));
    std::string text;
    for (std::size_t f = 0; f < fields.size() && f < device.fields.size(); ++f)
        if (device.fields[f] != file->fields[f])
            text += (text.empty() ? "" : ", ") + std::string(fields[f].name) + " " +
                    valueText(device.fields[f], fields[f].date) + " on the device, " +
                    valueText(file->fields[f], fields[f].date) + " in the file";
    return whereText(device) + ": " + text;
}

} // namespace

// Key columns come first, then each kind's columns in Kind order. Duplicates stay, so the GPS and
// address columns each appear twice.
std::vector<std::string> ReloadComparison::comparedColumns() {
    std::vector<std::string> columns = kKeyColumns;
    for (int kind = 0; kind < KindCount; ++kind)
        for (const Field& field : fieldsOf(kind))
            columns.insert(columns.end(), field.columns.begin(), field.columns.end());
    return columns;
}

// Built once on the first call. Each entry pairs a column that is not compared with the reason
// why, and many entries share one reason text.
const std::vector<ReloadComparison::LeftAlone>& ReloadComparison::leftAlone() {
    static const char* const header =
        "the round's header and areas, as the office defines them: no reader changes them";
    static const char* const enquiry =
        "the enquiry's pages, questions and codes, as the office defines them: an answer names its page and question";
    static const char* const history = "the office's readings: a reading a reader takes is a TBL_READS row";
    static const std::vector<LeftAlone> left = {
        {"RND_code", "the round's code: a load replaces the round of that code"},
        {"RND_name", header},
        {"RND_default_wheels", header},
        {"RND_note", header},
        {"RND_default_USR_id", header},
        {"RND_import_date", header},
        {"RMA_FTY_id", header},
        {"RMA_label", header},
        {"RMA_position", header},
        {"RMA_size", header},
        {"RSA_FTY_id", header},
        {"RSA_label", header},
        {"RSA_position", header},
        {"RSA_size", header},
        {"FTY_code", header},
        {"ENQ_PGE_num", enquiry},
        {"EPL_order", enquiry},
        {"ENQ_LBL_text", enquiry},
        {"ENQ_LNE_type", enquiry},
        {"ENQ_LNE_size", enquiry},
        {"ENQ_CDE_text", enquiry},
        {"CLL_CDE_id", enquiry},
        {"RDH_RMT_id", history},
        {"RDH_end_date", history},
        {"RDH_meter_index", history},
        {"RDH_radio_index", history},
        {"RDH_consumption", history},
        {"RDH_extend_value", history},
        {"PRM_key", "the handheld's parameters, from the office's parameter file: no round holds them"},
        {"PRM_value", "as PRM_key"},
    };
    return left;
}

// IF NOT EXISTS lets later comparisons on one connection reuse the tables. reload_rows is emptied
// here so that rows of an earlier comparison never mix in, while each take empties places and
// meters. The index on meter serves the lookups by meter in the module and answer takes.
ReloadComparison::ReloadComparison()
    : m_places(kRoundPlaces), m_meters(kRoundMeters), m_differences(differencesStatement()) {
    for (const std::string& table : std::vector<std::string>{
             "CREATE TEMP TABLE IF NOT EXISTS reload_places (place INTEGER PRIMARY KEY, card, nth);",
             "CREATE TEMP TABLE IF NOT EXISTS reload_meters (link INTEGER PRIMARY KEY, meter INTEGER, card, nth, "
             "serial, "
             "mth);",
             "CREATE INDEX IF NOT EXISTS temp.reload_meters_meter ON reload_meters (meter);",
             "CREATE TEMP TABLE IF NOT EXISTS reload_rows (side INTEGER, " + kColumns + ");",
             "DELETE FROM temp.reload_rows;"})
        exec(table, "comparing the round");
    // One statement per take text, kept for reuse by both sides.
    for (std::string& text : takeStatements())
        m_takes.push_back(std::make_unique<sql::Statement>(std::move(text)));
}

ReloadComparison::~ReloadComparison() {
    // Nothing of a comparison stays behind, whatever became of the load.
    sql::run("DELETE FROM temp.reload_rows; DELETE FROM temp.reload_places; DELETE FROM temp.reload_meters;");
}

// Places and meters are rebuilt for this round on every call, but reload_rows is not cleared, so
// the first side's rows stay for the second. kRoundMeters reads reload_places and the takes read
// both tables, which fixes this order.
void ReloadComparison::take(Side side, const std::wstring& code) {
    const std::string what = "reading round " + StringUtils::to_string(code) + " for the comparison with the file";
    exec("DELETE FROM temp.reload_places; DELETE FROM temp.reload_meters;", what);
    exec(m_places.text(1, code), what);
    exec(m_meters, what);
    // Each statement binds the side as ?1 and the round code as ?2.
    for (const std::unique_ptr<sql::Statement>& statement : m_takes)
        exec(statement->integer(1, static_cast<int>(side)).text(2, code), what);
}

// A row of the file that the device lacks is the office's addition: a load takes
// nothing from the device there.
std::map<std::wstring, std::vector<std::string>> ReloadComparison::differences() {
    // Keyed by round code; each list keeps the sorted order of the differences.
    std::map<std::wstring, std::vector<std::string>> found;
    std::optional<Row> device;
    // Names a device row: with a file row of the same key, its differing fields; without one, the
    // device's values.
    const auto name = [&found](const Row& held, const Row* file) {
        found[StringUtils::to_wstring(held.key[0].text)].push_back(differenceText(held, file));
    };
    // Column 0 is which, columns 1 to 8 the key, and columns 9 to 23 the fields.
    const bool read = m_differences.rows([&](sqlite3_stmt* statement) {
        Row row;
        row.which = static_cast<int>(sqlite3_column_int64(statement, 0));
        for (int k = 1; k <= 8; ++k)
            row.key.push_back(Value::of(statement, k));
        for (int f = 0; f < kFields; ++f)
            row.fields.push_back(Value::of(statement, 9 + f));
        // The device's row comes right before the file's row of the same key.
        if (device && row.which == 1 && device->key == row.key) {
            name(*device, &row);
            device.reset();
            return;
        }
        // Any other row closes the pending device row, which then has no file match. An unmatched
        // file row is dropped, while a device row waits for the next row.
        if (device)
            name(*device, nullptr);
        device.reset();
        if (row.which == 0)
            device = std::move(row);
    });
    // A failed read is handed to updateFailed, along with what was being done.
    if (!read)
        updateFailed("comparing the round with the file");
    // The last device row has no following row to match it, so it is named here as held by the
    // device alone.
    if (device)
        name(*device, nullptr);
    return found;
}

} // namespace engine
