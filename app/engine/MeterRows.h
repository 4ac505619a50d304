#pragma once

#include <string>
#include <vector>

namespace engine {

// The rows a meter line's meters got in a load: the line's own meter first, then
// the meters its changes fitted, in order, each with its installation. The lines
// that follow a meter line go to the meter they name.
struct MeterRows {
    struct Meter {
        std::wstring serial;
        long long meterId;
        long long linkId;
    };
    std::vector<Meter> meters;

    const Meter& of(const std::wstring& serial) const {
        for (const Meter& m : meters)
            if (m.serial == serial)
                return m;
        return meters.front();
    }
};

} // namespace engine
