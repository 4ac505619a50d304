/*
 * Matches the database's alarm kinds against the fixed flag table once, then reads all alarms of
 * those kinds and their child kinds once, keeping a word of set flags in table order for each
 * reading. Every public call runs resolve() first, and the word queries also run readAlarms(), so
 * callers need no particular order.
 */
#include "AlarmKinds.h"

#include <StringUtils.h>

#include <tuple>
#include <vector>

namespace engine {

namespace sql = engine_sql;

void AlarmKinds::resolve() {
    if (m_resolved)
        return;
    m_resolved = true;
    std::vector<std::tuple<long long, std::string, long long>> kinds;
    m_kinds.rows([&](sqlite3_stmt* row) {
        kinds.emplace_back(sql::columnInteger(row, 0, -1), StringUtils::to_string(sql::columnText(row, 1)),
                           sql::columnInteger(row, 2, -1));
    });
    // Each flag takes the id of the first row, in TLR_id order, with its short name, or else its
    // fixed key: with no "Leak" row, Leak gets 4.
    for (int k = 0; k < kAlarmFlagKindCount; ++k) {
        for (const auto& [id, name, parent] : kinds)
            if (!m_ids[k] && name == kAlarmFlagKinds[k].shortName)
                m_ids[k] = id;
        if (!m_ids[k])
            m_ids[k] = kAlarmFlagKinds[k].key;
    }
    // A row maps to the flag whose own kind it is; otherwise it maps to the first flag in table
    // order that is its parent. A match on its own id overrides a parent match.
    for (const auto& [id, name, parent] : kinds)
        for (int k = 0; k < kAlarmFlagKindCount; ++k)
            if (id == *m_ids[k] || (parent == *m_ids[k] && !m_flagOfKind.count(id)))
                m_flagOfKind[id] = k;
}

long long AlarmKinds::id(const AlarmFlagKind& kind) {
    resolve();
    // kind must be an element of kAlarmFlagKinds, since its index is taken from its address.
    return *m_ids[&kind - kAlarmFlagKinds];
}

bool AlarmKinds::carried(long long kind) {
    resolve();
    return m_flagOfKind.count(kind) != 0;
}

void AlarmKinds::readAlarms() {
    if (m_currentReads)
        return;
    resolve();
    // Filling the optional marks both maps as read, so later calls return at once.
    m_currentReads.emplace();
    for (int k = 0; k < kAlarmFlagKindCount; ++k)
        m_alarms.integer(k + 1, *m_ids[k]);
    m_alarms.rows([&](sqlite3_stmt* row) {
        const auto flag = m_flagOfKind.find(sql::columnInteger(row, 0, -1));
        if (flag == m_flagOfKind.end())
            return;
        // The bit follows table order: a Leak alarm (index 7) sets 128.
        const unsigned int bit = 1u << flag->second;
        const long long current = sql::columnInteger(row, 1, -1);
        const long long history = sql::columnInteger(row, 2, -1);
        // Only ids above 0 count, so an alarm adds nothing on a side that names no reading.
        if (current > 0)
            (*m_currentReads)[current] |= bit;
        if (history > 0)
            m_historyReads[history] |= bit;
    });
}

unsigned int AlarmKinds::word(const std::unordered_map<long long, unsigned int>& kinds, long long readId,
                              int AlarmFlagKind::*bitOf) {
    const auto found = kinds.find(readId);
    if (found == kinds.end())
        return 0;
    // Re-orders the table bits by bitOf: Leak's 128 stays bit 7 in radio order and becomes 2 (bit
    // 1) in extended order, while pocLeak has no extended flag and drops out.
    unsigned int word = 0;
    for (int k = 0; k < kAlarmFlagKindCount; ++k)
        if ((found->second >> k) & 1u && kAlarmFlagKinds[k].*bitOf >= 0)
            word |= 1u << (kAlarmFlagKinds[k].*bitOf);
    return word;
}

unsigned int AlarmKinds::wordOfCurrentRead(long long readId, int AlarmFlagKind::*bitOf) {
    readAlarms();
    return word(*m_currentReads, readId, bitOf);
}

unsigned int AlarmKinds::wordOfHistoryRead(long long readId, int AlarmFlagKind::*bitOf) {
    readAlarms();
    return word(m_historyReads, readId, bitOf);
}

} // namespace engine
