#pragma once
// Private to UIApplication: hands a URL to the desktop's opener (xdg-open unless set otherwise),
// started directly, never through a shell, with the URL as its one argument. The opener's exit
// status is awaited on a thread of its own (a browser started in the foreground may keep it for
// long), and the result comes back on the main queue.

#include <functional>
#include <string>

class URLOpener {
public:
    // The program that opens URLs: a name looked up in PATH, or a path.
    static void setProgram(std::string program);
    static std::string program();

    // Starts the opener on `argument`; `completion` runs on the main queue with true when the
    // opener ran and exited with status 0. A program that cannot be started gives false (logged).
    static void open(const std::string& argument, std::function<void(bool success)> completion);
};
