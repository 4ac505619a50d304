#include "LoadReport.h"

#include "CoreEngine.h"

#include "log.h"

namespace engine {

void LoadReport::drop(const std::string& kind, long long count) {
    if (count > 0)
        m_dropped[kind] += count;
}

void LoadReport::log(const std::string& file) const {
    for (const auto& [kind, count] : m_dropped)
        io::log::writer<CoreEngine>::write(io::log::Warn, "%1: %2 %3 not kept (no column of the handheld holds it).",
                                           file, std::to_string(count), kind);
}

} // namespace engine
