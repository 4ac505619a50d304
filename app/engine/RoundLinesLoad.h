/*
 * Declares the loader that writes the lines following each meter of a round file into the
 * database. A round's enquiry pages are inserted once through insertPages; each batch of meters
 * then gets its GPS rows from insertPositions, and insertAfterMeters adds the rows that need
 * meter, place and link ids already in place. The Page, radio model, radio serial and alarm kind
 * caches live in members and are shared by every call of one load. The counts gathered by drop are
 * written out by logDropped.
 */
#pragma once

#include "EngineSql.h"
#include "MeterLines.h"

#include <EnquiryDefinitionQuarnModel.h>
#include <QF.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// Loads what follows the meter lines of a round file (radio modules, meter changes,
// extended radio readings, enquiry pages and answers, GPS positions) with the
// statements of one round load: compiled once, values bound, rows of a batch of
// meters inserted together. It also counts what a file carries that no column holds.
class RoundLinesLoad {
public:
    // The meter model of these wheels and fluid (made when missing).
    using ModelOf = std::function<long long(int wheels, QF::MeterFluid fluid)>;
    // A user's id by code (added when the handheld does not know it).
    using UserOf = std::function<long long(const std::wstring& code)>;

    // The stamp is kept in the const m_stamp for the whole load, and modelOf is held to give a
    // meter model id for a wheel count and fluid.
    RoundLinesLoad(long long stamp, ModelOf modelOf);

    // The enquiry of a round: one per round holding pages.
    void insertPages(long long roundId, const std::vector<EnquiryDefinitionQuarnModel>& pages);
    // The GPS rows of a batch; ids[i] is the position of meter i or nothing.
    void insertPositions(const std::vector<MeterLines>& meters, std::vector<std::optional<long long>>& ids);
    // Rows hanging off the meters of a batch once they and their links are in.
    void insertAfterMeters(const std::vector<MeterLines>& meters, long long firstPlace, long long firstMeter,
                           long long firstLink);

    // What no column holds, by kind; one Warn line per kind met.
    void drop(const std::string& kind, long long count = 1);
    // Writes one line per kind held in m_dropped, naming the file. It is const, so it only reads
    // the counts.
    void logDropped(const std::string& file) const;

private:
    // Ids kept for one enquiry page while it is loaded: its row id, a line id and a mode for each
    // area (-1 and NotSet until set), and answer code ids by their letter.
    struct Page {
        long long id = -1;
        long long lines[EnquiryDefinitionQuarnModel::AREAS] = {-1, -1, -1, -1, -1};
        QF::EnquiryAreaMode modes[EnquiryDefinitionQuarnModel::AREAS] = {
            QF::EnquiryAreaMode::NotSet, QF::EnquiryAreaMode::NotSet, QF::EnquiryAreaMode::NotSet,
            QF::EnquiryAreaMode::NotSet, QF::EnquiryAreaMode::NotSet};
        std::map<wchar_t, long long> codes;
    };

    // Takes the Page by non-const reference, so a code id it settles can be recorded in
    // page.codes.
    long long codeOf(Page& page, wchar_t code);
    long long radioModel(const std::wstring& reference, long long indexLimit);
    long long alarmKind();
    long long statusKind();
    void loadRadioSerials();
    void insertChanges(const MeterLines& meter, long long place, long long meterId, long long link);
    void insertAnswers(const MeterLines& meter, long long meterId);

    const long long m_stamp;
    ModelOf m_modelOf;
    // Page caches keyed by a wide string, so later calls of one load reach the ids made earlier.
    std::map<std::wstring, Page> m_pages;
    // Radio model ids keyed by reference and index limit, the same pair that radioModel takes.
    std::map<std::pair<std::wstring, long long>, long long> m_radioModels;
    // An empty optional means the radio serials have not been read yet; a present but empty map
    // means they were read and none were found.
    std::optional<std::map<std::wstring, long long>> m_radioSerials;
    // The alarm and status kind ids are cached once found, so TBL_TYPE_ALARM is queried at most
    // once for each.
    std::optional<long long> m_alarmKind;
    std::optional<long long> m_statusKind;
    std::map<std::string, long long> m_dropped;

