/*
 * Asks SystemConfiguration whether the IPv4 zero address is reachable, then judges the returned
 * flags with isConnectedWithFlags.
 */
#include "Reachability.h"

#include <netinet/in.h>
#include <sys/socket.h>

bool Reachability::isConnectedToNetwork()
{
    // 0.0.0.0, port 0. Socket addresses carry no length byte on this system: the record's size
    // is its length.
    sockaddr_in zeroAddress{};
    static_assert(sizeof zeroAddress == 16);
    zeroAddress.sin_family = AF_INET;

    SCNetworkReachabilityRef reachability =
        SCNetworkReachabilityCreateWithAddress(kCFAllocatorDefault, reinterpret_cast<const sockaddr*>(&zeroAddress));
    if (!reachability)
        return false;
    SCNetworkReachabilityFlags flags = 0;
    // If the system cannot read the flags, the answer is false, as if there were no network.
    if (!SCNetworkReachabilityGetFlags(reachability, &flags))
        return false;
    return isConnectedWithFlags(flags);
}

bool Reachability::isConnectedWithFlags(SCNetworkReachabilityFlags flags)
{
    // A route that is reachable but still needs a connection to be set up counts as not connected.
    return (flags & kSCNetworkReachabilityFlagsReachable) && !(flags & kSCNetworkReachabilityFlagsConnectionRequired);
}
