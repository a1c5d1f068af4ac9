/*
 * Runs child programs for the end-to-end tests through posix_spawn. The child's standard output
 * goes through a pipe that readLine buffers and splits into lines, its standard error goes to a
 * temporary file that errorOutput reads back, and its standard input is /dev/null. Every wait
 * turns one deadline into poll and waitpid timeouts. wait keeps the exit status in m_status, so
 * kill and terminate do nothing once the child is reaped; the destructor kills it, closes the pipe
 * and removes the error file.
 */
#include "E2EProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(double seconds)
{
    // The seconds become whole microseconds: 1.5 gives 1,500,000.
    return Clock::now() + std::chrono::microseconds(int64_t(seconds * 1e6));
}

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Clamped at 0 so that poll returns at once after the deadline instead of receiving a negative
    // timeout, which would make it wait without end.
    return left > 0 ? int(left) : 0;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& changes)
{
    // A std::map, so names come out sorted and each name appears once; environ entries without '='
    // are dropped.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos)
            env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    // Changes apply in order: {"DISPLAY", "DISPLAY=:1"} first removes DISPLAY and then sets it to
    // :1.
    for (const auto& change : changes) {
        const auto eq = change.find('=');
        if (eq == std::string::npos)
            env.erase(change);
        else
            env[change.substr(0, eq)] = change.substr(eq + 1);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : env)
        out.push_back(name + "=" + value);
    return out;
}

} // namespace

E2EProcess::~E2EProcess()
{
    kill();
    if (m_stdout >= 0)
        close(m_stdout);
    if (!m_errorPath.empty())
        unlink(m_errorPath.c_str());
}

bool E2EProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv, int extraFd)
{
    if (argv.empty() || m_pid > 0)
        return false;
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of the child; the copy that dup2 puts on descriptor 1
    // does not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0)
        return false;
    char errorPath[] = "/tmp/zym-e2e-stderr-XXXXXX";
    // mkstemp fills in the XXXXXX of errorPath; the name is kept so the destructor can unlink the
    // file.
    const int errorFd = mkstemp(errorPath);
    if (errorFd < 0) {
        close(out[0]);
        close(out[1]);
        return false;
    }
    m_errorPath = errorPath;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    if (extraFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, extraFd, 3);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // envStrings must outlive posix_spawnp because envp points into its strings.
    const auto envStrings = environmentWith(setEnv);
    std::vector<char*> envp;
    for (const auto& e : envStrings)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    const int rc = posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that read reports end of file once every holder of the
    // child's end has closed it.
    close(out[1]);
    close(errorFd);
    if (rc != 0) {
        m_pid = -1;
        close(out[0]);
        return false;
    }
    m_stdout = out[0];
    return true;
}

std::optional<std::string> E2EProcess::readLine(double timeoutSeconds)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    for (;;) {
        // Lines already buffered are served first, so a read that brings several lines hands them
        // out one per call.
        const auto nl = m_buffer.find('\n');
        if (nl != std::string::npos) {
            std::string line = m_buffer.substr(0, nl);
            m_buffer.erase(0, nl + 1);
            return line;
        }
        if (m_stdout < 0)
            return std::nullopt;
        pollfd p{m_stdout, POLLIN, 0};
        const int ready = poll(&p, 1, millisecondsLeft(deadline));
        // An interrupted poll is retried with the time that is left.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t n = read(m_stdout, chunk, sizeof chunk);
        // End of file or a read error closes the pipe; from then on only complete buffered lines
        // are returned.
        if (n <= 0) {
            close(m_stdout);
            m_stdout = -1;
            continue;
        }
        m_buffer.append(chunk, size_t(n));
    }
}

bool E2EProcess::waitForLine(const std::string& line, double timeoutSeconds)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    // Each readLine gets only the time remaining, so the whole search is bounded by one deadline.
    while (auto next = readLine(millisecondsLeft(deadline) / 1000.0)) {
        if (*next == line)
            return true;
    }
    return false;
}

std::optional<int> E2EProcess::wait(double timeoutSeconds)
{
    // After the child is reaped, the cached status is returned; if it never started, the result is
    // nothing.
    if (m_status || m_pid <= 0)
        return m_status;
    const auto deadline = deadlineAfter(timeoutSeconds);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid) {
            // A child killed by SIGKILL (signal 9) gives 137.
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return m_status;
        }
        if (r < 0 || Clock::now() >= deadline)
            return std::nullopt;
        // waitpid has no timeout, so it is polled every 10 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void E2EProcess::kill()
{
    if (m_pid <= 0 || m_status)
        return;
    ::kill(m_pid, SIGKILL);
    // Reaps the child so that it does not linger as a zombie.
    wait(5);
}

void E2EProcess::terminate(double timeoutSeconds)
{
    if (m_pid <= 0 || m_status)
        return;
    ::kill(m_pid, SIGTERM);
    if (!wait(timeoutSeconds))
        kill();
}

std::string E2EProcess::errorOutput() const
{
    std::ifstream in(m_errorPath);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::optional<std::string> E2EProcess::run(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv,
                                           double timeoutSeconds)
{
    E2EProcess p;
    if (!p.start(argv, setEnv))
        return std::nullopt;
    const auto deadline = deadlineAfter(timeoutSeconds);
    std::string output;
    // Reads until the output ends or the deadline passes.
    while (auto line = p.readLine(millisecondsLeft(deadline) / 1000.0))
        output += *line + "\n";
    // If the child is still running at the deadline, the result is nothing, and p's destructor
    // kills it.
    const auto code = p.wait(millisecondsLeft(deadline) / 1000.0);
    if (!code || *code != 0)
        return std::nullopt;
    return output;
}
