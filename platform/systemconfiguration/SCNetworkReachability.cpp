/*
 * Implements the address-based reachability target and its flag query. Creation accepts only the
 * zero IPv4 or IPv6 address and returns an empty shared object. Each flag query reads a fresh
 * RoutingTable from the kernel and reports reachable when that table has a usable default route.
 */
#include "systemconfiguration/SCNetworkReachability.h"

#include "foundation/NSLog.h"
#include "systemconfiguration/RoutingTable.h"

#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>

// The target of a reachability query. Only the zero address is ever made, and both families'
// zero addresses stand for the same thing, so a target holds nothing.
class SCNetworkReachability {};

SCNetworkReachabilityRef SCNetworkReachabilityCreateWithAddress(CFAllocatorRef, const sockaddr* address)
{
    if (!address) {
        NSLog("SCNetworkReachabilityCreateWithAddress: no address");
        return nullptr;
    }
    sa_family_t family;
    // The family is copied from its offset rather than read through the pointer, so any alignment
    // of the caller's buffer works; the whole struct for that family is then copied, which relies
    // on the buffer being that long.
    std::memcpy(&family, reinterpret_cast<const char*>(address) + offsetof(sockaddr, sa_family), sizeof family);
    bool zero = false;
    if (family == AF_INET) {
        sockaddr_in in;
        std::memcpy(&in, address, sizeof in);
        // INADDR_ANY is all zero bits, so byte order cannot change this comparison; sin_port is
        // never looked at.
        zero = in.sin_addr.s_addr == htonl(INADDR_ANY);
    } else if (family == AF_INET6) {
        sockaddr_in6 in6;
        std::memcpy(&in6, address, sizeof in6);
        zero = IN6_IS_ADDR_UNSPECIFIED(&in6.sin6_addr);
    } else {
        NSLog("SCNetworkReachabilityCreateWithAddress: address family %u is neither IPv4 nor IPv6", unsigned(family));
        return nullptr;
    }
    if (!zero) {
        NSLog("SCNetworkReachabilityCreateWithAddress: only the zero address is answered on this system");
        return nullptr;
    }
    return std::make_shared<const SCNetworkReachability>();
}

bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags* flags)
{
    if (!target || !flags) {
        NSLog("SCNetworkReachabilityGetFlags: %s", !target ? "no target" : "no place for the flags");
        return false;
    }
    std::string error;
    std::optional<RoutingTable> table = RoutingTable::read(error);
    if (!table) {
        NSLog("SCNetworkReachabilityGetFlags: %s", error.c_str());
        return false;
    }
    *flags = table->hasUsableDefaultRoute() ? kSCNetworkReachabilityFlagsReachable : 0;
    return true;
}
