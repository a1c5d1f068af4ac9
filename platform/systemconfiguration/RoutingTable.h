#pragma once
// A snapshot of the kernel's routing state, read over rtnetlink: interfaces, policy rules,
// routes and next-hop objects. Reading it talks to the kernel only; nothing goes onto a network.
// Used by SCNetworkReachability.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class RoutingTable {
public:
    // Nullopt when the kernel could not be asked; `error` then says why.
    static std::optional<RoutingTable> read(std::string& error);

    // A default route (IPv4 or IPv6) of a table that some policy rule looks up, of the unicast
    // kind (not unreachable, blackhole or prohibit), through at least one interface that is up,
    // has its link and is not the loopback.
    bool hasUsableDefaultRoute() const;

private:
    struct NextHop {
        int interfaceIndex = 0;
        bool usable = true;          // neither a blackhole nor marked dead or link-down
        std::vector<uint32_t> group; // member ids when this is a group
    };
    struct DefaultRoute {
        int family = 0;
        uint32_t table = 0;
        std::vector<int> interfaces; // its live next hops' interfaces
        std::optional<uint32_t> nextHopId; // set when the route names a next-hop object only
    };

    bool isUsableInterface(int index) const;
    bool isUsableNextHop(uint32_t id, bool allowGroup) const;

    std::map<int, unsigned> m_interfaceFlags; // IFF_* by interface index
    std::set<std::pair<int, uint32_t>> m_ruleTables; // (family, table) that rules look up
    std::vector<DefaultRoute> m_defaultRoutes;
    std::map<uint32_t, NextHop> m_nextHops;
};
