/*
 * Reads the kernel's routing state over one NETLINK_ROUTE socket in up to four dumps, in this
 * order: interface flags, policy rules, routes, and then next-hop objects, but only when some kept
 * route names one and lists no interfaces. NetlinkSocket sends each dump request and walks the
 * kernel's answer datagrams until NLMSG_DONE, handing each message whose fixed header is complete
 * to a callback. The forEachAttribute helpers walk the rtattr list after that header. read fills
 * RoutingTable's maps from those callbacks. hasUsableDefaultRoute later joins routes with rule
 * tables, next hops and interface flags without asking the kernel again.
 */
#include "systemconfiguration/RoutingTable.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <linux/fib_rules.h>
#include <linux/netlink.h>
#include <linux/nexthop.h>
#include <linux/rtnetlink.h>

namespace {

// Large enough for any dump batch the kernel sends (it sizes them to at most 32 KiB).
constexpr size_t kReceiveBufferSize = 64 * 1024;

// Copies rather than casts, so a struct can be read from any offset in the buffer whatever its
// alignment; the caller must have checked that sizeof(T) bytes are there.
template <class T>
T readStruct(const char* data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    return value;
}

// The fixed header that follows the netlink header.
const char* payload(const nlmsghdr& message)
{
    // Callers check nlmsg_len before reading past this point: dump checks NLMSG_DONE and
    // NLMSG_ERROR lengths, and visits only messages that hold their whole fixed header.
    return reinterpret_cast<const char*>(&message) + NLMSG_HDRLEN;
}

// A short attribute leaves `value` untouched, so a default the caller set beforehand (such as the
// 8-bit table from a header) survives.
bool readU32(const char* data, size_t length, uint32_t& value)
{
    if (length < sizeof value)
        return false;
    std::memcpy(&value, data, sizeof value);
    return true;
}

// Calls `visit(type, data, length)` for each attribute in [offset, end) of `base`; stops at the
// first malformed one.
void forEachAttribute(const char* base, size_t offset, size_t end,
    const std::function<void(unsigned short, const char*, size_t)>& visit)
{
    // Each length is checked against what remains before it is used; a length below the rtattr
    // header or past `end` ends the walk, so a bad length cannot loop or reach outside the
    // message.
    while (offset + sizeof(rtattr) <= end) {
        auto attribute = readStruct<rtattr>(base + offset);
        if (attribute.rta_len < sizeof(rtattr) || attribute.rta_len > end - offset)
            return;
        // The mask strips the nested and byte-order flag bits from the type. The payload excludes
        // the 4-byte header: an rta_len of 8 gives 4 bytes of data starting 4 bytes in.
        visit(attribute.rta_type & NLA_TYPE_MASK, base + offset + RTA_LENGTH(0), attribute.rta_len - RTA_LENGTH(0));
        // Attributes start on 4-byte boundaries: an rta_len of 5 advances the offset by 8.
        offset += RTA_ALIGN(attribute.rta_len);
    }
}

// The attributes that follow a message's fixed header of `headerSize` bytes.
void forEachAttribute(const nlmsghdr& message, size_t headerSize,
    const std::function<void(unsigned short, const char*, size_t)>& visit)
{
    // Attributes begin after the netlink header plus the aligned fixed header, e.g. 16 + 12 = 28
    // bytes for an rtmsg; the walk ends at nlmsg_len, which dump has already checked against the
    // bytes received.
    forEachAttribute(reinterpret_cast<const char*>(&message), NLMSG_SPACE(headerSize), message.nlmsg_len, visit);
}

// Owns one route socket and a reusable receive buffer. open must succeed before dump is called,
// and the dumps run one after another on the same socket, each matched to its answers by a
// sequence number.
class NetlinkSocket {
public:
    // The buffer is held as 64-bit words so that its start is 8-byte aligned; 64 KiB / 8 gives
    // 8192 words.
    NetlinkSocket() : m_buffer(kReceiveBufferSize / sizeof(uint64_t)) {}
    ~NetlinkSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // 0, or the errno that stopped it.
    int open()
    {
        // SOCK_CLOEXEC keeps the descriptor from passing into a program started by exec.
        m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (m_fd < 0)
            return errno;
        // The kernel answers at once; the bound only keeps a broken answer from hanging the caller.
        timeval timeout{2, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // The setsockopt result is not checked: if it fails, the socket still works but receives
        // have no time limit.
        return 0;
    }

    // Asks for a dump of `type` over all address families; the request carries a zeroed fixed
    // header of `headerSize` bytes (its first byte is the family, AF_UNSPEC). Each answer whose
    // fixed header is complete goes to `visit`. Returns 0, or the errno the kernel or a socket
    // call gave.
    int dump(uint16_t type, size_t headerSize, const std::function<void(const nlmsghdr&)>& visit)
    {
        struct {
            nlmsghdr header;
            char body[32];
        } request{};
        static_assert(sizeof(ifinfomsg) <= sizeof request.body && sizeof(rtmsg) <= sizeof request.body
            && sizeof(fib_rule_hdr) <= sizeof request.body && sizeof(nhmsg) <= sizeof request.body);
        // Only headerSize bytes of the zeroed body go out, e.g. 16 + 16 = 32 bytes for an
        // ifinfomsg.
        request.header.nlmsg_len = NLMSG_LENGTH(headerSize);
        request.header.nlmsg_type = type;
        request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
        // Each dump gets a fresh sequence number, so answers left over from an earlier dump on
        // this socket are skipped below.
        request.header.nlmsg_seq = ++m_sequence;
        // A zero nl_pid addresses the kernel.
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(m_fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
            return errno;

        char* buffer = reinterpret_cast<char*>(m_buffer.data());
        for (;;) {
            sockaddr_nl from{};
            // Each recvmsg takes one datagram, which may hold many messages of the dump; the loop
            // ends only at NLMSG_DONE, an error or the timeout.
            iovec io{buffer, kReceiveBufferSize};
            msghdr header{};
            header.msg_name = &from;
            header.msg_namelen = sizeof from;
            header.msg_iov = &io;
            header.msg_iovlen = 1;
            ssize_t received = ::recvmsg(m_fd, &header, 0);
            if (received < 0) {
                if (errno == EINTR)
                    continue;
                // A receive that hits the SO_RCVTIMEO bound fails with EAGAIN; it is reported as
                // ETIMEDOUT so the caller's message names the timeout.
                return errno == EAGAIN ? ETIMEDOUT : errno;
            }
            // A datagram longer than the buffer arrives cut short; since messages would be
            // missing, the whole dump fails instead.
            if (header.msg_flags & MSG_TRUNC)
                return EMSGSIZE;
            if (from.nl_pid != 0)
                continue; // not from the kernel
            size_t offset = 0;
            const size_t end = static_cast<size_t>(received);
            // A message length below its header or past the datagram's end makes the rest
            // unusable, because the next message's position is then unknown.
            while (offset + sizeof(nlmsghdr) <= end) {
                auto* message = reinterpret_cast<const nlmsghdr*>(buffer + offset);
                if (message->nlmsg_len < sizeof(nlmsghdr) || message->nlmsg_len > end - offset)
                    return EPROTO;
                // Advances before the checks below, so skipped and visited messages alike move the
                // offset on; lengths round up to 4 bytes.
                offset += NLMSG_ALIGN(message->nlmsg_len);
                if (message->nlmsg_seq != m_sequence)
                    continue;
                if (message->nlmsg_type == NLMSG_DONE) {
                    // A dump that failed part-way ends with the error in place of the count.
                    int status = 0;
                    if (message->nlmsg_len >= NLMSG_LENGTH(sizeof status))
                        status = readStruct<int>(payload(*message));
                    // A negative errno in the payload is returned made positive; a DONE too short
                    // to hold a status counts as success.
                    return status < 0 ? -status : 0;
                }
                // An error message with status 0 is an acknowledgement and is skipped; any other
                // status ends the dump with that errno made positive.
                if (message->nlmsg_type == NLMSG_ERROR) {
                    if (message->nlmsg_len < NLMSG_LENGTH(sizeof(nlmsgerr)))
                        return EPROTO;
                    int status = readStruct<nlmsgerr>(payload(*message)).error;
                    if (status != 0)
                        return -status;
                    continue;
                }
                // Answers too short for their fixed header are dropped without an error, so
                // visitors can read the header without checking.
                if (message->nlmsg_len >= NLMSG_LENGTH(headerSize))
                    visit(*message);
            }
        }
    }

private:
    // -1 until open succeeds; the destructor closes it only then.
    int m_fd = -1;
    // Incremented before each request, so the first dump carries 1.
    uint32_t m_sequence = 0;
    std::vector<uint64_t> m_buffer; // 8-byte aligned, as the message headers need
};

std::string describe(const char* what, int error)
{
    return std::string("cannot read the ") + what + " from the kernel: " + std::strerror(error);
}

} // namespace

// Interfaces and routes must be read or the whole read fails, while the rule and next-hop dumps
// have fallbacks. Only after the routes are in is it known whether next-hop objects are needed.
std::optional<RoutingTable> RoutingTable::read(std::string& error)
{
    NetlinkSocket socket;
    if (int status = socket.open()) {
        error = describe("routing table", status);
        return std::nullopt;
    }
    RoutingTable table;

    // ifi_flags holds the IFF_* bits that isUsableInterface tests; a later message for the same
    // index overwrites an earlier one.
    int status = socket.dump(RTM_GETLINK, sizeof(ifinfomsg), [&](const nlmsghdr& message) {
        auto info = readStruct<ifinfomsg>(payload(message));
        table.m_interfaceFlags[info.ifi_index] = info.ifi_flags;
    });
    if (status) {
        error = describe("interfaces", status);
        return std::nullopt;
    }

    status = socket.dump(RTM_GETRULE, sizeof(fib_rule_hdr), [&](const nlmsghdr& message) {
        auto rule = readStruct<fib_rule_hdr>(payload(message));
        // A rule of any other action names no table to look up, so it adds nothing.
        if (rule.action != FR_ACT_TO_TBL)
            return;
        // The header's table field is 8 bits; an FRA_TABLE attribute carries the full 32-bit id
        // and overrides it, so ids above 255 come only from there.
        uint32_t id = rule.table;
        forEachAttribute(message, sizeof rule, [&](unsigned short type, const char* data, size_t length) {
            if (type == FRA_TABLE)
                readU32(data, length, id);
        });
        // The set holds one entry per (family, table), however many rules name it.
        table.m_ruleTables.insert({rule.family, id});
    });
    if (status) {
        // A kernel without policy routing looks up the main and default tables.
        table.m_ruleTables.clear();
        for (int family : {AF_INET, AF_INET6}) {
            table.m_ruleTables.insert({family, RT_TABLE_MAIN});
            table.m_ruleTables.insert({family, RT_TABLE_DEFAULT});
        }
    }

    // Set once any kept route still names a next-hop object after the interface check below.
    bool needsNextHops = false;
    status = socket.dump(RTM_GETROUTE, sizeof(rtmsg), [&](const nlmsghdr& message) {
        auto route = readStruct<rtmsg>(payload(message));
        // Keeps only default routes (a destination prefix length of 0) of IPv4 or IPv6 and of
        // unicast type; routes marked dead or link-down are dropped too.
        if ((route.rtm_family != AF_INET && route.rtm_family != AF_INET6) || route.rtm_dst_len != 0
            || route.rtm_type != RTN_UNICAST || (route.rtm_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)))
            return;
        DefaultRoute entry;
        entry.family = route.rtm_family;
        // rtm_table is 8 bits; an RTA_TABLE attribute, when present, replaces it with the full id.
        entry.table = route.rtm_table;
        forEachAttribute(message, sizeof route, [&](unsigned short type, const char* data, size_t length) {
            uint32_t value = 0;
            switch (type) {
            case RTA_TABLE:
                readU32(data, length, entry.table);
                break;
            case RTA_OIF:
                // A single-path route names its interface here; a multipath route lists its
                // interfaces under RTA_MULTIPATH instead.
                if (readU32(data, length, value))
                    entry.interfaces.push_back(static_cast<int>(value));
                break;
            case RTA_NH_ID:
                if (readU32(data, length, value))
                    entry.nextHopId = value;
                break;
            case RTA_MULTIPATH:
                // Each rtnexthop is checked against what remains of the attribute; a bad length
                // ends only this list and keeps the interfaces found so far. Dead or link-down
                // hops add no interface.
                for (size_t offset = 0; offset + sizeof(rtnexthop) <= length;) {
                    auto hop = readStruct<rtnexthop>(data + offset);
                    if (hop.rtnh_len < sizeof(rtnexthop) || hop.rtnh_len > length - offset)
                        break;
                    if (!(hop.rtnh_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN)))
                        entry.interfaces.push_back(hop.rtnh_ifindex);
                    offset += RTNH_ALIGN(hop.rtnh_len);
                }
                break;
            }
        });
        // The kernel lists a next-hop object's interfaces with the route too, unless told not to;
        // only then does the object itself have to be looked up.
        if (!entry.interfaces.empty())
            entry.nextHopId.reset();
        needsNextHops = needsNextHops || entry.nextHopId.has_value();
        // Routes of every table are kept here; hasUsableDefaultRoute applies the rule-table
        // filter.
        table.m_defaultRoutes.push_back(std::move(entry));
    });
    if (status) {
        error = describe("routes", status);
        return std::nullopt;
    }

