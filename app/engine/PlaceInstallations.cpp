#include "PlaceInstallations.h"

#include <algorithm>
#include <map>
#include <set>

namespace engine {

void PlaceInstallations::clear(long long placeId, long long cardOrder, long long positionId) {
    m_placeId = placeId;
    m_cardOrder = cardOrder;
    m_positionId = positionId;
    m_installations.clear();
}

bool PlaceInstallations::isOlder(const Installation& a, const Installation& b) {
    const bool aEnded = a.end > 0;
    const bool bEnded = b.end > 0;
    if (aEnded != bEnded)
        return aEnded;
    if (a.start > 0 && b.start > 0 && a.start != b.start)
        return a.start < b.start;
    return a.id < b.id;
}

const PlaceInstallations::Installation* PlaceInstallations::find(long long id) const {
    for (const Installation& i : m_installations)
        if (i.id == id)
            return &i;
    return nullptr;
}

std::vector<long long> PlaceInstallations::chain() const {
    if (m_installations.size() == 1)
        return {m_installations.front().id};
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
