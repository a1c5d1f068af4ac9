#pragma once
// A private temporary folder per test, and waiting for an export to end.

#include "avfoundation/AVAssetExportSession.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zym-media-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Starts the export and waits for its handler; returns the final status. Slow machines and
// sanitizer builds get plenty of time: this bounds a hang, it does not measure speed.
inline AVAssetExportSessionStatus exportAndWait(const AVAssetExportSessionPtr& session)
{
    auto done = std::make_shared<std::promise<void>>();
    session->exportAsynchronouslyWithCompletionHandler([done] { done->set_value(); });
    if (done->get_future().wait_for(std::chrono::minutes(5)) != std::future_status::ready)
        return AVAssetExportSessionStatusUnknown;
    return session->status();
}
