#include "UncarriedValues.h"

#include "ColumnDestinations.h"
#include "EngineText.h"

#include <functional>

namespace engine {

namespace sql = engine_sql;

namespace {

struct Named {
    std::string column;
    bool date;
};

// The meter of a collect point's line: its first installation's.
const char* const kPlaceMeter = "(SELECT MTR_serial_number FROM TBL_CLP_MTR_LINK JOIN TBL_METER ON MTR_id = "
                                "CML_MTR_id WHERE CML_CLP_id = CLP_id ORDER BY CML_id LIMIT 1)";
const char* const kRoundMeters = " FROM TBL_COLLECT_POINT JOIN TBL_CLP_MTR_LINK ON CML_CLP_id = CLP_id JOIN TBL_METER "
                                 "ON MTR_id = CML_MTR_id";
// A reading's meter, and the module it went through (none by hand; its fitting may be
// gone): the columns readingOwner names.
const char* const kRoundReads = " FROM TBL_COLLECT_POINT JOIN TBL_CLP_MTR_LINK ON CML_CLP_id = CLP_id JOIN TBL_METER "
                                "ON MTR_id = CML_MTR_id JOIN TBL_READS ON RDS_CML_id = CML_id LEFT JOIN "
                                "TBL_MTR_RDO_LINK AS readFitting ON readFitting.MRL_id = RDS_MRL_id LEFT JOIN "
                                "TBL_RADIO AS readModule ON readModule.RDO_id = readFitting.MRL_RDO_id";
const char* const kReadingOwner = "MTR_serial_number, IFNULL(RDS_MRL_id, -1) > 0, readFitting.MRL_id IS NOT NULL, "
                                  "readModule.RDO_serial_number";

// A value a load writes none of: NULL, 0 and the empty text are none (the database's
// own modules hold 0 where they have no setting).
std::string setOrNull(const std::string& column) {
    return "NULLIF(NULLIF(" + column + ", 0), '')";
}

// The columns of the modules' Warn rows: every setting a radio line has no field for.
// Whether a module was taken off is named with it by the radio lines.
std::vector<Named> moduleColumns() {
    std::vector<Named> columns;
    for (const column_destinations::Destination* d : column_destinations::moduleSettings())
        columns.push_back({d->column, false});
    return columns;
}

std::string anyOf(const std::vector<std::string>& expressions) {
    std::string any;
    for (const std::string& e : expressions)
        any += (any.empty() ? "(" : " OR ") + e + " IS NOT NULL";
    return any + ")";
}

std::string listOf(const std::vector<std::string>& expressions) {
    std::string list;
    for (const std::string& e : expressions)
        list += ", " + e;
    return list;
}

std::string placeWhat(sqlite3_stmt* row) {
    const std::string place = "collect point of card order " + std::to_string(sql::columnInteger(row, 0, -1));
    if (sqlite3_column_type(row, 1) == SQLITE_NULL)
        return "the " + place;
    return "meter " + shownSerial(sql::columnText(row, 1)) + " (" + place + ")";
}

// The meter of a reading (kReadingOwner's columns from 0), and the module a reading
// through one went through, as every Warn of such a reading names it.
std::string readingOwner(sqlite3_stmt* row) {
    const std::string meter = shownSerial(sql::columnText(row, 0));
    if (sql::columnInteger(row, 1, 0) == 0)
        return "meter " + meter;
    return "the radio module of meter " + meter +
           (sql::columnInteger(row, 2, 0) != 0 ? ", module " + quoted(sql::columnText(row, 3))
                                               : std::string(", a fitting no longer on the handheld"));
}

// Its date and index follow kReadingOwner's columns.
std::string readingWhat(sqlite3_stmt* row) {
    return readingOwner(row) + ", reading of " + timeText(sql::columnInteger(row, 4, 0)) + " (index " +
           UnloadOutput::shownValue(row, 5, false) + ")";
}

} // namespace

struct UncarriedValues::Kind {
    Kind(std::string existsSql, std::string rowsSql, int lead, std::vector<Named> named, const char* whole,
         std::function<std::string(sqlite3_stmt*)> what)
        : exists(std::move(existsSql)), rows(std::move(rowsSql)), lead(lead), named(std::move(named)), whole(whole),
          what(std::move(what)) {}

