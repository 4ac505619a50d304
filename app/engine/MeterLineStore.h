#pragma once

#include <MeterSubscriberQuarnModel.h>

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

// The values of the meter lines of a round file, as the check of the file parsed
// them, kept until the load writes them: a line is parsed once per load. A parsed
// model weighs some kilobytes, so only the values a load reads are kept, packed
// into one buffer (numbers as variable-length integers, decimals as their bytes,
// texts as their characters), a hundred bytes or so per meter.
class MeterLineStore {
public:
    void add(const MeterSubscriberQuarnModel& meter);
    std::size_t size() const { return m_starts.size(); }
    // Sets on `meter` every value a load reads, as line `index` held it.
    void get(std::size_t index, MeterSubscriberQuarnModel& meter) const;

private:
    std::string m_bytes;
    std::vector<std::size_t> m_starts;
};

} // namespace engine
