#include "PlaceInstallations.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace engine {

void PlaceInstallations::clear(long long placeId, long long cardOrder, long long positionId) {
    m_placeId = placeId;
    m_cardOrder = cardOrder;
    m_positionId = positionId;
    m_installations.clear();
}

// Dates take no part: a handheld's clock set to 1970, or an office's installation
// year later than its own changes, would turn the chain around. The load writes the
// installation of a meter line before those its changes fit, and the application
// adds each new installation after the one it replaces, so the one made first is
// the older.
bool PlaceInstallations::isOlder(const Installation& a, const Installation& b) {
    const bool aEnded = a.end > 0;
    const bool bEnded = b.end > 0;
    if (aEnded != bEnded)
        return aEnded;
    return a.id < b.id;
}

const PlaceInstallations::Installation* PlaceInstallations::find(long long id) const {
    for (const Installation& i : m_installations)
        if (i.id == id)
            return &i;
    return nullptr;
}

// The links of the installations of the one made first, as one line of changes: the
// end still in place is the last (when both ended or neither did, the one made first
// is the first), and every link between takes its direction from the line, whatever
// dates the meters hold. Nothing when they do not make one line.
std::optional<std::vector<long long>> PlaceInstallations::line() const {
    std::map<long long, std::vector<long long>> linked;
    for (const Installation& a : m_installations) {
        const Installation* b = a.replacement > 0 ? find(a.replacement) : nullptr;
        if (!b || b->id == a.id)
            continue;
        std::vector<long long>& of = linked[a.id];
        if (std::find(of.begin(), of.end(), b->id) != of.end())
            continue;
        of.push_back(b->id);
        linked[b->id].push_back(a.id);
    }
    // The installations linked to the first, and whether each has at most two links.
    std::vector<long long> reached = {m_installations.front().id};
    for (std::size_t k = 0; k < reached.size(); ++k)
        for (long long other : linked[reached[k]]) {
            if (linked[reached[k]].size() > 2)
                return std::nullopt;
            if (std::find(reached.begin(), reached.end(), other) == reached.end())
                reached.push_back(other);
        }
    std::vector<long long> ends;
    for (long long id : reached)
        if (linked[id].size() < 2)
            ends.push_back(id);
    if (reached.size() == 1)
        return reached;
    // Without two ends the links run in a circle.
    if (ends.size() != 2)
        return std::nullopt;
    const Installation& a = *find(ends[0]);
    const Installation& b = *find(ends[1]);
    long long at = isOlder(a, b) ? a.id : b.id;
    std::vector<long long> chain = {at};
    while (chain.size() < reached.size()) {
        const std::vector<long long>& next = linked[chain.back()];
        const auto unseen = std::find_if(next.begin(), next.end(), [&](long long id) {
            return std::find(chain.begin(), chain.end(), id) == chain.end();
        });
        if (unseen == next.end())
            return std::nullopt;
        chain.push_back(*unseen);
    }
    return chain;
}

std::vector<long long> PlaceInstallations::chain() const {
    if (m_installations.size() == 1)
        return {m_installations.front().id};
    if (std::optional<std::vector<long long>> changes = line())
        return *changes;
    std::map<long long, long long> next;
    std::set<long long> replaced; // the installations that replaced another
    for (const Installation& a : m_installations) {
        const Installation* b = a.replacement > 0 ? find(a.replacement) : nullptr;
        if (!b || b->id == a.id)
            continue;
        const Installation& old = isOlder(a, *b) ? a : *b;
        const Installation& current = &old == &a ? *b : a;
        // A second successor, or a second predecessor, is not followed.
        if (next.count(old.id) || replaced.count(current.id))
            continue;
        next[old.id] = current.id;
        replaced.insert(current.id);
    }
    std::vector<long long> chain;
    for (const Installation& i : m_installations)
        if (!replaced.count(i.id)) {
            chain.push_back(i.id);
            break;
        }
    while (!chain.empty()) {
        const auto following = next.find(chain.back());
        if (following == next.end() || std::find(chain.begin(), chain.end(), following->second) != chain.end())
            break;
        chain.push_back(following->second);
    }
    return chain;
}

std::vector<long long> PlaceInstallations::unreached(const std::vector<long long>& chain) const {
    std::vector<long long> left;
    for (const Installation& i : m_installations)
        if (std::find(chain.begin(), chain.end(), i.id) == chain.end())
            left.push_back(i.id);
    return left;
}

} // namespace engine
