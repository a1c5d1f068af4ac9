/*
 * Gives tests a private network to change: runInFreshNetworkNamespace moves a new thread into a
 * fresh network namespace and runs the test body there, ipCommand spawns the ip tool and gathers
 * what it prints, and settledAnswer asks a question again until the kernel has settled. A child
 * spawned by ipCommand starts in its caller's namespace, so calls made inside the body change the
 * fresh namespace and never the host's. Each helper reports failure as text, so callers can skip
 * or report instead of crashing.
 */
#include "NetworkNamespace.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <cstring>
#include <sched.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string ipToolPath()
{
    // The first executable path found wins; an empty result means no tool.
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (::access(path, X_OK) == 0)
            return path;
    }
    return {};
}

} // namespace

std::string runInFreshNetworkNamespace(const std::function<void()>& body)
{
    // Both checks come before any thread is made, so the caller gets a reason to skip at once.
    if (::geteuid() != 0)
        return "making a network namespace needs root";
    if (ipToolPath().empty())
        return "the ip tool (iproute2) is not installed";
    std::string failure;
    // A namespace belongs to the thread that enters it, so the rest of the process stays put.
    std::thread thread([&] {
        // unshare moves only this thread, which then ends with the namespace when the body
        // returns.
        if (::unshare(CLONE_NEWNET) != 0) {
            failure = std::string("unshare(CLONE_NEWNET) was refused: ") + std::strerror(errno);
            return;
        }
        body();
    });
    thread.join();
    return failure;
}

std::string ipCommand(const std::string& arguments)
{
    std::string tool = ipToolPath();
    std::vector<std::string> words{tool};
    std::istringstream split(arguments);
    // Arguments are split on whitespace only; there is no quoting.
    for (std::string word; split >> word;)
        words.push_back(word);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int output[2];
    // The pipe is close-on-exec, but the copies made by dup2 in the child are not, so the tool
    // keeps its stdout and stderr while the original ends close.
    if (::pipe2(output, O_CLOEXEC) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    pid_t child = 0;
    int spawned = ::posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string printed;
    char buffer[512];
    // Reads until end-of-file, retrying when a signal interrupts.
    for (ssize_t n; (n = ::read(output[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        printed.append(buffer, static_cast<size_t>(n));
    }
    ::close(output[0]);
    // When spawning failed there is no child to wait for; the pipe has already returned
    // end-of-file.
    if (spawned != 0)
        return "ip " + arguments + ": cannot start: " + std::strerror(spawned);
    int status = 0;
    // waitpid is retried while a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    return "ip " + arguments + ": exit status " + std::to_string(WEXITSTATUS(status)) + ": " + printed;
}

bool settledAnswer(const std::function<bool()>& ask, bool expected)
{
    // The deadline is ten seconds, asked again every 20 ms.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool answer = ask();
    while (answer != expected && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        answer = ask();
    }
    // The last answer may still differ from `expected` when time ran out.
    return answer;
}
