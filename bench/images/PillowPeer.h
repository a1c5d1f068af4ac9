#pragma once
// Pillow, driven in a Python child process (pillow_peer.py beside the bench) one operation at a
// time, so that its runs interleave with ours. Times are taken inside the child.

#include <sys/types.h>

#include <string>

class PillowPeer {
public:
    // Starts Debian's python3 on the script; not usable (with the reason in error()) when Python
    // or Pillow is missing.
    PillowPeer();
    ~PillowPeer();
    PillowPeer(const PillowPeer&) = delete;
    PillowPeer& operator=(const PillowPeer&) = delete;

    bool usable() const { return m_pid > 0 && m_error.empty(); }
    const std::string& error() const { return m_error; }

    // picture.rgb, picture.jpg and picture.png in `folder`.
    bool load(const std::string& folder, int width, int height);
    // Milliseconds of one run; negative when the operation failed.
    double run(const std::string& operation);
    // Bytes the last run of an encoding operation wrote.
    long size(const std::string& operation);

private:
    std::string ask(const std::string& command);

    pid_t m_pid = -1;
    int m_toChild = -1;
    int m_fromChild = -1;
    std::string m_pending;
    std::string m_error;
};
