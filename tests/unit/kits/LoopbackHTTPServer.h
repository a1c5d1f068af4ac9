#pragma once
// A tiny HTTP server on 127.0.0.1 for the update check's tests: it answers every request with
// one fixed response. Nothing leaves the machine.

#include <atomic>
#include <string>
#include <thread>

class LoopbackHTTPServer {
public:
    LoopbackHTTPServer(int status, const std::string& body);
    ~LoopbackHTTPServer();
    LoopbackHTTPServer(const LoopbackHTTPServer&) = delete;
    LoopbackHTTPServer& operator=(const LoopbackHTTPServer&) = delete;

    // http://127.0.0.1:<port><path>
    std::string url(const std::string& path) const;

    // An address on 127.0.0.1 where nothing listens.
    static std::string closedPortURL(const std::string& path);

private:
    void serve();

    std::string m_response;
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
