/*
 * One shared instance made on first use; start only sets an atomic flag.
 */
#include "kits/AdvertisingSDK.h"

const std::shared_ptr<AdvertisingSDK>& AdvertisingSDK::sharedInstance()
{
    static const auto instance = std::make_shared<AdvertisingSDK>();
    return instance;
}

void AdvertisingSDK::start()
{
    m_started.store(true);
}
