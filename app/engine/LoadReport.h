#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

// What a load leaves out, accepts or adds, counted by kind and logged when the load
// is done: one Warn line per kind met, with its count (and the codes it added).
class LoadReport {
public:
    // Something a file carries that no column of the handheld holds.
    void drop(const std::string& kind, long long count = 1);
    // Lines accepted although a field their model calls mandatory is missing, where
    // the handheld has no column for that field.
    void accept(const std::string& kind, long long count = 1);
    // Lines accepted although a group of fields their model wants whole is partly
    // blank, where an unload leaves blank a value the line has none for.
    void acceptBlank(const std::string& kind);
    // A code the handheld did not know, added to its table so that the code comes back.
    void add(const std::string& kind, const std::wstring& code);
    // A value the handheld keeps although the file's own rules do not foresee it,
    // each named (which line, which value).
    void keep(const std::string& kind, const std::string& what);
    void log(const std::string& file) const;

private:
    std::map<std::string, long long> m_dropped;
    std::map<std::string, long long> m_accepted;
    std::map<std::string, long long> m_acceptedBlank;
    std::map<std::string, std::set<std::wstring>> m_added;
    std::map<std::string, std::vector<std::string>> m_kept;
};

} // namespace engine
