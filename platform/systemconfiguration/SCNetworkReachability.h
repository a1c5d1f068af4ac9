#pragma once
// Network reachability: whether an address can be reached without first setting up a connection.
//
// Answered from the kernel's routing state (see RoutingTable): nothing is sent onto the network
// and no name is resolved. This platform answers for the zero address (0.0.0.0, or :: for IPv6),
// which stands for the network as a whole: it is reachable when a default route of either family
// leads through an interface that is up, has its link and is not the loopback. Connections are
// never set up on demand here, so kSCNetworkReachabilityFlagsConnectionRequired is never set.

#include <cstdint>
#include <memory>

struct sockaddr;

// There is only the C++ allocator; this names the default-allocator argument. Any value is
// accepted and means the same.
using CFAllocatorRef = const void*;
inline constexpr CFAllocatorRef kCFAllocatorDefault = nullptr;

using SCNetworkReachabilityFlags = uint32_t;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsTransientConnection = 1u << 0;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsReachable = 1u << 1;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u << 3;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsInterventionRequired = 1u << 4;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsConnectionOnDemand = 1u << 5;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsDirect = 1u << 17;
inline constexpr SCNetworkReachabilityFlags kSCNetworkReachabilityFlagsIsWWAN = 1u << 18;

class SCNetworkReachability;
// Dropping the last reference releases the object.
using SCNetworkReachabilityRef = std::shared_ptr<const SCNetworkReachability>;

// `address` is a whole sockaddr_in (AF_INET) or sockaddr_in6 (AF_INET6), read by its family.
// Null (with a log line) for a null address, another family, or an address other than the zero
// address of its family. The port is ignored.
SCNetworkReachabilityRef SCNetworkReachabilityCreateWithAddress(CFAllocatorRef allocator, const sockaddr* address);

// Synchronous: asks the kernel for its present routes. False (with a log line, `*flags` left as
// it was) for a null target or flags pointer, or when the kernel cannot be asked.
bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags* flags);