    if (needsNextHops) {
        // Every next-hop object is read, since a group names its members by id and they are found
        // through this same map.
        status = socket.dump(RTM_GETNEXTHOP, sizeof(nhmsg), [&](const nlmsghdr& message) {
            auto header = readStruct<nhmsg>(payload(message));
            NextHop hop;
            std::optional<uint32_t> id;
            // Starts from the header flags; a blackhole attribute below also clears it.
            hop.usable = !(header.nh_flags & (RTNH_F_DEAD | RTNH_F_LINKDOWN));
            forEachAttribute(message, sizeof header, [&](unsigned short type, const char* data, size_t length) {
                uint32_t value = 0;
                switch (type) {
                case NHA_ID:
                    if (readU32(data, length, value))
                        id = value;
                    break;
                case NHA_OIF:
                    if (readU32(data, length, value))
                        hop.interfaceIndex = static_cast<int>(value);
                    break;
                case NHA_BLACKHOLE:
                    hop.usable = false;
                    break;
                case NHA_GROUP:
                    // NHA_GROUP is an array of fixed-size nexthop_grp entries; only each member's
                    // id is kept, and trailing bytes too few for an entry are ignored.
                    for (size_t offset = 0; offset + sizeof(nexthop_grp) <= length; offset += sizeof(nexthop_grp))
                        hop.group.push_back(readStruct<nexthop_grp>(data + offset).id);
                    break;
                }
            });
            // An object without an id cannot be looked up by a route, so it is dropped; a repeated
            // id keeps the last object.
            if (id)
                table.m_nextHops[*id] = std::move(hop);
        });
        // A kernel without next-hop objects has no route that names one; anything else is a failure.
        if (status && status != EINVAL && status != EOPNOTSUPP) {
            error = describe("next hops", status);
            return std::nullopt;
        }
    }
    return table;
}

