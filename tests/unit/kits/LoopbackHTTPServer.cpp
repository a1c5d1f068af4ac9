#include "LoopbackHTTPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A listening or bound socket on 127.0.0.1 with a port of the kernel's choosing.
int bindLoopback(int& port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at zero, so bind picks a free one, which getsockname then reads back.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ADD_FAILURE() << "cannot bind a socket on 127.0.0.1";
        if (fd >= 0)
            ::close(fd);
        // On failure `port` is left untouched and -1 is returned.
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

LoopbackHTTPServer::LoopbackHTTPServer(int status, const std::string& body)
{
    // Content-Length is the body's byte count and the server hangs up after each answer, which
    // Connection: close announces.
    m_response = "HTTP/1.1 " + std::to_string(status) + " Answer\r\nContent-Type: application/json\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    m_socket = bindLoopback(m_port);
    // Without a listening socket no thread is started; the destructor then skips the join.
    if (m_socket < 0 || ::listen(m_socket, 8) != 0) {
        ADD_FAILURE() << "cannot listen on 127.0.0.1";
        return;
    }
    // The thread uses `this`, so the object must stay where it is; copying is deleted.
    m_thread = std::thread([this] { serve(); });
}

LoopbackHTTPServer::~LoopbackHTTPServer()
{
    // Setting the flag first lets serve leave its loop within one 50 ms poll, so the join returns.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
}

std::string LoopbackHTTPServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string LoopbackHTTPServer::closedPortURL(const std::string& path)
{
    // If binding fails the port stays 0 and the URL names port 0.
    int port = 0;
    int fd = bindLoopback(port);
    if (fd >= 0)
        ::close(fd);
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

void LoopbackHTTPServer::serve()
{
    while (!m_stop) {
        pollfd waiting{m_socket, POLLIN, 0};
        // The timeout bounds how long shutdown waits; a timeout or interrupted poll just checks
        // m_stop again.
        if (::poll(&waiting, 1, 50) <= 0)
            continue;
        int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Read the request up to its blank line (it has no body), then answer and hang up.
        std::string request;
        char buffer[1024];
        // The 64 KiB cap stops a request that never ends its headers from growing without limit.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            request.append(buffer, static_cast<size_t>(n));
        }
        for (size_t sent = 0; sent < m_response.size();) {
            // MSG_NOSIGNAL makes a client that already hung up give an error here rather than a
            // SIGPIPE that would end the test process.
            ssize_t n = ::send(client, m_response.data() + sent, m_response.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            sent += static_cast<size_t>(n);
        }
        ::close(client);
    }
}
