/*
 * Formats log messages and writes each one to standard error as a single line, prefixed with a
 * local time stamp to the millisecond, the short program name, and the process and thread ids.
 * NSLog measures its printf-style output with a first vsnprintf pass, formats into a string of
 * exactly that length, and hands the text to NSLogString, which builds and writes the whole line.
 */
#include "foundation/NSLog.h"

#include "foundation/PrintableText.h"

#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>


void NSLogString(const std::string& message)
{
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    // The millisecond part of the current second, 0 to 999.
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    // Messages carry file names and other outside text: one printable line each.
    std::string_view text = message;
    // Only one trailing newline is dropped, so a message ending in "\n" does not end its line in a
    // space once printableLine turns breaks into spaces.
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    // Adding 1000 and dropping the first digit pads to three places: 7 ms gives "1007", written as
    // "007".
    std::string line = std::string(stamp) + "." + std::to_string(1000 + ms).substr(1) + " "
        + program_invocation_short_name + "[" + std::to_string(getpid()) + ":" + std::to_string(syscall(SYS_gettid))
        + "] " + printableLine(text) + '\n';
    // One write so lines from several threads never interleave.
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
}

void NSLog(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list copy;
    // The first vsnprintf pass consumes its va_list, so it works on a copy and `ap` stays fresh
    // for the second pass.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative count (a formatting failure) leaves the message empty, and the time-stamped line
    // is still written.
    std::string message(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(message.data(), message.size() + 1, format, ap);
    va_end(ap);
    NSLogString(message);
}
