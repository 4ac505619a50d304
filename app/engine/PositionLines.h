#pragma once

#include "EngineSql.h"
#include "LoadReport.h"
#include "MeterLines.h"
#include "UnloadMeter.h"
#include "UnloadOutput.h"

#include <string>
#include <utility>
#include <vector>

namespace engine {

// The GPS and score line, '7': a position taken at a meter (the README's mapping
// table gives each field's column). A position the handheld recorded on the
// collect point comes back on the line of the collect point's meter when that
// meter has none of its own.
class PositionLines {
public:
    // The positions of the meters a meter line names, by serial.
    using Positions = std::vector<std::pair<std::wstring, long long>>;
    // -1 ("no linked row") for a meter without position.
    static long long positionOf(const Positions& positions, const std::wstring& serial);

    // The positions of a batch, before its meters: ids[i] holds those the lines of meter i give.
    void load(const std::vector<MeterLines>& meters, std::vector<Positions>& ids, LoadReport& report);
    void unload(const UnloadMeter& meter, UnloadOutput& out);

private:
    engine_sql::RowInsert m_positions{"INSERT INTO TBL_GPS_POSITION (GPS_USR_id, GPS_latitude, GPS_longitude, "
                                      "GPS_altitude, GPS_accuracy, GPS_date, GPS_type_score, GPS_score) VALUES ",
                                      "(-1, ?, ?, ?, ?, ?, ?, ?)", 7};
    engine_sql::Statement m_positionOf{"SELECT GPS_latitude, GPS_longitude, GPS_altitude, GPS_accuracy, GPS_date, "
                                       "GPS_type_score, GPS_score FROM TBL_GPS_POSITION WHERE GPS_id = ?1;"};
};

} // namespace engine
