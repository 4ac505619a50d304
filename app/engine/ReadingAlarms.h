#pragma once

#include "EngineSql.h"
#include "UnloadOutput.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// The alarms the handheld recorded on its current readings (TBL_ALARM by
// LRM_RDS_id), read once for an unload: the only index on that column starts with
// the alarm's kind, so asking a reading's alarms of every kind would read the
// whole table each time, and a day's readings would cost readings × alarms.
class ReadingAlarms {
public:
    struct Alarm {
        long long kind = -1;  // LRM_TLR_id
        std::wstring name;    // TLR_short_name
        bool raw = false;     // a raw value ("RAWStatus", "RAWAlarm") holds a value
        std::string rawValue; // as a Warn shows it
    };

    // The alarms of a reading, the first recorded first; none for a reading without.
    // A read that fails stops the unload (UnloadOutput::check).
    const std::vector<Alarm>& of(long long readId, const UnloadOutput& out);

private:
    bool m_read = false;
    std::unordered_map<long long, std::vector<Alarm>> m_alarms;
    const std::vector<Alarm> m_none;

    engine_sql::Statement m_all{"SELECT LRM_RDS_id, LRM_TLR_id, TLR_short_name, CASE WHEN TLR_short_name IN "
                                "('RAWStatus', 'RAWAlarm') THEN LRM_value END FROM TBL_ALARM LEFT JOIN TBL_TYPE_ALARM "
                                "ON TLR_id = LRM_TLR_id WHERE LRM_RDS_id > 0 ORDER BY LRM_id;"};
};

} // namespace engine
