#pragma once
// The connectivity test run before anything is picked or sent: is there a usable network route?

#include "systemconfiguration/SCNetworkReachability.h"

class Reachability {
public:
    Reachability() = delete;

    // True when the route to the zero address (the network as a whole) is reachable without
    // first setting up a connection. Synchronous; sends nothing. False when the system cannot
    // answer.
    static bool isConnectedToNetwork();
    // The rule the test applies to the flags: the reachable bit set and the connection-required
    // bit clear; every other bit is ignored.
    static bool isConnectedWithFlags(SCNetworkReachabilityFlags flags);
};
