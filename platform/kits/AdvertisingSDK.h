#pragma once
// The advertising SDK, started once while the app launches. This system has no advertising
// network to reach, so starting it only records that it was started, and its banner views
// (AdBannerView) stay empty.

#include <atomic>
#include <memory>

class AdvertisingSDK {
public:
    static const std::shared_ptr<AdvertisingSDK>& sharedInstance();

    // The first call starts the SDK; later calls change nothing. Any thread.
    void start();
    bool isStarted() const { return m_started.load(); }

    AdvertisingSDK() = default;
    AdvertisingSDK(const AdvertisingSDK&) = delete;
    AdvertisingSDK& operator=(const AdvertisingSDK&) = delete;

private:
    std::atomic<bool> m_started{false};
};
