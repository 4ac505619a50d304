/*
 * Declares a builder that turns a round's rows in the handheld database into the lines that follow
 * its header and each meter line, handing every built line to the Put callback. A round's three
 * EXISTS statements take its id as ?1 and set m_history, m_radios and m_answers. m_answersOf reads
 * all enquiry results of the round's meters in one pass, grouped by meter id into m_roundAnswers.
 * The per-meter writers then bind the Meter's ids to prepared statements. The alarm, status and
 * remote-method ids come from one-row lookups and are kept in optionals for reuse.
 */
#pragma once

#include "EngineSql.h"

#include <MeterSubscriberQuarnModel.h>
#include <QuarnLine.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <string>

namespace engine {

// Builds, from what the handheld database holds, the lines that follow a round's
// header (its enquiry pages) and a meter's line (its radio modules, meter changes,
// extended radio readings, enquiry answers and GPS position), each through its
// line model. A round is asked once which of these it holds, so that a round
// without them costs its meters nothing.
class RoundLinesUnload {
public:
    using Put = std::function<void(QuarnLine::quarnLine_t&)>;

    // What the meter line's query gives of one meter.
    struct Meter {
        // The ids default to -1, which no database row id takes, until the meter line's query
        // fills them.
        long long meterId = -1;
        long long linkId = -1;
        long long replacementId = -1;
        // Bound as GPS_id to m_positionOf; empty when the meter has no position row.
        std::optional<long long> positionId;
        std::wstring serial;
        std::wstring roundCode;
        std::wstring modelReference;
        std::optional<double> unit;
        std::wstring indexMax;
    };

    // Every line this class builds reaches the caller only through this callback.
    explicit RoundLinesUnload(Put put);

    // Binds roundId as ?1 of the EXISTS statements and of m_answersOf; roundCode is what put later
    // receives.
    void startRound(long long roundId, const std::wstring& roundCode);
    // Runs m_pages for the round, then the codes of each page and its lines, with the lines' codes
    // in turn.
    void writePages(long long roundId);
    // The billing history slots of a meter line.
    void fillHistory(MeterSubscriberQuarnModel& meter, long long linkId);
    // Writes the follower lines in this order: radio modules, meter changes, extended readings,
    // answers, then the GPS position.
    void writeLinesOf(const Meter& meter);

private:
    // what names the kind of line being written.
    template <typename Model> void put(Model& model, const std::string& what, const std::wstring& roundCode);
    // The RAWAlarm id, bound as ?2 or ?3 of the reading queries so that their subqueries pick that
    // alarm's latest value.
    long long alarmKind();
    long long statusKind();
    // The lowest RMT_id whose value is 'T', bound as ?2 of m_extendedOf.
    long long remoteMethod();
    void writeRadios(const Meter& meter);
    void writeChanges(const Meter& meter);
    void writeExtendedReadings(const Meter& meter);
    void writeAnswers(const Meter& meter);
    void writePosition(const Meter& meter);

    // One answer, as the round's answers are read at its start: the results table has
    // no index by meter, so a question per meter would read it whole each time.
    struct Answer {
        std::wstring page;
        long long order;
        std::wstring mode;
        std::wstring code;
        std::wstring text;
        // From ENQ_RST_modifDate.
        long long date;
    };

    Put m_put;
    // Keyed by ENQ_RST_MTR_id, so writeAnswers can look up a meter without a query. Each vector
    // keeps m_answersOf's page, line and result order.
    std::map<long long, std::vector<Answer>> m_roundAnswers;
    std::wstring m_roundCode;
    // True when the round has at least one history row that m_historyOf would return, so a false
    // flag means no meter of the round can fill a slot.
    bool m_history = false;
    bool m_radios = false;
    bool m_answers = false;
    std::optional<long long> m_alarmKind;
    std::optional<long long> m_statusKind;
    std::optional<long long> m_remoteMethod;

