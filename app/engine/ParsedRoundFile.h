#pragma once

#include "CompactLines.h"
#include "LoadReport.h"
#include "MeterLineStore.h"
#include "MeterLines.h"

#include <EnquiryDefinitionQuarnModel.h>
#include <RoundQuarnModel.h>

#include <cstddef>
#include <vector>

namespace engine {

// One round of a checked round file: its header, its enquiry pages and where
// its meter lines stand among the file's.
struct ParsedRound {
    RoundQuarnModel header;
    std::size_t firstMeter = 0;
    std::size_t meterCount = 0;
    std::vector<EnquiryDefinitionQuarnModel> pages;
};

// A round file as its check leaves it: the values of the meter lines, and apart
// the lines that follow each of them (types '2', '3', '4', '6', '7'): the lines
// of meter k are extras[firstExtra[k]] up to extras[firstExtra[k + 1]].
struct ParsedRoundFile {
    std::vector<ParsedRound> rounds;
    MeterLineStore meters;
    CompactLines extras;
    std::vector<std::size_t> firstExtra;
    long long recordLines = 0;
    // What the check accepted that the handheld cannot hold.
    LoadReport report;

    // Meter `index` with the lines that follow it, parsed again from their copies.
    void meterLines(std::size_t index, MeterLines& lines) const;
};

} // namespace engine
