#pragma once

#include <optional>
#include <string>

namespace engine {

// One meter of a round as the unload of its meter line found it, for the lines
// that follow that line.
struct UnloadMeter {
    long long meterId = -1;
    long long linkId = -1;
    long long replacementId = -1;
    std::optional<long long> positionId;
    std::wstring serial;
    std::wstring modelReference;
    std::optional<double> unit;
    std::wstring indexMax;
};

} // namespace engine