    // Uses the same filter as m_historyOf: billing rows only, not previous reads, and not tied to
    // a radio link.
    engine_sql::Statement m_hasHistory{
        "SELECT EXISTS (SELECT 1 FROM TBL_READS_HISTORY JOIN TBL_CLP_MTR_LINK ON CML_id = RDH_CML_id "
        "JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id WHERE CLP_RND_id = ?1 AND RDH_from_facturation = 1 "
        "AND RDH_previous_read = 0 AND RDH_MRL_id IS NULL);"};
    engine_sql::Statement m_hasRadios{"SELECT EXISTS (SELECT 1 FROM TBL_MTR_RDO_LINK JOIN TBL_CLP_MTR_LINK ON "
                                      "CML_MTR_id = MRL_MTR_id JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id "
                                      "WHERE CLP_RND_id = ?1);"};
    engine_sql::Statement m_hasAnswers{"SELECT EXISTS (SELECT 1 FROM TBL_ENQUIRY_RESULT JOIN TBL_CLP_MTR_LINK ON "
                                       "CML_MTR_id = ENQ_RST_MTR_id JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id "
                                       "WHERE CLP_RND_id = ?1);"};
    // Returns at most four slots, oldest id first. RMT_value is null when the reading has no
    // method, because of the LEFT JOIN.
    engine_sql::Statement m_historyOf{"SELECT RMT_value, RDH_end_date, RDH_consumption FROM TBL_READS_HISTORY "
                                      "LEFT JOIN TBL_READ_METHOD ON RMT_id = RDH_RMT_id WHERE RDH_CML_id = ?1 AND "
                                      "RDH_from_facturation = 1 AND RDH_previous_read = 0 AND RDH_MRL_id IS NULL "
                                      "ORDER BY RDH_id LIMIT 4;"};
    engine_sql::Statement m_alarmKindQuery{
        "SELECT TLR_id FROM TBL_TYPE_ALARM WHERE TLR_short_name = 'RAWAlarm' LIMIT 1;"};
    engine_sql::Statement m_statusKindQuery{
        "SELECT TLR_id FROM TBL_TYPE_ALARM WHERE TLR_short_name = 'RAWStatus' LIMIT 1;"};
    engine_sql::Statement m_remoteMethodQuery{
        "SELECT RMT_id FROM TBL_READ_METHOD WHERE RMT_value = 'T' ORDER BY RMT_id LIMIT 1;"};
    // Returns pages grouped by the round's enquiry links, each group in its own page order. EPL_id
    // breaks ties.
    engine_sql::Statement m_pages{"SELECT ENQ_PGE_id, ENQ_PGE_num, EPL_order FROM TBL_ENQ_RND_LINK JOIN "
                                  "TBL_ENQ_PGE_LINK ON EPL_ENQ_id = ERL_ENQ_id JOIN TBL_ENQUIRY_PAGE ON "
                                  "ENQ_PGE_id = EPL_PGE_id WHERE ERL_RND_id = ?1 ORDER BY ERL_id, EPL_order, EPL_id;"};
    engine_sql::Statement m_pageCodes{"SELECT ENQ_CDE_code, ENQ_CDE_text FROM TBL_ENQ_PGE_CDE_LINK JOIN "
                                      "TBL_ENQUIRY_CODE ON ENQ_CDE_id = PCL_CDE_id WHERE PCL_PGE_id = ?1 "
                                      "ORDER BY PCL_id;"};
    engine_sql::Statement m_pageLines{"SELECT ENQ_LNE_id, PLL_order, ENQ_LBL_text, ENQ_LNE_type, ENQ_LNE_size FROM "
                                      "TBL_ENQ_PGE_LNE_LINK JOIN TBL_ENQUIRY_LINE ON ENQ_LNE_id = PLL_LNE_id LEFT "
                                      "JOIN TBL_ENQUIRY_LABEL ON ENQ_LBL_id = ENQ_LNE_LBL_id WHERE PLL_PGE_id = ?1 "
                                      "ORDER BY PLL_order, PLL_id;"};
    engine_sql::Statement m_lineCodes{"SELECT ENQ_CDE_code FROM TBL_ENQ_CDE_LNE_LINK JOIN TBL_ENQUIRY_CODE ON "
                                      "ENQ_CDE_id = CLL_CDE_id WHERE CLL_LNE_id = ?1 ORDER BY CLL_order, CLL_id;"};
    // Returns only links still open, meaning the end date is null or 0. The model columns are null
    // for a radio without a model.
    engine_sql::Statement m_radiosOf{
        "SELECT MRL_id, MRL_start_date, MRL_MTR_sensor_port, MRL_from_maker, RDO_serial_number, "
        "RDO_internal_serial_number, RDO_decryptKey, RDO_read_try_count, RDO_last_read_try_date, RMD_type, "
        "RMD_index_limit FROM TBL_MTR_RDO_LINK JOIN TBL_RADIO ON RDO_id = MRL_RDO_id LEFT JOIN TBL_RADIO_MODEL ON "
        "RMD_id = RDO_RMD_id WHERE MRL_MTR_id = ?1 AND (MRL_end_date IS NULL OR MRL_end_date = 0) ORDER BY MRL_id;"};
    // Returns the newest previous read of one radio link. Each subquery keeps only the last alarm
    // row of its kind; ?2 and ?3 are the two alarm kinds.
    engine_sql::Statement m_previousRadioRead{
        "SELECT RDH_end_date, RDH_meter_index, RDH_radio_index, (SELECT LRM_value FROM TBL_ALARM WHERE "
        "LRM_TLR_id = ?2 AND LRM_RDH_id = RDH_id ORDER BY LRM_id DESC LIMIT 1), (SELECT LRM_value FROM TBL_ALARM "
        "WHERE LRM_TLR_id = ?3 AND LRM_RDH_id = RDH_id ORDER BY LRM_id DESC LIMIT 1) FROM TBL_READS_HISTORY WHERE "
        "RDH_MRL_id = ?1 AND RDH_previous_read = 1 ORDER BY RDH_end_date DESC, RDH_id DESC LIMIT 1;"};
    // Returns a reading taken on the handheld. Rows marked current come first, then the newest by
    // date.
    engine_sql::Statement m_handheldRadioRead{
        "SELECT RDS_date, RDS_meter_index, RDS_radio_index, (SELECT LRM_value FROM TBL_ALARM WHERE "
        "LRM_TLR_id = ?2 AND LRM_RDS_id = RDS_id ORDER BY LRM_id DESC LIMIT 1), (SELECT LRM_value FROM TBL_ALARM "
        "WHERE LRM_TLR_id = ?3 AND LRM_RDS_id = RDS_id ORDER BY LRM_id DESC LIMIT 1) FROM TBL_READS WHERE "
        "RDS_MRL_id = ?1 ORDER BY RDS_current DESC, RDS_date DESC, RDS_id DESC LIMIT 1;"};
    // Returns the newest history reading of the link that is neither a previous read, nor tied to
    // a method, nor a slot of another reading.
    engine_sql::Statement m_currentRadioRead{
        "SELECT RDH_end_date, RDH_meter_index, RDH_radio_index, (SELECT LRM_value FROM TBL_ALARM WHERE "
        "LRM_TLR_id = ?2 AND LRM_RDH_id = RDH_id ORDER BY LRM_id DESC LIMIT 1), (SELECT LRM_value FROM TBL_ALARM "
        "WHERE LRM_TLR_id = ?3 AND LRM_RDH_id = RDH_id ORDER BY LRM_id DESC LIMIT 1) FROM TBL_READS_HISTORY WHERE "
        "RDH_MRL_id = ?1 AND RDH_previous_read = 0 AND RDH_RMT_id IS NULL AND RDH_RDH_history_parent_id IS NULL "
        "ORDER BY RDH_end_date DESC, RDH_id DESC LIMIT 1;"};
    // ?1 is a link id. The subquery returns the index of the link's earliest previous read, or
    // null when it has none.
    engine_sql::Statement m_changeOf{
        "SELECT c.CML_start_date, c.CML_CML_replacement_id, MTR_serial_number, MMD_wheels, (SELECT RDH_meter_index "
        "FROM TBL_READS_HISTORY WHERE RDH_CML_id = c.CML_id AND RDH_previous_read = 1 AND RDH_MRL_id IS NULL ORDER "
        "BY RDH_end_date, RDH_id LIMIT 1) FROM TBL_CLP_MTR_LINK c JOIN TBL_METER ON MTR_id = c.CML_MTR_id LEFT JOIN "
        "TBL_METER_MODEL ON MMD_id = MTR_MMD_id WHERE c.CML_id = ?1;"};
    // Every extended reading has the same method: "+" keeps the search on the
    // installation's index rather than on the method's.
    engine_sql::Statement m_extendedOf{
        "SELECT RDH_id, RDH_end_date, RDH_meter_index, RDH_extend_value, RDO_serial_number, RMD_type, "
        "MRL_MTR_sensor_port, (SELECT LRM_value FROM TBL_ALARM WHERE LRM_TLR_id = ?3 AND LRM_RDH_id = RDH_id ORDER "
        "BY LRM_id DESC LIMIT 1) FROM TBL_READS_HISTORY JOIN TBL_MTR_RDO_LINK ON MRL_id = RDH_MRL_id JOIN TBL_RADIO "
        "ON RDO_id = MRL_RDO_id LEFT JOIN TBL_RADIO_MODEL ON RMD_id = RDO_RMD_id WHERE RDH_CML_id = ?1 AND "
        "+RDH_RMT_id = ?2 AND RDH_RDH_history_parent_id IS NULL ORDER BY RDH_id;"};
    // Returns up to 18 slots of one extended reading, which are its child rows, in id order. ?2 is
    // the alarm kind whose latest value each slot carries.
    engine_sql::Statement m_extendedSlots{
        "SELECT RDH_end_date, RDH_meter_index, (SELECT LRM_value FROM TBL_ALARM WHERE LRM_TLR_id = ?2 AND "
        "LRM_RDH_id = RDH_id ORDER BY LRM_id DESC LIMIT 1) FROM TBL_READS_HISTORY WHERE "
        "RDH_RDH_history_parent_id = ?1 ORDER BY RDH_id LIMIT 18;"};
    // Returns every result of every meter linked to the round in a single read, sorted by meter
    // first so that each meter's answers are adjacent. The code is null when the result names no
    // code.
    engine_sql::Statement m_answersOf{
        "SELECT ENQ_PGE_num, PLL_order, ENQ_LNE_mode, ENQ_CDE_code, ENQ_RST_text, ENQ_RST_modifDate, ENQ_RST_MTR_id "
        "FROM "
        "TBL_ENQUIRY_RESULT JOIN TBL_ENQUIRY_LINE ON ENQ_LNE_id = ENQ_RST_LNE_id JOIN TBL_ENQ_PGE_LNE_LINK ON "
        "PLL_LNE_id = ENQ_LNE_id JOIN TBL_ENQUIRY_PAGE ON ENQ_PGE_id = PLL_PGE_id JOIN TBL_ENQ_PGE_LINK ON "
        "EPL_PGE_id = ENQ_PGE_id LEFT JOIN TBL_ENQUIRY_CODE ON ENQ_CDE_id = ENQ_RST_CDE_id WHERE ENQ_RST_MTR_id IN "
        "(SELECT CML_MTR_id FROM TBL_CLP_MTR_LINK JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id WHERE CLP_RND_id = ?1) "
        "ORDER BY ENQ_RST_MTR_id, EPL_order, EPL_id, PLL_order, ENQ_RST_id;"};
    // Returns at most one row, since GPS_id selects a single position.
    engine_sql::Statement m_positionOf{"SELECT GPS_latitude, GPS_longitude, GPS_altitude, GPS_accuracy, GPS_date, "
                                       "GPS_type_score, GPS_score FROM TBL_GPS_POSITION WHERE GPS_id = ?1;"};
};

} // namespace engine
