#pragma once

#include <optional>
#include <vector>

namespace engine {

// The installations of one collect point as an unload finds them, and the order in
// which its lines follow them: the meter line for the first meter, then a meter
// change for each installation that replaced the one before it.
//
// A change links two installations by CML_CML_replacement_id, in either direction
// (the handheld application may set it on either side). The order comes from the
// links, never from dates: installations whose links make one line of changes take
// their order from the line, its end still in place last; when every installation
// ended (the last meter taken off), the line starts at the installation made first.
// Of two installations one link joins, the old one is the one that ended (an end
// date above 0; 0 or none is an installation still in place), else the one made
// first.
class PlaceInstallations {
public:
    struct Installation {
        long long id;
        long long replacement;
        long long start;
        long long end;
    };

    void clear(long long placeId, long long cardOrder, long long positionId);
    void add(const Installation& installation) { m_installations.push_back(installation); }

    long long placeId() const { return m_placeId; }
    long long cardOrder() const { return m_cardOrder; }
    long long positionId() const { return m_positionId; }
    bool empty() const { return m_installations.empty(); }

    // The installations in the order their lines follow; empty when none comes first
    // (the links run in a circle).
    std::vector<long long> chain() const;
    // The installations that chain leaves out.
    std::vector<long long> unreached(const std::vector<long long>& chain) const;

private:
    std::optional<std::vector<long long>> line() const;
    static bool isOlder(const Installation& a, const Installation& b);
    const Installation* find(long long id) const;

    long long m_placeId = -1;
    long long m_cardOrder = -1;
    long long m_positionId = -1;
    std::vector<Installation> m_installations;
};

} // namespace engine
