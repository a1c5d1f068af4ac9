#pragma once
// A program the end-to-end tests start: its standard output read line by line, its standard error
// kept in a file, its end awaited with a bound so that a hung program fails the test instead of
// hanging it. The process is killed when the object goes away.

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class E2EProcess {
public:
    E2EProcess() = default;
    ~E2EProcess();
    E2EProcess(const E2EProcess&) = delete;
    E2EProcess& operator=(const E2EProcess&) = delete;

    // Starts `argv` with the present environment changed by `setEnv` ("NAME=value" sets, "NAME"
    // alone removes). `extraFd`, when not -1, is passed to the child as file descriptor 3.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& setEnv = {}, int extraFd = -1);
    pid_t pid() const { return m_pid; }

    // The next line of standard output (without its newline); nothing when none came in time or
    // the output ended.
    std::optional<std::string> readLine(double timeoutSeconds);
    // Reads lines until one equals `line`; false when the output ended or the time ran out.
    bool waitForLine(const std::string& line, double timeoutSeconds);
    // The exit code (or 128 + signal); nothing while it still runs after `timeoutSeconds`.
    std::optional<int> wait(double timeoutSeconds);
    void kill();
    // Asks it to end (SIGTERM) and kills it when it has not within `timeoutSeconds`.
    void terminate(double timeoutSeconds);
    // Standard error so far.
    std::string errorOutput() const;

    // Runs a command to its end (at most `timeoutSeconds`) and returns its standard output;
    // nothing when it failed or did not end in time.
    static std::optional<std::string> run(const std::vector<std::string>& argv,
                                          const std::vector<std::string>& setEnv, double timeoutSeconds);

private:
    pid_t m_pid = -1;
    int m_stdout = -1;
    std::string m_buffer;
    std::string m_errorPath;
    std::optional<int> m_status;
};