    // DEFAULT VALUES lets a new enquiry row be made without binding anything; only the new row's
    // id matters.
    engine_sql::Statement m_enquiry{"INSERT INTO TBL_ENQUIRY DEFAULT VALUES;"};
    engine_sql::Statement m_enquiryRound{"INSERT INTO TBL_ENQ_RND_LINK (ERL_ENQ_id, ERL_RND_id) VALUES (?1, ?2);"};
    engine_sql::Statement m_page{"INSERT INTO TBL_ENQUIRY_PAGE (ENQ_PGE_num) VALUES (?1);"};
    engine_sql::Statement m_pageLink{
        "INSERT INTO TBL_ENQ_PGE_LINK (EPL_ENQ_id, EPL_PGE_id, EPL_order) VALUES (?1, ?2, ?3);"};
    engine_sql::Statement m_code{"INSERT INTO TBL_ENQUIRY_CODE (ENQ_CDE_code, ENQ_CDE_text) VALUES (?1, ?2);"};
    engine_sql::Statement m_pageCode{"INSERT INTO TBL_ENQ_PGE_CDE_LINK (PCL_PGE_id, PCL_CDE_id) VALUES (?1, ?2);"};
    engine_sql::Statement m_label{"INSERT INTO TBL_ENQUIRY_LABEL (ENQ_LBL_text) VALUES (?1);"};
    // Lines are inserted with no mode. m_lineMode sets ENQ_LNE_mode afterwards through the line
    // id.
    engine_sql::Statement m_line{"INSERT INTO TBL_ENQUIRY_LINE (ENQ_LNE_LBL_id, ENQ_LNE_type, ENQ_LNE_size, "
                                 "ENQ_LNE_mode) VALUES (?1, ?2, ?3, NULL);"};
    engine_sql::Statement m_pageLine{
        "INSERT INTO TBL_ENQ_PGE_LNE_LINK (PLL_PGE_id, PLL_LNE_id, PLL_order) VALUES (?1, ?2, ?3);"};
    engine_sql::Statement m_lineCode{
        "INSERT INTO TBL_ENQ_CDE_LNE_LINK (CLL_LNE_id, CLL_CDE_id, CLL_order) VALUES (?1, ?2, ?3);"};
    engine_sql::Statement m_lineMode{"UPDATE TBL_ENQUIRY_LINE SET ENQ_LNE_mode = ?2 WHERE ENQ_LNE_id = ?1;"};
    // A RowInsert takes the statement head, the placeholder group for one row and the count of
    // values bound per row. Here that count is 5, one for each ? in the group.
    engine_sql::RowInsert m_answers{"INSERT INTO TBL_ENQUIRY_RESULT (ENQ_RST_MTR_id, ENQ_RST_LNE_id, ENQ_RST_CDE_id, "
                                    "ENQ_RST_text, ENQ_RST_modifDate) VALUES ",
                                    "(?, ?, ?, ?, ?)", 5};

    // GPS_USR_id is the literal 1 in the row group, so only the seven remaining columns are bound
    // for each position.
    engine_sql::RowInsert m_positions{"INSERT INTO TBL_GPS_POSITION (GPS_USR_id, GPS_latitude, GPS_longitude, "
                                      "GPS_altitude, GPS_accuracy, GPS_date, GPS_type_score, GPS_score) VALUES ",
                                      "(1, ?, ?, ?, ?, ?, ?, ?)", 7};

