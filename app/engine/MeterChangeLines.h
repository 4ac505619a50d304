#pragma once

#include "EngineSql.h"
#include "LoadLookUps.h"
#include "MeterLines.h"
#include "UnloadMeter.h"
#include "UnloadOutput.h"

namespace engine {

// The meter change line, '3': the meter taken off, the new meter and its
// installation, which replaces the one before it (the README's mapping table
// gives each field's column).
class MeterChangeLines {
public:
    // The changes of meter `meter`, whose own rows are in (meterId, its installation link).
    void load(const MeterLines& meter, long long meterId, long long link, LoadLookUps& lookUps);
    void unload(const UnloadMeter& meter, UnloadOutput& out);

private:
    engine_sql::Statement m_newMeter{"INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_serial_number, "
                                     "MTR_informations) VALUES (?1, -1, ?2, '');"};
    engine_sql::Statement m_unmounted{
        "INSERT INTO TBL_UNMOUT_METER (UMT_MTR_id, UMT_USR_id, UMT_date) VALUES (?1, 1, ?2);"};
    engine_sql::Statement m_newLink{"INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_start_date, "
                                    "CML_min_consumption, CML_max_consumption, CML_meter_change_authorisation) "
                                    "SELECT CML_CLP_id, ?2, ?3, CML_min_consumption, CML_max_consumption, "
                                    "CML_meter_change_authorisation FROM TBL_CLP_MTR_LINK WHERE CML_id = ?1;"};
    engine_sql::Statement m_endLink{"UPDATE TBL_CLP_MTR_LINK SET CML_end_date = ?2, CML_CML_replacement_id = ?3 "
                                    "WHERE CML_id = ?1;"};
    engine_sql::Statement m_firstIndex{"INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_USR_id, RDH_end_date, "
                                       "RDH_start_date, RDH_meter_index, RDH_previous_read) VALUES "
                                       "(?1, 1, ?2, ?2, ?3, 1);"};
    engine_sql::Statement m_changeOf{
        "SELECT c.CML_start_date, c.CML_CML_replacement_id, MTR_serial_number, MMD_wheels, (SELECT RDH_meter_index "
        "FROM TBL_READS_HISTORY WHERE RDH_CML_id = c.CML_id AND RDH_previous_read = 1 AND RDH_MRL_id IS NULL ORDER "
        "BY RDH_end_date, RDH_id LIMIT 1) FROM TBL_CLP_MTR_LINK c JOIN TBL_METER ON MTR_id = c.CML_MTR_id LEFT JOIN "
        "TBL_METER_MODEL ON MMD_id = MTR_MMD_id WHERE c.CML_id = ?1;"};
};

} // namespace engine
