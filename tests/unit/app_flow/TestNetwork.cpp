/*
 * Moves the constructing thread into a new network namespace with a linked veth pair, so a test
 * can switch connectivity by adding or deleting a default route through zv0. It then waits until
 * Reachability reports the requested state. Any setup failure leaves a non-empty reason, which
 * makes isAvailable false and setConnected return false.
 */
#include "TestNetwork.h"

#include "NetworkNamespace.h"
#include "Reachability.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

TestNetwork::TestNetwork()
{
    if (::geteuid() != 0) {
        m_reason = "switching the network needs root";
        return;
    }
    // The handle must be opened before unshare, because afterwards this path names the new
    // namespace and the way back would be lost.
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_home < 0) {
        m_reason = std::string("the thread's network namespace cannot be opened: ") + std::strerror(errno);
        return;
    }
    // Only this thread moves: the export and hand-off queues keep the process's namespace.
    if (::unshare(CLONE_NEWNET) != 0) {
        m_reason = std::string("unshare(CLONE_NEWNET) was refused: ") + std::strerror(errno);
        ::close(m_home);
        m_home = -1;
        return;
    }
    // If an ip command fails here, m_home stays open and the thread stays in the new namespace, so
    // the destructor still takes it back.
    for (const char* command : {"link add zv0 type veth peer name zv1", "link set zv0 up", "link set zv1 up"}) {
        if (std::string failure = ipCommand(command); !failure.empty()) {
            m_reason = failure;
            return;
        }
    }
}

TestNetwork::~TestNetwork()
{
    // m_home is -1 when the root check, the open or the unshare failed, and then the thread never
    // left its namespace.
    if (m_home >= 0) {
        ::setns(m_home, CLONE_NEWNET);
        ::close(m_home);
    }
}

bool TestNetwork::setConnected(bool connected)
{
    if (!isAvailable())
        return false;
    if (connected) {
        if (!ipCommand("route replace default dev zv0").empty())
            return false;
    } else {
        // Fails harmlessly when there is no default route.
        ipCommand("route del default dev zv0");
    }
    // Returns true only when the answer settledAnswer returns equals the requested state, so an
    // answer that stays opposite gives false even after the route change succeeded.
    return settledAnswer(Reachability::isConnectedToNetwork, connected) == connected;
}