    // IS rather than = is used so that a NULL index limit finds models whose limit is also NULL.
    // Ordering by RMD_id picks the oldest such model.
    engine_sql::Statement m_radioModel{"SELECT RMD_id FROM TBL_RADIO_MODEL WHERE RMD_type = ?1 AND RMD_index_limit IS "
                                       "?2 AND RMD_MNF_id = -1 AND RMD_model_id = 0 ORDER BY RMD_id LIMIT 1;"};
    // Writes the same RMD_MNF_id -1 and RMD_model_id 0 that m_radioModel filters on, so a model
    // added here is found by the next lookup.
    engine_sql::Statement m_newRadioModel{"INSERT INTO TBL_RADIO_MODEL (RMD_MNF_id, RMD_model_id, RMD_config, "
                                          "RMD_type, RMD_mode, RMD_index_limit) VALUES (-1, 0, '', ?1, '', ?2);"};
    engine_sql::Statement m_radioSerialsQuery{"SELECT RDO_id, RDO_serial_number FROM TBL_RADIO ORDER BY RDO_id;"};
    engine_sql::Statement m_updateRadio{"UPDATE TBL_RADIO SET RDO_RMD_id = ?2, RDO_internal_serial_number = ?3, "
                                        "RDO_decryptKey = ?4, RDO_read_try_count = ?5, RDO_last_read_try_date = ?6 "
                                        "WHERE RDO_id = ?1;"};
    // RDO_update is fixed to 0 in the row group, leaving six bound values.
    engine_sql::RowInsert m_radios{"INSERT INTO TBL_RADIO (RDO_RMD_id, RDO_serial_number, RDO_internal_serial_number, "
                                   "RDO_decryptKey, RDO_read_try_count, RDO_last_read_try_date, RDO_update) VALUES ",
                                   "(?, ?, ?, ?, ?, ?, 0)", 6};
    // MRL_update is the literal 0, so five values are bound for each fitting.
    engine_sql::RowInsert m_fittings{"INSERT INTO TBL_MTR_RDO_LINK (MRL_MTR_id, MRL_RDO_id, MRL_start_date, "
                                     "MRL_MTR_sensor_port, MRL_from_maker, MRL_update) VALUES ",
                                     "(?, ?, ?, ?, ?, 0)", 5};
    // The reading user is the literal 1, so ten of the eleven columns are bound for each row.
    engine_sql::RowInsert m_radioReads{
        "INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_RMT_id, RDH_MRL_id, RDH_RDH_history_parent_id, RDH_USR_id, "
        "RDH_end_date, RDH_start_date, RDH_meter_index, RDH_radio_index, RDH_extend_value, RDH_previous_read) VALUES ",
        "(?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)", 10};
    // LRM_RDS_id is fixed to -1; only the kind, reading id, start date and value are bound.
    engine_sql::RowInsert m_alarms{"INSERT INTO TBL_ALARM (LRM_TLR_id, LRM_RDS_id, LRM_RDH_id, LRM_start_date, "
                                   "LRM_value) VALUES ",
                                   "(?, -1, ?, ?, ?)", 4};
    engine_sql::Statement m_alarmKindQuery{
        "SELECT TLR_id FROM TBL_TYPE_ALARM WHERE TLR_short_name = 'RAWAlarm' LIMIT 1;"};
    engine_sql::Statement m_statusKindQuery{
        "SELECT TLR_id FROM TBL_TYPE_ALARM WHERE TLR_short_name = 'RAWStatus' LIMIT 1;"};
    engine_sql::Statement m_remoteMethod{
        "SELECT RMT_id FROM TBL_READ_METHOD WHERE RMT_value = 'T' ORDER BY RMT_id LIMIT 1;"};
    std::optional<long long> m_remoteMethodId;

    engine_sql::Statement m_newMeter{"INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_serial_number, "
                                     "MTR_informations) VALUES (?1, -1, ?2, '');"};
    engine_sql::Statement m_unmounted{
        "INSERT INTO TBL_UNMOUT_METER (UMT_MTR_id, UMT_USR_id, UMT_date) VALUES (?1, 1, ?2);"};
    // Copies the place, consumption limits and change authorisation from link ?1 into a new link
    // for meter ?2 that starts at ?3. If no link has id ?1, no row is inserted.
    engine_sql::Statement m_newLink{"INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_start_date, "
                                    "CML_min_consumption, CML_max_consumption, CML_meter_change_authorisation) "
                                    "SELECT CML_CLP_id, ?2, ?3, CML_min_consumption, CML_max_consumption, "
                                    "CML_meter_change_authorisation FROM TBL_CLP_MTR_LINK WHERE CML_id = ?1;"};
    // Closes the old link at ?2 and points it at its replacement link ?3.
    engine_sql::Statement m_endLink{"UPDATE TBL_CLP_MTR_LINK SET CML_end_date = ?2, CML_CML_replacement_id = ?3 "
                                    "WHERE CML_id = ?1;"};
    // ?2 is bound once and used as both the end and the start date, and RDH_previous_read is the
    // literal 1.
    engine_sql::Statement m_firstIndex{"INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_USR_id, RDH_end_date, "
                                       "RDH_start_date, RDH_meter_index, RDH_previous_read) VALUES "
                                       "(?1, 1, ?2, ?2, ?3, 1);"};
};

} // namespace engine
