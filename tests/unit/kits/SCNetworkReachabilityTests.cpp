/*
 * Tests the reachability answer for the zero address: which addresses can make a target, how null
 * arguments are refused, that no flag but Reachable is set, and how the answer follows the default
 * route inside a fresh network namespace. The namespace test changes veth links and routes step by
 * step through runSteps, which runs each step's commands and then waits through settledAnswer for
 * that step's expected answer. A group of steps ends at the first command the system cannot carry
 * out, and missing namespaces or veth support skip the test instead of failing it.
 */
#include "systemconfiguration/SCNetworkReachability.h"

#include "NetworkNamespace.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/un.h>

namespace {

bool zeroAddressIsReachable()
{
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    auto target = SCNetworkReachabilityCreateWithAddress(kCFAllocatorDefault, reinterpret_cast<sockaddr*>(&zero));
    SCNetworkReachabilityFlags flags = 0;
    EXPECT_TRUE(target && SCNetworkReachabilityGetFlags(target, &flags));
    return flags & kSCNetworkReachabilityFlagsReachable;
}

// One change to a namespace's network, as `ip` arguments separated by ";" ("write <file> <value>"
// writes a setting under /proc/sys instead), and the answer expected after it.
struct RouteStep {
    // Commands separated by ";", each an ip argument list or a "write" line.
    const char* commands;
    bool reachable;
};

// Runs the steps in order, stopping at the first command the system cannot carry out.
// Returns that command's failure, or empty when all ran.
std::string runSteps(const std::vector<RouteStep>& steps)
{
    for (const RouteStep& step : steps) {
        std::string commands = step.commands;
        for (size_t start = 0; start < commands.size();) {
            // When no ";" remains, find gives npos and min clamps it to the end, so the last
            // command runs to the end and start then passes the size.
            size_t end = std::min(commands.find(';', start), commands.size());
            std::string command = commands.substr(start, end - start);
            start = end + 1;
            // rfind at position 0 is a prefix test; 6 is the length of "write ".
            if (command.rfind("write ", 0) == 0) {
                size_t space = command.find(' ', 6);
                // For "write /proc/sys/net/ipv4/nexthop_compat_mode 0" the file is the text
                // between "write " and the next space, and "0" is written to it.
                std::ofstream setting(command.substr(6, space - 6));
                if (!(setting << command.substr(space + 1)).flush())
                    return "cannot " + command;
                continue;
            }
            if (std::string failure = ipCommand(command); !failure.empty())
                return failure;
        }
        // EXPECT rather than ASSERT, so the later steps still run after a wrong answer.
        EXPECT_EQ(settledAnswer(zeroAddressIsReachable, step.reachable), step.reachable) << "after: " << step.commands;
    }
    return {};
}

} // namespace

TEST(SCNetworkReachability, OnlyTheZeroAddressIsAnswered)
{
    sockaddr_in zero4{};
    zero4.sin_family = AF_INET;
    zero4.sin_port = htons(443); // the port does not matter
    sockaddr_in6 zero6{};
    zero6.sin6_family = AF_INET6;
    sockaddr_in documentation{};
    documentation.sin_family = AF_INET;
    ASSERT_EQ(inet_pton(AF_INET, "192.0.2.1", &documentation.sin_addr), 1);
    sockaddr_in6 loopback6{};
    loopback6.sin6_family = AF_INET6;
    loopback6.sin6_addr = in6addr_loopback;
    sockaddr_un local{};
    local.sun_family = AF_UNIX;

    struct Case {
        const char* name;
        const void* address;
        bool made;
    } cases[] = {
        {"IPv4 zero", &zero4, true},
        {"IPv6 zero", &zero6, true},
        {"IPv4 host", &documentation, false},
        {"IPv6 loopback", &loopback6, false},
        {"local socket", &local, false},
        {"no address", nullptr, false},
    };
    for (const Case& c : cases) {
        auto target = SCNetworkReachabilityCreateWithAddress(kCFAllocatorDefault, static_cast<const sockaddr*>(c.address));
        // Only the two zero addresses, IPv4 and IPv6, make a target.
        EXPECT_EQ(bool(target), c.made) << c.name;
    }

    // The marker value shows that a failing call leaves flags unwritten.
    SCNetworkReachabilityFlags flags = 0x5a5a;
    EXPECT_FALSE(SCNetworkReachabilityGetFlags(nullptr, &flags));
    EXPECT_EQ(flags, 0x5a5au);
    auto target = SCNetworkReachabilityCreateWithAddress(kCFAllocatorDefault, reinterpret_cast<sockaddr*>(&zero4));
    EXPECT_FALSE(SCNetworkReachabilityGetFlags(target, nullptr));
}

