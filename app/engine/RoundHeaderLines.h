#pragma once

#include "EngineSql.h"
#include "LoadLookUps.h"
#include "LoadReport.h"
#include "UnloadOutput.h"

#include <RoundQuarnModel.h>

namespace engine {

// The round header, line '0': the round and its information areas (the README's
// mapping table gives each field's column).
class RoundHeaderLines {
public:
    // The new round's id.
    long long load(const RoundQuarnModel& header, long long stamp, LoadLookUps& lookUps, LoadReport& report);
    // False when the round is not there.
    bool unload(long long roundId, UnloadOutput& out);

private:
    void insertAreas(long long roundId, const RoundQuarnModel& header);

    // The round groups no other and was never synchronised (-1, 0); its last change is the load.
    engine_sql::Statement m_round{
        "INSERT INTO TBL_ROUNDS (RND_group_id, RND_code, RND_name, RND_last_date_change, RND_last_date_sync, "
        "RND_default_wheels, RND_note, RND_import_date, RND_default_USR_id) VALUES (-1, ?1, ?2, ?3, 0, ?4, ?5, ?6, "
        "?7);"};
    engine_sql::Statement m_meterArea{
        "INSERT INTO TBL_ROUND_METER_AREA (RMA_RND_id, RMA_FTY_id, RMA_label, RMA_position, RMA_size, RMA_number) "
        "VALUES (?1, COALESCE((SELECT FTY_id FROM TBL_FIELD_TYPE WHERE FTY_code = ?2), 0), ?3, ?4, ?5, ?6);"};
    engine_sql::Statement m_subscriberArea{
        "INSERT INTO TBL_ROUND_SUBSCRIBER_AREA (RSA_RND_id, RSA_FTY_id, RSA_label, RSA_position, RSA_size, "
        "RSA_number) VALUES (?1, COALESCE((SELECT FTY_id FROM TBL_FIELD_TYPE WHERE FTY_code = ?2), 0), ?3, ?4, ?5, "
        "?6);"};
    engine_sql::Statement m_header{"SELECT RND_code, RND_name, RND_default_wheels, RND_note, RND_import_date, "
                                   "(SELECT USR_usercode FROM TBL_USERS WHERE USR_id = RND_default_USR_id) "
                                   "FROM TBL_ROUNDS WHERE RND_id = ?1;"};
    engine_sql::Statement m_meterAreas{
        "SELECT RMA_number, RMA_label, RMA_position, RMA_size, FTY_code FROM TBL_ROUND_METER_AREA LEFT JOIN "
        "TBL_FIELD_TYPE ON FTY_id = RMA_FTY_id WHERE RMA_RND_id = ?1;"};
    engine_sql::Statement m_subscriberAreas{
        "SELECT RSA_number, RSA_label, RSA_position, RSA_size, FTY_code FROM TBL_ROUND_SUBSCRIBER_AREA LEFT JOIN "
        "TBL_FIELD_TYPE ON FTY_id = RSA_FTY_id WHERE RSA_RND_id = ?1;"};
};

} // namespace engine
