#pragma once

#include <map>
#include <string>

namespace engine {

// What a load leaves out, counted by kind and logged once per kind met when the
// load is done: one Warn line each, with its count.
class LoadReport {
public:
    // Something a file carries that no column of the handheld holds.
    void drop(const std::string& kind, long long count = 1);
    void log(const std::string& file) const;

private:
    std::map<std::string, long long> m_dropped;
};

} // namespace engine
