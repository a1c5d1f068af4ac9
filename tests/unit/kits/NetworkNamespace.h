#pragma once
// Fresh network namespaces for tests of the routing-based reachability answer. Making one needs
// root (CAP_SYS_ADMIN); the routes inside are set up with the `ip` tool of iproute2.

#include <functional>
#include <string>

// Runs `body` on a thread of its own that has moved into a fresh network namespace: a loopback
// interface that is down and no routes at all. Returns an empty string when `body` ran, else the
// reason it could not (not root, namespaces refused, no `ip` tool): the caller skips with it.
std::string runInFreshNetworkNamespace(const std::function<void()>& body);

// Runs `ip <arguments>` (split at spaces) in the calling thread's namespace. Empty when it
// succeeded, else its exit status and what it printed.
std::string ipCommand(const std::string& arguments);

// The kernel takes a link's carrier up or down a moment after the command that causes it, so an
// answer that depends on it is asked again until it is `expected` or ten seconds have passed.
// Returns the last answer.
bool settledAnswer(const std::function<bool()>& ask, bool expected);