TEST(SCNetworkReachability, NeverAsksForAConnectionFirst)
{
    sockaddr_in6 zero{};
    zero.sin6_family = AF_INET6;
    auto target = SCNetworkReachabilityCreateWithAddress(kCFAllocatorDefault, reinterpret_cast<sockaddr*>(&zero));
    // Every bit is set first, so the check proves the call writes the whole word and sets no flag
    // other than Reachable.
    SCNetworkReachabilityFlags flags = ~0u;
    ASSERT_TRUE(SCNetworkReachabilityGetFlags(target, &flags));
    EXPECT_EQ(flags & ~kSCNetworkReachabilityFlagsReachable, 0u);
}

TEST(SCNetworkReachability, FollowsTheDefaultRouteOfANamespace)
{
    std::string skipped;
    std::string unavailable = runInFreshNetworkNamespace([&] {
        // A fresh namespace has no route at all, so the zero address is unreachable.
        EXPECT_FALSE(zeroAddressIsReachable()) << "a fresh namespace has no route";
        // The loopback leads nowhere; a veth interface has its link only while its peer is up.
        if (std::string failure = ipCommand("link add zv0 type veth peer name zv1"); !failure.empty()) {
            skipped = "no veth interfaces here: " + failure;
            return;
        }
        // Taking zv1 down drops zv0's carrier too, so both multipath hops lose their link; a route
        // in table 100 counts only once a rule looks that table up, and an unreachable default
        // counts as no route.
        std::string failure = runSteps({
            {"link set lo up;route add default dev lo", false},
            {"route del default dev lo;link set zv0 up;route add default dev zv0", false},
            {"link set zv1 up", true},
            {"link set zv1 down", false},
            {"link set zv1 up;route replace unreachable default", false},
            {"route del default;route add default dev zv0 table 100", false},
            {"rule add from all lookup 100", true},
            {"rule del from all lookup 100;route del default dev zv0 table 100", false},
            {"route add default nexthop dev zv0 nexthop dev zv1", true},
            {"link set zv1 down", false},
            {"link set zv1 up;route del default", false},
        });
        // ASSERT_EQ here only leaves the body; the test thread reads `skipped` and `unavailable`
        // after the join.
        ASSERT_EQ(failure, "");

        // Next-hop objects, also as the kernel lists them when told not to repeat their interfaces.
        failure = runSteps({
            {"nexthop add id 7 dev zv0;route add default nhid 7", true},
            {"write /proc/sys/net/ipv4/nexthop_compat_mode 0", true},
            {"nexthop add id 8 group 7;route replace default nhid 8", true},
            {"link set zv1 down", false},
            {"link set zv1 up;nexthop add id 9 blackhole;route replace default nhid 9", false},
            {"route del default", false},
        });
        if (!failure.empty())
            std::cout << "next-hop objects not checked: " << failure << "\n";

        // Once the main table is flushed, only an IPv6 default route remains, and the IPv4 zero
        // address is still expected to be reachable through it.
        failure = runSteps({{"route flush table main", false}, {"-6 route add default dev zv0", true}});
        if (!failure.empty())
            std::cout << "IPv6 not checked: " << failure << "\n";
    });
    // Skips are raised on the test's own thread, after the namespace thread has ended.
    if (!unavailable.empty())
        GTEST_SKIP() << unavailable;
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
}
