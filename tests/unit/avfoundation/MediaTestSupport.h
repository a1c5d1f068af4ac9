#pragma once
// The tests' temporary folder, and waiting for an export to end.

#include "TempFolder.h"

#include "avfoundation/AVAssetExportSession.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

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
