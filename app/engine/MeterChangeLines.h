#pragma once

#include "EngineSql.h"
#include "LoadLookUps.h"
#include "MeterLines.h"
#include "MeterRows.h"
#include "PositionLines.h"
#include "UnloadMeter.h"
#include "UnloadOutput.h"

#include <vector>

namespace engine {

// The meter change line, '3': the meter taken off, the new meter and its
// installation, which replaces the one before it (the README's mapping table
// gives each field's column).
class MeterChangeLines {
public:
    // The changes of a meter line whose own rows are in (rows.meters holds its meter);
    // each meter a change fits is added to rows. placeId: the collect point.
    void load(const MeterLines& meter, long long placeId, const PositionLines::Positions& positions,
              LoadLookUps& lookUps, MeterRows& rows);
    // One line per meter that replaced the one before it.
    void unload(const std::vector<UnloadMeter>& meters, UnloadOutput& out);

private:
    engine_sql::Statement m_newMeter{"INSERT INTO TBL_METER (MTR_MMD_id, MTR_MTG_id, MTR_GPS_id, MTR_serial_number, "
                                     "MTR_revised_serial_number, MTR_revised_wheels, MTR_informations, MTR_anomaly, "
                                     "MTR_note, MTR_update_date, MTR_update_USR_id) VALUES "
                                     "(?1, -1, ?2, ?3, '', -1, '', '', '', 0, -1);"};
    engine_sql::Statement m_unmounted{
        "INSERT INTO TBL_UNMOUT_METER (UMT_MTR_id, UMT_USR_id, UMT_date) VALUES (?1, -1, ?2);"};
    // The line gives no expected consumption for the new meter: -1, as the line's own
    // "not set".
    engine_sql::Statement m_newLink{"INSERT INTO TBL_CLP_MTR_LINK (CML_CLP_id, CML_MTR_id, CML_CML_replacement_id, "
                                    "CML_MTR_revised_id, CML_start_date, CML_min_consumption, CML_max_consumption) "
                                    "VALUES (?1, ?2, -1, -1, ?3, -1, -1);"};
    engine_sql::Statement m_endLink{"UPDATE TBL_CLP_MTR_LINK SET CML_end_date = ?2, CML_CML_replacement_id = ?3 "
                                    "WHERE CML_id = ?1;"};
    engine_sql::Statement m_firstIndex{
        "INSERT INTO TBL_READS_HISTORY (RDH_CML_id, RDH_RCS_id, RDH_RMT_id, RDH_MRL_id, RDH_RDH_history_parent_id, "
        "RDH_RDS_parent_id, RDH_USR_id, RDH_end_date, RDH_start_date, RDH_meter_index, RDH_from_facturation, "
        "RDH_previous_read) VALUES (?1, -1, -1, -1, -1, -1, -1, ?2, ?2, ?3, 1, 1);"};
};

} // namespace engine
