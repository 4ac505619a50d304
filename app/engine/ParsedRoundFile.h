#pragma once

#include "LoadReport.h"

#include <EnquiryDefinitionQuarnModel.h>
#include <RoundQuarnModel.h>

#include <cstddef>
#include <vector>

namespace engine {

// One round of a checked round file: its header, its enquiry pages and how many
// meter lines it holds.
struct ParsedRound {
    RoundQuarnModel header;
    std::size_t meterCount = 0;
    std::vector<EnquiryDefinitionQuarnModel> pages;
};

// A round file as its check leaves it. Of the lines themselves nothing is kept:
// the load reads the file's copy again and parses each line as its rows go in, so
// that a load holds no more than the reader's block and one batch of meters.
struct ParsedRoundFile {
    std::vector<ParsedRound> rounds;
    long long recordLines = 0;
    // What the check accepted that the handheld cannot hold.
    LoadReport report;
};

} // namespace engine