    sql::Statement exists;
    // ?1: the round. Its first `lead` columns say where, then one per named column:
    // NULL when it holds nothing to name.
    sql::Statement rows;
    int lead;
    std::vector<Named> named;
    // Named as one value ("its subscriber (…)"): every column, set or not.
    const char* whole;
    std::function<std::string(sqlite3_stmt*)> what;
    std::optional<bool> any;
};

UncarriedValues::UncarriedValues() {
    const auto add = [this](std::string exists, std::string rows, int lead, std::vector<Named> named, const char* whole,
                            std::function<std::string(sqlite3_stmt*)> what) {
        m_kinds.push_back(
            std::make_unique<Kind>(std::move(exists), std::move(rows), lead, std::move(named), whole, std::move(what)));
    };
    const auto meterWhat = [](sqlite3_stmt* row) { return "meter " + shownSerial(sql::columnText(row, 0)); };

    add("SELECT EXISTS (SELECT 1 FROM TBL_METER WHERE NULLIF(MTR_anomaly, '') IS NOT NULL);",
        std::string("SELECT MTR_serial_number, NULLIF(MTR_anomaly, '')") + kRoundMeters +
            " WHERE CLP_RND_id = ?1 AND NULLIF(MTR_anomaly, '') IS NOT NULL ORDER BY CLP_card_order, CLP_id, CML_id;",
        1, {{"MTR_anomaly", false}}, nullptr, meterWhat);
    add("SELECT EXISTS (SELECT 1 FROM TBL_CLP_MTR_LINK WHERE CML_MTR_revised_id > 0);",
        std::string("SELECT TBL_METER.MTR_serial_number, IFNULL((SELECT MTR_serial_number FROM TBL_METER AS revised "
                    "WHERE revised.MTR_id = CML_MTR_revised_id), 'id ' || CML_MTR_revised_id)") +
            kRoundMeters + " WHERE CLP_RND_id = ?1 AND CML_MTR_revised_id > 0 ORDER BY CLP_card_order, CLP_id, CML_id;",
        1, {{"CML_MTR_revised_id", false}}, nullptr, meterWhat);
    add("SELECT EXISTS (SELECT 1 FROM TBL_COLLECT_POINT WHERE NULLIF(CLP_name, '') IS NOT NULL OR NULLIF(CLP_note, "
        "'') IS NOT NULL);",
        std::string("SELECT CLP_card_order, ") + kPlaceMeter +
            ", NULLIF(CLP_name, ''), NULLIF(CLP_note, '') FROM TBL_COLLECT_POINT WHERE CLP_RND_id = ?1 AND "
            "(NULLIF(CLP_name, '') IS NOT NULL OR NULLIF(CLP_note, '') IS NOT NULL) ORDER BY CLP_card_order, CLP_id;",
        2, {{"CLP_name", false}, {"CLP_note", false}}, nullptr, placeWhat);
    const std::vector<Named> address = {
        {"ADR_field1", false}, {"ADR_field2", false}, {"ADR_zipcode", false}, {"ADR_city", false}};
    add("SELECT EXISTS (SELECT 1 FROM TBL_COLLECT_POINT WHERE CLP_ADR_id > 0);",
        std::string("SELECT CLP_card_order, ") + kPlaceMeter +
            ", ADR_field1, ADR_field2, ADR_zipcode, ADR_city FROM TBL_COLLECT_POINT JOIN TBL_ADDRESS ON ADR_id = "
            "CLP_ADR_id WHERE CLP_RND_id = ?1 AND CLP_ADR_id > 0 ORDER BY CLP_card_order, CLP_id;",
        2, address, "collect point's address", placeWhat);
    // A subscriber's own information comes back from its collect point's, which the
    // meter line carries (a load writes the two alike): one that differs is named, but
    // the first subscriber's where the line carries it, in place of a blank one.
    const std::string blanks = "' ' || char(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, "
                               "22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 127)";
    const std::string ownInformation =
        "(SBC_informations IS NOT CLP_informations AND NOT (trim(IFNULL(CLP_informations, ''), " + blanks +
        ") = '' AND trim(IFNULL(SBC_informations, ''), " + blanks +
        ") <> '' AND SCL_id = (SELECT MIN(first.SCL_id) FROM TBL_SBC_CLP_LINK AS first WHERE first.SCL_CLP_id = "
        "CLP_id)))";
    const std::string subscriberSet =
        "(NULLIF(SBC_lastname, '') IS NOT NULL OR NULLIF(SBC_firstname, '') IS NOT NULL "
        "OR NULLIF(SCL_start_date, 0) IS NOT NULL OR NULLIF(SCL_end_date, 0) IS NOT NULL OR " +
        ownInformation + ")";
    add("SELECT EXISTS (SELECT 1 FROM TBL_SBC_CLP_LINK JOIN TBL_SUBSCRIBERS ON SBC_id = SCL_SBC_id JOIN "
        "TBL_COLLECT_POINT ON CLP_id = SCL_CLP_id WHERE " +
            subscriberSet + ");",
        std::string("SELECT CLP_card_order, ") + kPlaceMeter +
            ", SBC_lastname, SBC_firstname, NULLIF(SCL_start_date, 0), NULLIF(SCL_end_date, 0), SBC_informations FROM "
            "TBL_COLLECT_POINT JOIN TBL_SBC_CLP_LINK ON SCL_CLP_id = CLP_id JOIN TBL_SUBSCRIBERS ON SBC_id = "
            "SCL_SBC_id WHERE CLP_RND_id = ?1 AND " +
            subscriberSet + " ORDER BY CLP_card_order, CLP_id, SCL_id;",
        2,
        {{"SBC_lastname", false},
         {"SBC_firstname", false},
         {"SCL_start_date", true},
         {"SCL_end_date", true},
         {"SBC_informations", false}},
        "subscriber", placeWhat);
    add("SELECT EXISTS (SELECT 1 FROM TBL_SUBSCRIBERS WHERE SBC_ADR_id > 0);",
        std::string("SELECT CLP_card_order, ") + kPlaceMeter +
            ", ADR_field1, ADR_field2, ADR_zipcode, ADR_city FROM TBL_COLLECT_POINT JOIN TBL_SBC_CLP_LINK ON "
            "SCL_CLP_id = CLP_id JOIN TBL_SUBSCRIBERS ON SBC_id = SCL_SBC_id JOIN TBL_ADDRESS ON ADR_id = SBC_ADR_id "
            "WHERE CLP_RND_id = ?1 AND SBC_ADR_id > 0 ORDER BY CLP_card_order, CLP_id, SCL_id;",
        2, address, "subscriber's address", placeWhat);

    // A reading's module index goes on its module's radio line; one by hand has none.
    const std::vector<std::string> readingValues = {
        "NULLIF(RDS_average, 0)", "NULLIF(RDS_tendency, 0)",
        "CASE WHEN IFNULL(RDS_MRL_id, -1) <= 0 THEN NULLIF(RDS_radio_index, 0) END", "NULLIF(RDS_extend_value, 0)"};
    add("SELECT EXISTS (SELECT 1 FROM TBL_READS WHERE " + anyOf(readingValues) + ");",
        std::string("SELECT ") + kReadingOwner + ", RDS_date, RDS_meter_index" + listOf(readingValues) + kRoundReads +
            " WHERE CLP_RND_id = ?1 AND " + anyOf(readingValues) + " ORDER BY CLP_card_order, CLP_id, CML_id, RDS_id;",
        6, {{"RDS_average", false}, {"RDS_tendency", false}, {"RDS_radio_index", false}, {"RDS_extend_value", false}},
        nullptr, readingWhat);
    add("SELECT EXISTS (SELECT 1 FROM TBL_RDS_RDE_LINK);",
        std::string("SELECT ") + kReadingOwner +
            ", RDS_date, RDS_meter_index, IFNULL(RDE_errorid || ' ' || RDE_errortag, 'id ' || REL_RDE_id), "
            "REL_check" +
            kRoundReads +
            " JOIN TBL_RDS_RDE_LINK ON REL_RDS_id = RDS_id LEFT JOIN TBL_READS_ERROR ON RDE_id = REL_RDE_id WHERE "
            "CLP_RND_id = ?1 ORDER BY CLP_card_order, CLP_id, CML_id, RDS_id, REL_id;",
        6, {{"REL_RDE_id", false}, {"REL_check", false}}, "read error", readingWhat);
    // A "RAWStatus" value of a reading through a module is the module status its radio
    // line carries (a reading by hand has no radio line: its values are named). No line
    // carries a "RAWAlarm" value of the reader's: a history slot's digit is an office
    // reading's, kept in the history table. The start of an alarm is its reading's date
    // unless the reader said otherwise. 0 is none, as the database's own alarms hold it.
    const std::vector<std::string> alarmValues = {
        "CASE WHEN NULLIF(LRM_start_date, 0) <> RDS_date THEN LRM_start_date END", "NULLIF(LRM_end_date, 0)",
        "NULLIF(LRM_threshold, 0)",
        "CASE WHEN IFNULL(TLR_short_name, '') <> 'RAWStatus' OR IFNULL(RDS_MRL_id, -1) <= 0 THEN NULLIF(LRM_value, 0) "
        "END"};
    const std::string alarms = " JOIN TBL_ALARM ON LRM_RDS_id = RDS_id LEFT JOIN TBL_TYPE_ALARM ON TLR_id = LRM_TLR_id";
    add("SELECT EXISTS (SELECT 1 FROM TBL_ALARM JOIN TBL_READS ON RDS_id = LRM_RDS_id LEFT JOIN TBL_TYPE_ALARM ON "
        "TLR_id = LRM_TLR_id WHERE " +
            anyOf(alarmValues) + ");",
        std::string("SELECT ") + kReadingOwner + ", RDS_date, RDS_meter_index, LRM_TLR_id, TLR_short_name" +
            listOf(alarmValues) + kRoundReads + alarms + " WHERE CLP_RND_id = ?1 AND " + anyOf(alarmValues) +
            " ORDER BY CLP_card_order, CLP_id, CML_id, RDS_id, LRM_id;",
        8, {{"LRM_start_date", true}, {"LRM_end_date", true}, {"LRM_threshold", false}, {"LRM_value", false}}, nullptr,
        [](sqlite3_stmt* row) {
            return readingOwner(row) + ", alarm " + std::to_string(sql::columnInteger(row, 6, -1)) + " " +
                   quoted(sql::columnText(row, 7)) + " on its reading of " + timeText(sql::columnInteger(row, 4, 0)) +
                   " (index " + UnloadOutput::shownValue(row, 5, false) + ")";
        });
    std::vector<std::string> moduleValues;
    std::vector<Named> modules = moduleColumns();
    for (const Named& n : modules)
        moduleValues.push_back(setOrNull(n.column));
    add("SELECT EXISTS (SELECT 1 FROM TBL_MTR_RDO_LINK JOIN TBL_RADIO ON RDO_id = MRL_RDO_id WHERE " +
            anyOf(moduleValues) + ");",
        "SELECT MTR_serial_number, RDO_serial_number" + listOf(moduleValues) + kRoundMeters +
            " JOIN TBL_MTR_RDO_LINK ON MRL_MTR_id = MTR_id JOIN TBL_RADIO ON RDO_id = MRL_RDO_id WHERE CLP_RND_id = ?1 "
            "AND " +
            anyOf(moduleValues) + " ORDER BY CLP_card_order, CLP_id, CML_id, MRL_id;",
        2, modules, nullptr, [](sqlite3_stmt* row) {
            return "the radio module of meter " + shownSerial(sql::columnText(row, 0)) + ", module " +
                   quoted(sql::columnText(row, 1));
        });
}

UncarriedValues::~UncarriedValues() = default;

std::vector<std::string> UncarriedValues::namedColumns() {
    std::vector<std::string> columns;
    for (const std::unique_ptr<Kind>& kind : UncarriedValues().m_kinds)
        for (const Named& n : kind->named)
            columns.push_back(n.column);
    return columns;
}

void UncarriedValues::unload(long long roundId, UnloadOutput& out) {
    for (const std::unique_ptr<Kind>& kind : m_kinds)
        unloadKind(*kind, roundId, out);
}

void UncarriedValues::unloadKind(Kind& kind, long long roundId, UnloadOutput& out) {
    if (!kind.any)
        kind.any = kind.exists.firstInteger().value_or(1) != 0;
    if (!*kind.any)
        return;
    out.check(kind.rows.integer(1, roundId).rows([&](sqlite3_stmt* row) {
        const std::string what = kind.what(row);
        if (kind.whole) {
            std::string parts;
            for (std::size_t k = 0; k < kind.named.size(); ++k)
                parts += (k == 0 ? "" : ", ") + column_destinations::nameOf(kind.named[k].column) + " " +
                         UnloadOutput::shownValue(row, kind.lead + static_cast<int>(k), kind.named[k].date);
            out.warn(what + ": its " + kind.whole + " (" + parts + ") has no line to go on: not written.");
            return;
        }
        for (std::size_t k = 0; k < kind.named.size(); ++k) {
            const int column = kind.lead + static_cast<int>(k);
            if (sqlite3_column_type(row, column) == SQLITE_NULL)
                continue;
            const std::string& name = kind.named[k].column;
            // A module index of a reading by hand: its field is a radio line's.
            const std::string why =
                name == "RDS_radio_index" ? " (a reading by hand has no radio line)" : std::string();
            out.uncarried(what, name, UnloadOutput::shownValue(row, column, kind.named[k].date), why);
        }
    }),
              "values no line carries");
}

} // namespace engine
