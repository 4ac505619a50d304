#pragma once

#include <optional>
#include <string>

namespace engine {

// One meter of a collect point as the unload found it, for the lines that follow
// the collect point's meter line: the meter of that line, or one that a change
// fitted after it.
struct UnloadMeter {
    long long meterId = -1;
    long long linkId = -1;
    long long positionId = -1;
    // The collect point's own position (on its meter line's meter only).
    long long placePositionId = -1;
    std::wstring serial;
    std::wstring modelReference;
    std::optional<double> unit;
    std::wstring indexMax;
    // The handheld's reading its meter line carries (on its meter line's meter only),
    // -1 for none: a radio line that cannot carry it names what it alone would hold.
    long long lineReading = -1;
    // The handheld's reading its meter line took (on its meter line's meter only), -1
    // for none: it carries it, or names whole what it cannot carry. A radio line that
    // carries another reading names what only the meter line has fields for.
    long long lineChosen = -1;
    // For a meter fitted by a change: the serial of the meter its collect point's meter
    // line describes (the meter line is that meter's).
    bool fittedByChange = false;
    std::wstring lineSerial;
    // For a meter fitted by a change: its wheels, the day it was fitted and its index,
    // and whether anyone recorded that index (the office's change line or a reading
    // of the meter).
    int wheels = -1;
    long long installed = 0;
    long long index = 0;
    bool indexRecorded = false;
    // For a meter fitted by a change: the day the installation it replaced ended.
    long long replacedEnd = 0;
};

} // namespace engine
