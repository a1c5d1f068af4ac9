/*
 * Drives pillow_peer.py in a child Python process over two pipes, one text line each way per
 * command. The constructor spawns the interpreter with its stdin and stdout on those pipes. load,
 * run and size each go through ask, which writes a command and reads back a single answer line.
 * load and run record failures in m_error, after which usable() is false; the destructor closes
 * both pipes and reaps the child.
 */
#include "PillowPeer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <climits>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The script lies beside the bench program.
std::string scriptPath()
{
    char exe[PATH_MAX];
    // If the executable's path can't be read, the bare script name is looked up relative to the
    // current directory.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return "pillow_peer.py";
    std::string path(exe, size_t(n));
    // For example, /x/bench_images gives /x/pillow_peer.py, because rfind('/') + 1 keeps the
    // slash.
    return path.substr(0, path.rfind('/') + 1) + "pillow_peer.py";
}

} // namespace

PillowPeer::PillowPeer()
{
    // Debian's interpreter, where Debian's python3-pil is installed (not whatever python3 comes
    // first on the PATH). ZYM_BENCH_PYTHON names another.
    const char* python = std::getenv("ZYM_BENCH_PYTHON");
    if (!python || !*python)
        python = "/usr/bin/python3";
    const std::string script = scriptPath();
    if (access(python, X_OK) != 0 || access(script.c_str(), R_OK) != 0) {
        m_error = std::string("no ") + (access(python, X_OK) != 0 ? python : script.c_str());
        return;
    }
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child; the dup2 copies on 0 and 1 lose
    // that flag and stay open.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        m_error = std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // -u makes Python unbuffered, so each answer reaches the pipe at once instead of leaving ask
    // blocked on a buffered line.
    char* argv[] = {const_cast<char*>(python), const_cast<char*>("-u"), const_cast<char*>(script.c_str()), nullptr};
    int rc = posix_spawn(&m_pid, python, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so that read sees end of file once the child exits.
    close(in[0]);
    close(out[1]);
    m_toChild = in[1];
    m_fromChild = out[0];
    if (rc != 0) {
        m_pid = -1;
        m_error = std::strerror(rc);
    }
}

PillowPeer::~PillowPeer()
{
    if (m_toChild >= 0)
        close(m_toChild); // end of input: the script ends
    if (m_fromChild >= 0)
        close(m_fromChild);
    if (m_pid > 0) {
        int status;
        waitpid(m_pid, &status, 0);
    }
}

std::string PillowPeer::ask(const std::string& command)
{
    if (m_pid <= 0)
        return "error not running";
    const std::string line = command + "\n";
    size_t sent = 0;
    // write may send only part of the line, so this loops; with SIGPIPE ignored, a dead child
    // shows up here as a failed write.
    while (sent < line.size()) {
        ssize_t n = write(m_toChild, line.data() + sent, line.size() - sent);
        if (n <= 0)
            return "error the peer has gone";
        sent += size_t(n);
    }
    for (;;) {
        // Bytes past the first newline stay in m_pending for the next answer.
        size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string answer = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return answer;
        }
        char buffer[512];
        ssize_t n = read(m_fromChild, buffer, sizeof buffer);
        if (n <= 0)
            return "error the peer has gone";
        m_pending.append(buffer, size_t(n));
    }
}

bool PillowPeer::load(const std::string& folder, int width, int height)
{
    std::string answer = ask("load " + folder + " " + std::to_string(width) + " " + std::to_string(height));
    if (answer != "ok")
        m_error = answer;
    return answer == "ok";
}

double PillowPeer::run(const std::string& operation)
{
    std::string answer = ask("run " + operation);
    // This is a prefix test, and only the first error is kept.
    if (answer.rfind("error", 0) == 0) {
        if (m_error.empty())
            m_error = answer;
        return -1;
    }
    return std::atof(answer.c_str());
}

// An answer that isn't a number, an error included, gives 0.
long PillowPeer::size(const std::string& operation) { return std::atol(ask("size " + operation).c_str()); }
