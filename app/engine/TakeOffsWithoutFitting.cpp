/*
 * Collects the take-off rows whose module has no ended fitting left and names them in Warn
 * messages during an unload. read runs its query once and builds one TakeOff per row, with its
 * Warn text already formatted and an index by module id. of serves the radio lines, and
 * unloadRound warns about the unfitted take-offs per round. Both call read, so whichever runs
 * first pays for the query. The two SQL conditions are also spliced into RoundRemoval's
 * statements.
 */
#include "TakeOffsWithoutFitting.h"

#include "ColumnDestinations.h"
#include "EngineText.h"

namespace engine {

namespace sql = engine_sql;

namespace {

// The module row's own settings no line has a field for, as the column destinations
// list them: NULL, 0 and the empty text are none.
std::vector<std::string> ownSettings() {
    // Only TBL_RADIO columns are kept, and their order fixes the result columns from 11 upward in
    // read.
    std::vector<std::string> columns;
    for (const column_destinations::Destination* d : column_destinations::moduleSettings())
        if (std::string(d->table) == "TBL_RADIO")
            columns.push_back(d->column);
    return columns;
}

std::string takeOffsSql() {
    std::string settings;
    for (const std::string& column : ownSettings())
        settings += ", NULLIF(NULLIF(" + column + ", 0), '')";
    // Column 2 is whether any fitting remains, column 3 whether the module row exists. The WHERE
    // drops take-offs that have an ended fitting, and IFNULL counts a NULL end date as not ended.
    return "SELECT UMR_RDO_id, UMR_date, EXISTS (SELECT 1 FROM TBL_MTR_RDO_LINK WHERE MRL_RDO_id = UMR_RDO_id), "
           "RDO_id IS NOT NULL, RDO_serial_number, RMD_type, RDO_internal_serial_number, RDO_decryptKey, "
           "RMD_index_limit, RDO_read_try_count, RDO_last_read_try_date" +
           settings +
           " FROM TBL_UNMOUT_RADIO LEFT JOIN TBL_RADIO ON RDO_id = UMR_RDO_id LEFT JOIN TBL_RADIO_MODEL ON RMD_id = "
           "RDO_RMD_id WHERE NOT EXISTS (SELECT 1 FROM TBL_MTR_RDO_LINK WHERE MRL_RDO_id = UMR_RDO_id AND "
           "IFNULL(MRL_end_date, 0) > 0) ORDER BY UMR_id;";
}

} // namespace

const char* const TakeOffsWithoutFitting::kUnfitted =
    "NOT EXISTS (SELECT 1 FROM TBL_MTR_RDO_LINK WHERE MRL_RDO_id = UMR_RDO_id)";

// A link id of 0, a negative one or NULL fails the > 0 test, so readings taken by hand never
// count.
const char* const TakeOffsWithoutFitting::kNamesAFittingGone =
    "(EXISTS (SELECT 1 FROM TBL_READS_HISTORY WHERE RDH_CML_id = CML_id AND RDH_MRL_id > 0 AND NOT EXISTS (SELECT 1 "
    "FROM TBL_MTR_RDO_LINK WHERE MRL_id = RDH_MRL_id)) OR EXISTS (SELECT 1 FROM TBL_READS WHERE RDS_CML_id = CML_id "
    "AND RDS_MRL_id > 0 AND NOT EXISTS (SELECT 1 FROM TBL_MTR_RDO_LINK WHERE MRL_id = RDS_MRL_id)))";

// Only the statements are prepared here; every query waits until read or unloadRound runs it.
TakeOffsWithoutFitting::TakeOffsWithoutFitting()
    : m_takeOffsQuery(takeOffsSql()),
      m_metersNamingOne(std::string("SELECT MTR_serial_number FROM TBL_COLLECT_POINT JOIN TBL_CLP_MTR_LINK ON "
                                    "CML_CLP_id = CLP_id JOIN TBL_METER ON MTR_id = CML_MTR_id WHERE CLP_RND_id = ?1 "
                                    "AND ") +
                        kNamesAFittingGone + " ORDER BY CLP_card_order, CLP_id, CML_id;"),
      m_anyRoundNamesOneQuery(std::string("SELECT EXISTS (SELECT 1 FROM TBL_COLLECT_POINT JOIN TBL_CLP_MTR_LINK ON "
                                          "CML_CLP_id = CLP_id JOIN TBL_ROUNDS ON RND_id = CLP_RND_id WHERE ") +
                              kNamesAFittingGone + ");") {}

void TakeOffsWithoutFitting::read(const UnloadOutput& out) {
    if (m_read)
        return;
    // The flag is set before the query runs, so a failing query is not run again in this unload.
    m_read = true;
    const std::vector<std::string> settings = ownSettings();
    out.check(m_takeOffsQuery.rows([&](sqlite3_stmt* row) {
        TakeOff t;
        t.module = sql::columnInteger(row, 0, -1);
        t.date = sql::columnInteger(row, 1, 0);
        t.fitted = sql::columnInteger(row, 2, 0) != 0;
        // The LEFT JOIN found no module row, so only the id can name it.
        if (sql::columnInteger(row, 3, 0) == 0) {
            t.named = "module id " + std::to_string(t.module);
            t.held = "its module row is no longer on the handheld either";
        } else {
            t.named = "module " + quoted(sql::columnText(row, 4));
            t.held =
                "its module row holds the module reference " + quoted(sql::columnText(row, 5)) +
                ", module internal serial number " + quoted(sql::columnText(row, 6)) + ", module data " +
                quoted(sql::columnText(row, 7)) + ", maximum index " + UnloadOutput::shownValue(row, 8) +
                ", failed read count " + std::to_string(sql::columnInteger(row, 9, 0)) + ", last failed read " +
                (sql::columnInteger(row, 10, 0) != 0 ? timeText(sql::columnInteger(row, 10, 0)) : std::string("none"));
            // Only settings that hold a value after the NULLIF wrapping are added to the text.
            for (std::size_t k = 0; k < settings.size(); ++k) {
                const int column = 11 + static_cast<int>(k);
                if (sqlite3_column_type(row, column) != SQLITE_NULL)
                    t.held +=
                        ", " + column_destinations::nameOf(settings[k]) + " " + UnloadOutput::shownValue(row, column);
            }
        }
        // When this stays false, unloadRound skips its per-round meter query entirely.
        m_anyUnfitted = m_anyUnfitted || !t.fitted;
        // emplace keeps the first row per module in UMR_id order, so of returns the earliest one,
        // while unloadRound still warns about every row.
        m_byModule.emplace(t.module, m_takeOffs.size());
        m_takeOffs.push_back(std::move(t));
    }),
              "radio modules taken off");
}

const TakeOffsWithoutFitting::TakeOff* TakeOffsWithoutFitting::of(long long module, const UnloadOutput& out) {
    read(out);
    const auto found = m_byModule.find(module);
    // The pointer stays valid because m_takeOffs never changes once read has finished.
    return found == m_byModule.end() ? nullptr : &m_takeOffs[found->second];
}

void TakeOffsWithoutFitting::unloadRound(long long roundId, bool first, UnloadOutput& out) {
    read(out);
    if (!m_anyUnfitted)
        return;
    std::vector<std::wstring> meters;
    // Rows arrive sorted by card order, and only a repeat of the previous serial is dropped.
    out.check(m_metersNamingOne.integer(1, roundId).rows([&](sqlite3_stmt* row) {
        const std::wstring serial = sql::columnText(row, 0);
        if (meters.empty() || meters.back() != serial)
            meters.push_back(serial);
    }),
              "readings of fittings no longer on the handheld");
    std::string lead, why;
    if (!meters.empty()) {
        std::string names;
        for (const std::wstring& serial : meters)
            names += (names.empty() ? "" : ", ") + shownSerial(serial);
        // A single meter is named in the lead; with several, the lead stays generic and why lists
        // them.
        lead = meters.size() == 1 ? "the radio module of meter " + names + ", a fitting no longer on the handheld"
                                  : std::string("the radio module of a fitting no longer on the handheld");
        why = meters.size() == 1 ? "the round's readings of meter " + names + " name a fitting no longer there"
                                 : "the round's readings of meters " + names + " name fittings no longer there";
    } else {
        // When this round names no gone fitting, only the first round can warn, and only if no
        // round names one.
        if (!first)
            return;
        if (!m_anyRoundNamesOne)
            m_anyRoundNamesOne = m_anyRoundNamesOneQuery.firstInteger().value_or(1) != 0;
        if (*m_anyRoundNamesOne)
            return;
        lead = "the radio module of a fitting no longer on the handheld";
        why = "and no round's readings name a fitting no longer there";
    }
    // Every unfitted take-off is repeated for each round that qualifies.
    for (const TakeOff& t : m_takeOffs)
        if (!t.fitted)
            out.warn(lead + ": " + t.named + " taken off on " + timeText(t.date) +
                     ": no line can say so (the handheld fits the module on no meter" + (meters.empty() ? ", " : "; ") +
                     why + "); " + t.held + ": not written.");
}

} // namespace engine
