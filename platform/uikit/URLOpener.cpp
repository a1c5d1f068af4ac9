/*
 * Starts the URL opener program with posix_spawnp, waits for it on a detached thread, and posts
 * its success to the main queue; the program name is shared under a mutex.
 */
#include "uikit/URLOpener.h"

#include "foundation/Dispatch.h"
#include "foundation/NSLog.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::mutex gMutex;
std::string gProgram = "xdg-open";

// Without a completion nothing is posted.
void finish(std::function<void(bool)> completion, bool success)
{
    if (!completion)
        return;
    dispatch_async(dispatch_get_main_queue(), [completion = std::move(completion), success] { completion(success); });
}

} // namespace

void URLOpener::setProgram(std::string program)
{
    std::lock_guard lock(gMutex);
    // An empty name restores the default.
    gProgram = program.empty() ? "xdg-open" : std::move(program);
}

std::string URLOpener::program()
{
    std::lock_guard lock(gMutex);
    return gProgram;
}

void URLOpener::open(const std::string& argument, std::function<void(bool success)> completion)
{
    // A copy, so a concurrent setProgram cannot change the string during the spawn.
    const std::string opener = program();
    std::vector<char*> argv = {const_cast<char*>(opener.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for a bare name and returns an error number instead of setting
    // errno.
    const int error = ::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) {
        NSLog("The URL opener %s cannot be started: %s", opener.c_str(), std::strerror(error));
        finish(std::move(completion), false);
        return;
    }
    std::thread([pid, opener, completion = std::move(completion)]() mutable {
        int status = 0;
        pid_t waited;
        do {
            // Retried when a signal interrupts the wait.
            waited = ::waitpid(pid, &status, 0);
        } while (waited < 0 && errno == EINTR);
        // Success needs a normal exit with status 0; an end by signal or a failed wait gives
        // false.
        const bool success = waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!success)
            NSLog("The URL opener %s did not open the URL (%s %d)", opener.c_str(),
                  waited == pid && WIFEXITED(status) ? "exit status" : "ended by signal",
                  waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : (waited == pid ? WTERMSIG(status) : -1));
        finish(std::move(completion), success);
    }).detach();
}
