#pragma once

namespace engine {

// Removes a round with every row reached only through it: its collect points with
// what was recorded there (positions included), its meters with their readings,
// fittings, stock and removal rows, the radio modules fitted on them alone, the
// modules taken off whose fitting row is gone when its readings alone name such a
// fitting (its unload names them), its enquiry (when no other round shares it).
// Shared rows stay: users, tags, meter and radio models. False when a statement
// fails.
class RoundRemoval {
public:
    static bool remove(long long roundId);
};

} // namespace engine
