#pragma once
// The network as the app's connectivity test sees it, switched on and off by the test: the
// calling thread (the main thread, where the app asks) moves into a fresh network namespace with
// a virtual Ethernet pair, whose default route the test adds and removes. Nothing outside the
// namespace changes, and the thread goes back to its own namespace when the object goes.
// Needs root (CAP_SYS_ADMIN) and the ip tool; otherwise unavailable, with the reason.

#include <string>

class TestNetwork {
public:
    TestNetwork();
    ~TestNetwork();
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    bool isAvailable() const { return m_reason.empty(); }
    const std::string& unavailableReason() const { return m_reason; }

    // Adds or removes the default route and waits until Reachability answers accordingly.
    // False when it could not be done or the answer did not follow.
    bool setConnected(bool connected);

private:
    int m_home = -1; // the thread's own namespace, to go back to
    std::string m_reason;
};
