#pragma once

#include "EngineSql.h"
#include "LoadLookUps.h"
#include "MeterLines.h"
#include "UnloadMeter.h"
#include "UnloadOutput.h"

#include <functional>
#include <optional>
#include <vector>

namespace engine {

// The meter and subscriber line, '1': the collect point, its subscriber, the
// meter, its model and installation, the billing history, the previous and the
// new reading (the README's mapping table gives each field's column).
class MeterSubscriberLines {
public:
    // The ids of a batch's first rows; the rows of meter i follow at + i.
    struct Batch {
        long long firstPlace = -1;
        long long firstMeter = -1;
        long long firstLink = -1;
    };

    // The rows of a few meters, table by table. Each table receives its rows in the
    // meters' order, so every row has the id it would have had if the meters had
    // gone in one by one. positionIds[i]: the GPS position of meter i; stamp: the
    // time of the load.
    Batch load(long long roundId, int defaultWheels, long long stamp, const std::vector<MeterLines>& meters,
               const std::vector<std::optional<long long>>& positionIds, LoadLookUps& lookUps);

    // Writes the round's meter lines by card order, each followed by what `after` writes.
    void unload(long long roundId, UnloadOutput& out, const std::function<void(const UnloadMeter&)>& after);

private:
    long long insertPlaces(long long roundId, long long stamp, const std::vector<MeterLines>& meters,
                           LoadLookUps& lookUps);
    long long insertMeters(int defaultWheels, const std::vector<MeterLines>& meters,
                           const std::vector<std::optional<long long>>& positionIds, LoadLookUps& lookUps);
    long long insertLinks(const std::vector<MeterLines>& meters, long long stamp, long long firstPlace,
                          long long firstMeter);
    void insertReadings(const std::vector<MeterLines>& meters, long long firstLink, LoadLookUps& lookUps);
    void insertHistory(const std::vector<MeterLines>& meters, long long firstLink, LoadLookUps& lookUps);
    // The billing history slots of a meter line.
    void fillHistory(MeterSubscriberQuarnModel& meter, long long linkId, UnloadOutput& out);

    bool m_roundHasHistory = false;

    engine_sql::RowInsert m_addresses{"INSERT INTO TBL_ADDRESS (ADR_update) VALUES ", "(?)", 1};
    engine_sql::RowInsert m_places{"INSERT INTO TBL_COLLECT_POINT (CLP_RND_id, CLP_ADR_id, CLP_CPG_id, "
                                   "CLP_card_order, CLP_informations) VALUES ",
                                   "(?, ?, ?, ?, ?)", 5};
    engine_sql::RowInsert m_subscribers{
        "INSERT INTO TBL_SUBSCRIBERS (SBC_ADR_id, SBC_firstname, SBC_informations) VALUES ", "(?, '', ?)", 2};
    engine_sql::RowInsert m_subscriberLinks{
        "INSERT INTO TBL_SBC_CLP_LINK (SCL_SBC_id, SCL_CLP_id, SCL_start_date) VALUES ", "(?, ?, ?)", 3};
    engine_sql::RowInsert m_meters{"INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_serial_number, "
                                   "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, "
                                   "MTR_note, MTR_update_date, MTR_GPS_id) VALUES ",
                                   "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", 10};
    engine_sql::RowInsert m_meterLinks{
        "INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_start_date, CML_min_consumption, "
        "CML_max_consumption, CML_meter_change_authorisation) VALUES ",
        "(?, ?, ?, ?, ?, ?)", 6};
    engine_sql::RowInsert m_previousReadings{"INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_USR_id, RDH_end_date, "
                                             "RDH_start_date, RDH_meter_index, RDH_previous_read) VALUES ",
                                             "(?, 1, ?, ?, ?, 1)", 4};
    engine_sql::RowInsert m_history{"INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_RMT_id, RDH_USR_id, RDH_end_date, "
                                    "RDH_start_date, RDH_consumption, RDH_from_facturation, RDH_previous_read) VALUES ",
                                    "(?, ?, 1, ?, ?, ?, 1, 0)", 5};
    engine_sql::RowInsert m_readings{"INSERT INTO TBL_READS (RDS_CML_id, RDS_RCS_id, RDS_RMT_id, RDS_USR_id, RDS_date, "
                                     "RDS_meter_index, RDS_radio_index, RDS_consumption, RDS_average, RDS_tendency, "
                                     "RDS_current) VALUES ",
                                     "(?, ?, ?, ?, ?, ?, 0, ?, 0, 0, 1)", 7};

