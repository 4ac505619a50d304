#pragma once

#include "EngineSql.h"
#include "UnloadOutput.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

// The modules the handheld holds as taken off (TBL_UNMOUT_RADIO) whose ended fitting is
// no longer on the handheld (the schema's keys are not enforced): no radio line and no
// ended fitting can say so. A module fitted again since is named where its fitting's
// radio line is written (RadioLines). One the handheld fits on no meter names no meter
// and no round: it is named in a Warn of each round whose readings (the office's or the
// reader's) name a fitting no longer on the handheld, one of which was its own, and,
// where no round's readings do, in a Warn of the first round each unload writes. Read
// once per unload, so that a handheld without any costs a round nothing.
class TakeOffsWithoutFitting {
public:
    struct TakeOff {
        long long module = -1; // UMR_RDO_id
        long long date = 0;    // UMR_date
        // Whether the handheld fits the module on a meter.
        bool fitted = false;
        // The module as a Warn names it: "module \"<serial>\"" (its row may be gone).
        std::string named;
        // What its module row holds, as a Warn names it.
        std::string held;
    };

    TakeOffsWithoutFitting();

    // The take-off of a module fitted on a meter that no ended fitting of it explains;
    // null when there is none.
    const TakeOff* of(long long module, const UnloadOutput& out);
    // The take-offs of modules fitted on no meter, named in a Warn of the round where
    // they may be its own; `first`: the round is the first this unload writes.
    void unloadRound(long long roundId, bool first, UnloadOutput& out);

    // A TBL_UNMOUT_RADIO row whose module the handheld fits on no meter (its fitting row
    // gone), as an SQL condition on its columns.
    static const char* const kUnfitted;
    // Whether the installation CML_id's readings, the office's or the reader's, name a
    // fitting the handheld no longer holds, as an SQL condition.
    static const char* const kNamesAFittingGone;

private:
    void read(const UnloadOutput& out);

    bool m_read = false;
    std::vector<TakeOff> m_takeOffs;
    std::unordered_map<long long, std::size_t> m_byModule;
    bool m_anyUnfitted = false;
    // Whether any round's readings name a fitting no longer on the handheld.
    std::optional<bool> m_anyRoundNamesOne;

    engine_sql::Statement m_takeOffsQuery;
    // The meters of round ?1 whose installations' readings name a fitting that is gone,
    // by card order.
    engine_sql::Statement m_metersNamingOne;
    engine_sql::Statement m_anyRoundNamesOneQuery;
};

} // namespace engine
