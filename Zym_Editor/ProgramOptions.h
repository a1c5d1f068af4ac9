#pragma once
// The program's command line, read before anything starts: --help and --version answer and end
// the program; an unknown option or one without its value is a usage error. The options that do
// something (--screen, --photo-library) are applied later by those they concern.

#include <cstdio>
#include <optional>

class ProgramOptions {
public:
    ProgramOptions() = delete;

    // Nothing when the program should go on; otherwise the status to end with at once, having
    // written the usage or the version to `out` (status 0), or a usage error in one line to `err`
    // (status 2).
    static std::optional<int> handle(int argc, char* argv[], std::FILE* out = stdout, std::FILE* err = stderr);
};
