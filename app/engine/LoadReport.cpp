/*
 * Tallies, per kind, what a load drops, accepts despite gaps, adds to the handheld's tables or
 * keeps unforeseen, in five maps filled while the load runs; log() then writes one Warn line per
 * kind in each map, naming the file.
 */
#include "LoadReport.h"

#include "CoreEngine.h"

#include "log.h"

#include <StringUtils.h>

namespace engine {

using Log = io::log::writer<CoreEngine>;

void LoadReport::drop(const std::string& kind, long long count) {
    // A zero or negative count records nothing and creates no entry, so such a kind never gets a
    // Warn line.
    if (count > 0)
        m_dropped[kind] += count;
}

void LoadReport::accept(const std::string& kind, long long count) {
    if (count > 0)
        m_accepted[kind] += count;
}

void LoadReport::acceptBlank(const std::string& kind) {
    ++m_acceptedBlank[kind];
}

void LoadReport::add(const std::string& kind, const std::wstring& code) {
    // A set, so a code added twice is listed and counted once, in sorted order rather than the
    // order met.
    m_added[kind].insert(code);
}

void LoadReport::keep(const std::string& kind, const std::string& what) {
    // Unlike add(), every entry is kept, duplicates included, in the order recorded.
    m_kept[kind].push_back(what);
}

void LoadReport::log(const std::string& file) const {
    // std::map walks kinds in sorted order, so within each group the lines come out alphabetically
    // by kind.
    for (const auto& [kind, count] : m_dropped)
        Log::write(io::log::Warn, "%1: %2 %3 not kept (no column of the handheld holds it).", file,
                   std::to_string(count), kind);
    for (const auto& [kind, count] : m_accepted)
        Log::write(io::log::Warn, "%1: %2 %3 accepted (no column of the handheld holds what they lack).", file,
                   std::to_string(count), kind);
    for (const auto& [kind, count] : m_acceptedBlank)
        Log::write(io::log::Warn, "%1: %2 %3 accepted (the line has no value for what the handheld held there).", file,
                   std::to_string(count), kind);
    for (const auto& [kind, codes] : m_added) {
        std::string list;
        // Each code is quoted and comma-separated: codes A and B give "A", "B".
        for (const std::wstring& code : codes)
            list += (list.empty() ? "\"" : ", \"") + StringUtils::to_string(code) + "\"";
        Log::write(io::log::Warn, "%1: %2 %3 the handheld did not know added to its table: %4.", file,
                   std::to_string(codes.size()), kind, list);
    }
    for (const auto& [kind, items] : m_kept) {
        std::string list;
        for (const std::string& item : items)
            list += (list.empty() ? "" : "; ") + item;
        Log::write(io::log::Warn, "%1: %2 %3 kept as they came: %4.", file, std::to_string(items.size()), kind, list);
    }
}

} // namespace engine
