/*
 * Tests Reachability in two ways. The first checks the pure flag decision against a table of flag
 * sets. The second checks the live answer inside a fresh network namespace, before and after a
 * default route is added by hand.
 */
#include "Reachability.h"

#include "NetworkNamespace.h"

#include <gtest/gtest.h>

TEST(Reachability, ConnectedOnlyWhenReachableWithoutSettingUpAConnection)
{
    // Each case pairs one flag set with the expected answer, and the situation text labels any
    // failing expectation.
    struct Case {
        const char* situation;
        SCNetworkReachabilityFlags flags;
        bool connected;
    } cases[] = {
        {"airplane mode", 0, false},
        {"airplane mode, other bits set", kSCNetworkReachabilityFlagsIsWWAN | kSCNetworkReachabilityFlagsTransientConnection, false},
        {"needs a connection set up first", kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsConnectionRequired, false},
        {"needs a connection, on demand",
            kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsConnectionRequired
                | kSCNetworkReachabilityFlagsConnectionOnDemand,
            false},
        {"reachable", kSCNetworkReachabilityFlagsReachable, true},
        {"reachable over a cellular link", kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsWWAN, true},
        {"reachable, every other bit set", ~kSCNetworkReachabilityFlagsConnectionRequired, true},
    };
    // The last case sets Reachable and every bit except ConnectionRequired. Its true answer shows
    // that no other flag, cellular or on-demand included, turns the answer off.
    for (const Case& c : cases)
        EXPECT_EQ(Reachability::isConnectedWithFlags(c.flags), c.connected) << c.situation;
}

TEST(Reachability, FollowsTheDefaultRoute)
{
    std::string skipped;
    // A non-empty result means the namespace could not be made at all. An ip failure inside the
    // lambda is carried out in `skipped` instead, and both become skips only after the namespace
    // is left.
    std::string unavailable = runInFreshNetworkNamespace([&] {
        EXPECT_FALSE(Reachability::isConnectedToNetwork()) << "a fresh namespace has no route";
        for (const char* command : {"link add zv0 type veth peer name zv1", "link set zv0 up", "link set zv1 up",
                 "route add default dev zv0"}) {
            if (std::string failure = ipCommand(command); !failure.empty()) {
                skipped = failure;
                return;
            }
        }
        // Asks settledAnswer for true because the route was just added, and the check should now
        // settle on connected.
        EXPECT_TRUE(settledAnswer(Reachability::isConnectedToNetwork, true));
    });
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    if (!skipped.empty())
        GTEST_SKIP() << "cannot make a default route here: " << skipped;
}