    engine_sql::Statement m_hasHistory{
        "SELECT EXISTS (SELECT 1 FROM TBL_READS_HISTORY JOIN TBL_CLP_MTR_LINK ON CML_id = RDH_CML_id "
        "JOIN TBL_COLLECT_POINT ON CLP_id = CML_CLP_id WHERE CLP_RND_id = ?1 AND RDH_from_facturation = 1 "
        "AND RDH_previous_read = 0 AND RDH_MRL_id IS NULL);"};
    engine_sql::Statement m_historyOf{"SELECT RMT_value, RDH_end_date, RDH_consumption FROM TBL_READS_HISTORY "
                                      "LEFT JOIN TBL_READ_METHOD ON RMT_id = RDH_RMT_id WHERE RDH_CML_id = ?1 AND "
                                      "RDH_from_facturation = 1 AND RDH_previous_read = 0 AND RDH_MRL_id IS NULL "
                                      "ORDER BY RDH_id LIMIT 4;"};
    // Column 8 is not read. A collect point's meter line is that of the meter the
    // round brought (the installation no other replaced); its changes follow it.
    engine_sql::Statement m_meterLines{
        "SELECT CLP_card_order, COALESCE(SBC_informations, CLP_informations), CPG_code, MTR_informations, "
        "MTR_serial_number, MMD_wheels, MTR_revised_serial_number, MTR_revised_wheels, NULL, "
        "CML_min_consumption, CML_max_consumption, CML_meter_change_authorisation, "
        "MTR_anomaly, MTR_note, MTR_update_date, FLD_code, "
        "(SELECT RDH_end_date FROM TBL_READS_HISTORY WHERE RDH_CML_id = CML_id AND RDH_previous_read = 1 AND "
        "RDH_MRL_id IS NULL "
        "ORDER BY RDH_end_date DESC LIMIT 1), "
        "(SELECT RDH_meter_index FROM TBL_READS_HISTORY WHERE RDH_CML_id = CML_id AND RDH_previous_read = 1 AND "
        "RDH_MRL_id IS NULL "
        "ORDER BY RDH_end_date DESC LIMIT 1), "
        "RDS_date, RDS_meter_index, RDS_consumption, RCS_code, RMT_value, USR_usercode, "
        "MTR_id, CML_id, CML_CML_replacement_id, MTR_GPS_id, MMD_model, MMD_unit, MMD_index_max, "
        "CML_start_date, SCL_start_date "
        "FROM TBL_COLLECT_POINT "
        "JOIN TBL_CLP_MTR_LINK ON CML_CLP_id = CLP_id AND (CML_end_date IS NULL OR CML_CML_replacement_id > 0) "
        "AND NOT EXISTS (SELECT 1 FROM TBL_CLP_MTR_LINK r WHERE r.CML_CML_replacement_id = "
        "TBL_CLP_MTR_LINK.CML_id) "
        "JOIN TBL_METER ON MTR_id = CML_MTR_id "
        "LEFT JOIN TBL_METER_MODEL ON MMD_id = MTR_MMD_id "
        "LEFT JOIN TBL_FLUID ON FLD_id = MMD_FLD_id "
        "LEFT JOIN TBL_CLP_TAG ON CPG_id = CLP_CPG_id "
        "LEFT JOIN TBL_SBC_CLP_LINK ON SCL_CLP_id = CLP_id "
        "LEFT JOIN TBL_SUBSCRIBERS ON SBC_id = SCL_SBC_id "
        "LEFT JOIN TBL_READS ON RDS_id = (SELECT RDS_id FROM TBL_READS WHERE RDS_CML_id = CML_id "
        "ORDER BY RDS_current DESC, RDS_date DESC LIMIT 1) "
        "LEFT JOIN TBL_USERS ON USR_id = RDS_USR_id "
        "LEFT JOIN TBL_READ_CONSUMPTION_STATE ON RCS_id = RDS_RCS_id "
        "LEFT JOIN TBL_READ_METHOD ON RMT_id = RDS_RMT_id "
        "WHERE CLP_RND_id = ?1 GROUP BY CLP_id ORDER BY CLP_card_order, CLP_id;"};
};

} // namespace engine