// An index the interface dump did not list counts as unusable. Both IFF_UP and IFF_RUNNING must be
// set, and a loopback interface is always refused.
bool RoutingTable::isUsableInterface(int index) const
{
    auto found = m_interfaceFlags.find(index);
    if (found == m_interfaceFlags.end())
        return false;
    unsigned flags = found->second;
    return (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
}

// Top-level calls pass true and members are checked with false, so recursion goes at most one
// level deep. A missing id or an unusable object gives false; a group is usable when any one
// member is.
bool RoutingTable::isUsableNextHop(uint32_t id, bool allowGroup) const
{
    auto found = m_nextHops.find(id);
    if (found == m_nextHops.end() || !found->second.usable)
        return false;
    const NextHop& hop = found->second;
    if (hop.group.empty())
        return isUsableInterface(hop.interfaceIndex);
    // The kernel does not nest groups; a member that claims to be one is not followed.
    if (!allowGroup)
        return false;
    for (uint32_t member : hop.group) {
        if (isUsableNextHop(member, false))
            return true;
    }
    return false;
}

// A route whose (family, table) no rule looks up is ignored. A route left with only a next-hop id
// is decided by that object alone; otherwise any one usable interface is enough.
bool RoutingTable::hasUsableDefaultRoute() const
{
    for (const DefaultRoute& route : m_defaultRoutes) {
        if (!m_ruleTables.count({route.family, route.table}))
            continue;
        if (route.nextHopId) {
            if (isUsableNextHop(*route.nextHopId, true))
                return true;
            continue;
        }
        for (int index : route.interfaces) {
            if (isUsableInterface(index))
                return true;
        }
    }
    return false;
}
