#pragma once

#include "EngineSql.h"

#include <optional>
#include <string>
#include <unordered_map>

namespace engine {

// The alarm flags of the radio lines are the handheld's general alarm kinds: the
// twelve flags of a radio module's alarm word ('2') and the six of an extended
// radio reading ('4') each carry the name of one. This is the one table between
// them; a load writes a flag as an alarm row of its kind on the reading it belongs
// to, an unload sets a flag for an alarm of that kind, or of a maker's kind whose
// parent it is, recorded on the reading.
struct AlarmFlagKind {
    const char* shortName; // TLR_short_name
    long long key;         // its fixed key in a new database, when the name is not found
    int radioBit;          // flag k of a '2' alarm word is bit k - 1
    int extendedBit;       // the order of the '4' flags (fraud, leak, backflow, battery,
                           // module defect, clock fault), -1 for a kind with no such flag
};

inline constexpr AlarmFlagKind kAlarmFlagKinds[] = {
    {"pocFraud", 1, 0, -1},     {"pocLeak", 3, 1, -1},       {"pocBackflow", 5, 2, -1},   {"endOfBattery", 10, 3, 3},
    {"moduleDefect", 12, 4, 4}, {"clockfault", 11, 5, 5},    {"Fraud", 2, 6, 0},          {"Leak", 4, 7, 1},
    {"Backflow", 6, 8, 2},      {"pocMeterBlock", 7, 9, -1}, {"pocUnderflow", 8, 10, -1}, {"pocOverflow", 9, 11, -1},
};
inline constexpr int kAlarmFlagKindCount = sizeof kAlarmFlagKinds / sizeof kAlarmFlagKinds[0];

// The alarm kinds of one handheld database, asked once per load or unload.
class AlarmKinds {
public:
    // The id of a flag's kind.
    long long id(const AlarmFlagKind& kind);
    // The kinds of the flags set in a word (bit k: flag k + 1 of `bitOf`'s order).
    template <typename Add> void forEachSetFlag(unsigned int word, int AlarmFlagKind::*bitOf, Add add) {
        for (const AlarmFlagKind& kind : kAlarmFlagKinds)
            if (kind.*bitOf >= 0 && ((word >> (kind.*bitOf)) & 1u) != 0)
                add(id(kind));
    }

    // Whether an alarm of that kind sets a flag (its own, or its parent's).
    bool carried(long long kind);
    // The flags (as bits of `bitOf`'s order) that the alarms recorded on a reading
    // set: a current reading (TBL_READS) or a history reading (TBL_READS_HISTORY).
    unsigned int wordOfCurrentRead(long long readId, int AlarmFlagKind::*bitOf);
    unsigned int wordOfHistoryRead(long long readId, int AlarmFlagKind::*bitOf);

private:
    void resolve();
    void readAlarms();
    static unsigned int word(const std::unordered_map<long long, unsigned int>& kinds, long long readId,
                             int AlarmFlagKind::*bitOf);

    std::optional<long long> m_ids[kAlarmFlagKindCount];
    bool m_resolved = false;
    // kind id -> index in the table, for the kinds that set a flag (a flag's own kind,
    // or a maker's kind whose parent it is)
    std::unordered_map<long long, int> m_flagOfKind;
    // read id -> set flags as bits of the table's order
    std::optional<std::unordered_map<long long, unsigned int>> m_currentReads;
    std::unordered_map<long long, unsigned int> m_historyReads;

    engine_sql::Statement m_kinds{"SELECT TLR_id, TLR_short_name, TLR_parent_alarm_id FROM TBL_TYPE_ALARM ORDER BY "
                                  "TLR_id;"};
    // The alarms of the flags' kinds and of the kinds under them; ?1 to ?12 are the
    // flags' kinds.
    engine_sql::Statement m_alarms{
        "SELECT LRM_TLR_id, LRM_RDS_id, LRM_RDH_id FROM TBL_ALARM WHERE LRM_TLR_id IN (SELECT TLR_id FROM "
        "TBL_TYPE_ALARM WHERE TLR_id IN (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) OR TLR_parent_alarm_id IN "
        "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12));"};
};

} // namespace engine
