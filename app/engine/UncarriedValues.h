#pragma once

#include "EngineSql.h"
#include "UnloadOutput.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// What the reader recorded on a round that no line has a field for, each value named
// whole in a Warn line of the round with its meter (or its collect point's card
// order) and the name the column destinations give it: a meter's anomaly, a
// collect point's name, note and address, its subscriber's names, dates and
// address, an installation's revised meter, the average, tendency and other values
// of a reading no field takes, a reading's read errors, what an alarm holds beyond
// its kind, and a module's settings. A value is named when it is not the one a load
// writes. Each kind is first asked of the whole database once per unload, so that a
// handheld without any costs a round nothing.
class UncarriedValues {
public:
    UncarriedValues();
    ~UncarriedValues();

    UncarriedValues(const UncarriedValues&) = delete;
    UncarriedValues& operator=(const UncarriedValues&) = delete;

    void unload(long long roundId, UnloadOutput& out);

    // The columns of each kind whose values are named; every one of them is a column
    // the destinations name in a Warn (or, for a reading's module index, a field a
    // reading by hand has no line for).
    static std::vector<std::string> namedColumns();

private:
    struct Kind;
    void unloadKind(Kind& kind, long long roundId, UnloadOutput& out);

    std::vector<std::unique_ptr<Kind>> m_kinds;
};

} // namespace engine
