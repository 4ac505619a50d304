#include "ReloadComparison.h"

#include "EngineText.h"
#include "LoadWrites.h"

#include <StringUtils.h>

#include <cstdio>
#include <ctime>
#include <optional>

namespace engine {

namespace sql = engine_sql;

namespace {

// The kinds of rows, in the order a collect point's differences are named.
enum Kind { Place = 0, PlacePosition, Meter, MeterPosition, Module, Reading, Answer, KindCount };

const int kFields = 10;

struct Field {
    const char* name;
    bool date;
    // The handheld's column it is taken from.
    const char* column;
};

// The compared columns of each kind, f1 onwards, as a difference names them.
const std::vector<Field>& fieldsOf(int kind) {
    static const std::vector<Field> position = {
        {"latitude", false, "GPS_latitude"}, {"longitude", false, "GPS_longitude"},
        {"altitude", false, "GPS_altitude"}, {"accuracy", false, "GPS_accuracy"},
        {"date", true, "GPS_date"},          {"score type", false, "GPS_type_score"},
        {"score", false, "GPS_score"}};
    static const std::vector<Field> kinds[KindCount] = {
        {{"tag", false, "CLP_CPG_id"},
         {"subscriber information", false, "CLP_informations"},
         {"name", false, "CLP_name"},
         {"note", false, "CLP_note"}},
        position,
        {{"tag", false, "MTR_MTG_id"},
         {"note", false, "MTR_note"},
         {"meter information", false, "MTR_informations"},
         {"corrected serial", false, "MTR_revised_serial_number"},
         {"corrected wheels", false, "MTR_revised_wheels"},
         {"anomaly", false, "MTR_anomaly"},
         {"last update", true, "MTR_update_date"},
         {"end of installation", true, "CML_end_date"}},
        position,
        {{"fitting date", true, "MRL_start_date"},
         {"end of fitting", true, "MRL_end_date"},
         {"sensor port", false, "MRL_MTR_sensor_port"},
         {"failed reads", false, "RDO_read_try_count"},
         {"last failed read", true, "RDO_last_read_try_date"},
         {"taken off", true, "UMR_date"}},
        {{"date", true, "RDS_date"},
         {"index", false, "RDS_meter_index"},
         {"status", false, "RDS_RCS_id"},
         {"method", false, "RDS_RMT_id"},
         {"consumption", false, "RDS_consumption"},
         {"reader", false, "RDS_USR_id"},
         {"module index", false, "RDS_radio_index"},
         {"office's flag", false, "RDS_from_facturation"},
         {"current flag", false, "RDS_current"},
         {"alarms", false, "LRM_TLR_id"}},
        {{"code", false, "ENQ_RST_CDE_id"},
         {"text", false, "ENQ_RST_text"},
         {"date", true, "ENQ_RST_modifDate"},
         {"mode", false, "ENQ_LNE_mode"}},
    };
    static const std::vector<Field> none;
    return kind >= 0 && kind < KindCount ? kinds[kind] : none;
}

const std::string kColumns = "round, kind, card, nth, serial, mth, item, sub, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10";

// The round's collect points and installations, with what names them across loads: a
// collect point its card order and its place among the round's collect points of that
// card order, an installation its meter's serial and its place among the
// installations of that serial at the collect point. ?1: the round code.
const char* const kRoundPlaces =
    "INSERT INTO temp.reload_places (place, card, nth) SELECT CLP_id, CLP_card_order, ROW_NUMBER() OVER (PARTITION "
    "BY CLP_card_order ORDER BY CLP_id) FROM TBL_COLLECT_POINT WHERE CLP_RND_id IN (SELECT RND_id FROM TBL_ROUNDS "
    "WHERE RND_code = ?1);";
const char* const kRoundMeters =
    "INSERT INTO temp.reload_meters (link, meter, card, nth, serial, mth) SELECT CML_id, MTR_id, card, nth, "
    "MTR_serial_number, ROW_NUMBER() OVER (PARTITION BY place, MTR_serial_number ORDER BY CML_id) FROM "
    "temp.reload_places JOIN TBL_CLP_MTR_LINK ON CML_CLP_id = place JOIN TBL_METER ON MTR_id = CML_MTR_id;";

const std::string kPosition =
    "GPS_latitude, GPS_longitude, GPS_altitude, GPS_accuracy, GPS_date, GPS_type_score, GPS_score, NULL, NULL, NULL";

// The rows of each kind, over the round the statements above gathered. ?1: the
// side, ?2: the round code.
std::vector<std::string> takeStatements() {
    const std::string insert = "INSERT INTO temp.reload_rows (side, " + kColumns + ") ";
    const std::string places = " FROM temp.reload_places JOIN TBL_COLLECT_POINT ON CLP_id = place";
    const std::string meters = " FROM temp.reload_meters JOIN TBL_CLP_MTR_LINK ON CML_id = link JOIN TBL_METER ON "
                               "MTR_id = meter";
    return {
        insert +
            "SELECT ?1, ?2, 0, card, nth, NULL, NULL, NULL, NULL, (SELECT CPG_code FROM TBL_CLP_TAG WHERE "
            "CPG_id = CLP_CPG_id), CLP_informations, CLP_name, CLP_note, NULL, NULL, NULL, NULL, NULL, NULL" +
            places + ";",
        insert + "SELECT ?1, ?2, 1, card, nth, NULL, NULL, NULL, NULL, " + kPosition + places +
            " JOIN TBL_GPS_POSITION ON GPS_id = CLP_GPS_id;",
        insert +
            "SELECT ?1, ?2, 2, card, nth, serial, mth, NULL, NULL, (SELECT MTG_code FROM TBL_METER_TAG WHERE "
            "MTG_id = MTR_MTG_id), MTR_note, MTR_informations, MTR_revised_serial_number, MTR_revised_wheels, "
            "MTR_anomaly, MTR_update_date, CML_end_date, NULL, NULL" +
            meters + ";",
        insert + "SELECT ?1, ?2, 3, card, nth, serial, mth, NULL, NULL, " + kPosition + meters +
            " JOIN TBL_GPS_POSITION ON GPS_id = MTR_GPS_id;",
        // The read tries and the taking off of a module that meters of another round
        // fit too belong to no one round: a load of either round writes them.
        insert + "SELECT ?1, ?2, 4, card, nth, serial, mth, RDO_serial_number, ROW_NUMBER() OVER (PARTITION BY "
                 "meter, RDO_id ORDER BY MRL_id), MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, CASE WHEN "
                 "shared THEN NULL ELSE RDO_read_try_count END, CASE WHEN shared THEN NULL ELSE "
                 "RDO_last_read_try_date END, CASE WHEN shared THEN NULL ELSE (SELECT UMR_date FROM "
                 "TBL_UNMOUT_RADIO WHERE UMR_RDO_id = RDO_id) END, NULL, NULL, NULL, NULL FROM (SELECT card, nth, "
                 "serial, mth, meter, MRL_id, MRL_start_date, MRL_end_date, MRL_MTR_sensor_port, RDO_id, "
                 "RDO_serial_number, RDO_read_try_count, RDO_last_read_try_date, EXISTS (SELECT 1 FROM "
                 "TBL_MTR_RDO_LINK AS other WHERE other.MRL_RDO_id = RDO_id AND other.MRL_MTR_id NOT IN (SELECT "
                 "meter FROM temp.reload_meters)) AS shared FROM temp.reload_meters JOIN TBL_MTR_RDO_LINK ON "
                 "MRL_MTR_id = meter JOIN TBL_RADIO ON RDO_id = MRL_RDO_id);",
        "WITH alarms AS (SELECT rds, group_concat(alarm, ' ') AS alarms FROM (SELECT LRM_RDS_id AS rds, "
        "IFNULL(TLR_short_name, LRM_TLR_id) || IFNULL('=' || LRM_value, '') AS alarm FROM TBL_ALARM LEFT JOIN "
        "TBL_TYPE_ALARM ON TLR_id = LRM_TLR_id WHERE LRM_RDS_id IN (SELECT RDS_id FROM temp.reload_meters JOIN "
        "TBL_READS ON RDS_CML_id = link) ORDER BY 1, 2) GROUP BY rds) " +
            insert +
            "SELECT ?1, ?2, 5, card, nth, serial, mth, NULL, ROW_NUMBER() OVER (PARTITION BY link ORDER BY RDS_id), "
            "RDS_date, RDS_meter_index, (SELECT RCS_code FROM TBL_READ_CONSUMPTION_STATE WHERE RCS_id = "
            "RDS_RCS_id), (SELECT RMT_value FROM TBL_READ_METHOD WHERE RMT_id = RDS_RMT_id), RDS_consumption, "
            "(SELECT USR_usercode FROM TBL_USERS WHERE USR_id = RDS_USR_id), RDS_radio_index, "
            "RDS_from_facturation, RDS_current, alarms FROM temp.reload_meters JOIN TBL_READS ON RDS_CML_id = link "
            "LEFT JOIN alarms ON rds = RDS_id;",
        // The results table has no index by meter: it is read once, each answer looking
        // its meter up.
        insert + "SELECT ?1, ?2, 6, card, nth, serial, mth, (SELECT ENQ_PGE_num || '/' || PLL_order FROM "
                 "TBL_ENQ_PGE_LNE_LINK JOIN TBL_ENQUIRY_PAGE ON ENQ_PGE_id = PLL_PGE_id WHERE PLL_LNE_id = "
                 "ENQ_RST_LNE_id ORDER BY PLL_id LIMIT 1), ROW_NUMBER() OVER (PARTITION BY meter, ENQ_RST_LNE_id "
                 "ORDER BY ENQ_RST_id), (SELECT ENQ_CDE_code FROM TBL_ENQUIRY_CODE WHERE ENQ_CDE_id = "
                 "ENQ_RST_CDE_id), ENQ_RST_text, ENQ_RST_modifDate, (SELECT ENQ_LNE_mode FROM TBL_ENQUIRY_LINE WHERE "
                 "ENQ_LNE_id = ENQ_RST_LNE_id), NULL, NULL, NULL, NULL, NULL, NULL FROM TBL_ENQUIRY_RESULT CROSS JOIN "
                 "temp.reload_meters ON meter = ENQ_RST_MTR_id;",
    };
}

std::string differencesStatement() {
    const std::string side = "SELECT " + kColumns + " FROM temp.reload_rows WHERE side = ";
    return "SELECT * FROM (SELECT 0 AS which, * FROM (" + side + "0 EXCEPT " + side +
           "1) UNION ALL SELECT 1, * FROM (" + side + "1 EXCEPT " + side +
           "0)) ORDER BY round, card, nth, serial, mth, kind, item, sub, which;";
}

// One column's value as SQLite gave it.
struct Value {
    int type = SQLITE_NULL;
    long long integer = 0;
    double real = 0.0;
    std::string text;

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
        return type == o.type && integer == o.integer && (type != SQLITE_FLOAT || real == o.real) && text == o.text;
    }
    bool operator!=(const Value& o) const { return !(*this == o); }
};

// A row of one side: its key (round to sub, columns 1-8 of the statement) and its fields.
struct Row {
    int which = 0;
    std::vector<Value> key;
    std::vector<Value> fields;
};

std::string dateText(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    char text[32] = "";
    if (seconds <= 0 || !localtime_r(&t, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return std::to_string(seconds);
    return text;
}

// A text in quotes, its control characters written out ("\r\n"), so that a note
// typed on two lines keeps the refusal on one.
std::string quotedText(const std::string& text) {
    std::string shown = "\"";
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
    return shown + "\"";
}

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

long long keyInteger(const Row& row, int k) {
    return row.key[k].type == SQLITE_INTEGER ? row.key[k].integer : 0;
}

// "meter G2000005 at card order 5, answer to page 2 question 1".
std::string whereText(const Row& row) {
    const int kind = static_cast<int>(keyInteger(row, 1));
    const long long nth = keyInteger(row, 3);
    std::string where;
    if (kind == Place || kind == PlacePosition) {
        where = "collect point at card order " + std::to_string(keyInteger(row, 2));
    } else {
        where = "meter " + row.key[4].text;
        if (keyInteger(row, 5) > 1)
            where += " (installation " + std::to_string(keyInteger(row, 5)) + ")";
        where += " at card order " + std::to_string(keyInteger(row, 2));
    }
    if (nth > 1)
        where += " (collect point " + std::to_string(nth) + " of that card order)";
    const long long sub = keyInteger(row, 7);
    const std::string again = sub > 1 ? " (" + std::to_string(sub) + ")" : "";
    switch (kind) {
    case PlacePosition:
    case MeterPosition:
        return where + ", its position";
    case Module:
        return where + ", module " + row.key[6].text + again;
    case Reading:
        return where + ", reading " + std::to_string(sub);
    case Answer: {
        const std::string& item = row.key[6].text;
        const std::size_t slash = item.find('/');
        return where + ", answer to page " + item.substr(0, slash) + " question " +
               (slash == std::string::npos ? std::string("?") : item.substr(slash + 1)) + again;
    }
    default:
        return where;
    }
}

std::string fieldsText(const Row& row, const char* side) {
    const std::vector<Field>& fields = fieldsOf(static_cast<int>(keyInteger(row, 1)));
    std::string text;
    for (std::size_t f = 0; f < fields.size() && f < row.fields.size(); ++f)
        if (row.fields[f].type != SQLITE_NULL)
            text += (text.empty() ? "" : ", ") + std::string(fields[f].name) + " " +
                    valueText(row.fields[f], fields[f].date);
    return text.empty() ? std::string(side) : std::string(side) + " (" + text + ")";
}

std::string differenceText(const Row& device, const Row* file) {
    if (!file)
        return whereText(device) + ": " + fieldsText(device, "on the device, not in the file");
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

std::vector<std::string> ReloadComparison::comparedColumns() {
    std::vector<std::string> columns;
    for (int kind = 0; kind < KindCount; ++kind)
        for (const Field& field : fieldsOf(kind))
            columns.push_back(field.column);
    return columns;
}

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
    for (std::string& text : takeStatements())
        m_takes.push_back(std::make_unique<sql::Statement>(std::move(text)));
}

ReloadComparison::~ReloadComparison() {
    // Nothing of a comparison stays behind, whatever became of the load.
    sql::run("DELETE FROM temp.reload_rows; DELETE FROM temp.reload_places; DELETE FROM temp.reload_meters;");
}

void ReloadComparison::take(Side side, const std::wstring& code) {
    const std::string what = "reading round " + StringUtils::to_string(code) + " for the comparison with the file";
    exec("DELETE FROM temp.reload_places; DELETE FROM temp.reload_meters;", what);
    exec(m_places.text(1, code), what);
    exec(m_meters, what);
    for (const std::unique_ptr<sql::Statement>& statement : m_takes)
        exec(statement->integer(1, static_cast<int>(side)).text(2, code), what);
}

// A row of the file that the device lacks is the office's addition: a load takes
// nothing from the device there.
std::map<std::wstring, std::vector<std::string>> ReloadComparison::differences() {
    std::map<std::wstring, std::vector<std::string>> found;
    std::optional<Row> device;
    const auto name = [&found](const Row& held, const Row* file) {
        found[StringUtils::to_wstring(held.key[0].text)].push_back(differenceText(held, file));
    };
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
        if (device)
            name(*device, nullptr);
        device.reset();
        if (row.which == 0)
            device = std::move(row);
    });
    if (!read)
        updateFailed("comparing the round with the file");
    if (device)
        name(*device, nullptr);
    return found;
}

} // namespace engine
