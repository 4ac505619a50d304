#pragma once

namespace engine {

// Removes a round with the rows that hang off it: its collect points with what
// was recorded there, its meters with their readings and fittings, its enquiry
// (when no other round shares it). False when a statement fails.
class RoundRemoval {
public:
    static bool remove(long long roundId);
};

} // namespace engine
