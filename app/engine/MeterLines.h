#pragma once

#include <AMRQuarnModel.h>
#include <EnquiryResultQuarnModel.h>
#include <ExtendedAMRQuarnModel.h>
#include <ExtendedDataQuarnModel.h>
#include <MeterChangeQuarnModel.h>
#include <MeterSubscriberQuarnModel.h>

#include <vector>

namespace engine {

// One meter line of a round file with the lines that follow it up to the next
// meter line or round header, by kind, in file order.
struct MeterLines {
    MeterSubscriberQuarnModel meter;
    std::vector<AMRQuarnModel> radios;
    std::vector<MeterChangeQuarnModel> changes;
    std::vector<ExtendedAMRQuarnModel> extendedReadings;
    std::vector<EnquiryResultQuarnModel> answers;
    std::vector<ExtendedDataQuarnModel> positions;

    void clearLines() {
        radios.clear();
        changes.clear();
        extendedReadings.clear();
        answers.clear();
        positions.clear();
    }
};

} // namespace engine
