/*
 * Reads every handheld alarm in one pass on the first call, grouped by reading, and then answers
 * each reading from that map.
 */
#include "ReadingAlarms.h"

namespace engine {

namespace sql = engine_sql;

const std::vector<ReadingAlarms::Alarm>& ReadingAlarms::of(long long readId, const UnloadOutput& out) {
    if (!m_read) {
        // Set before reading, so the table is read at most once per object.
        m_read = true;
        out.check(m_all.rows([&](sqlite3_stmt* row) {
            Alarm alarm;
            alarm.kind = sql::columnInteger(row, 1, -1);
            alarm.name = sql::columnText(row, 2);
            alarm.raw = sqlite3_column_type(row, 3) != SQLITE_NULL;
            // Only raw kinds come back non-null, so only they carry a value.
            if (alarm.raw)
                alarm.rawValue = UnloadOutput::shownValue(row, 3);
            m_alarms[sql::columnInteger(row, 0, -1)].push_back(std::move(alarm));
        }),
                  "alarms");
    }
    const auto found = m_alarms.find(readId);
    // A reading without alarms gets the shared empty vector, so the reference stays valid.
    return found == m_alarms.end() ? m_none : found->second;
}

} // namespace engine
