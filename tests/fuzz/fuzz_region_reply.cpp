// The consent region service's reply.
#include "kit/core/SharedUtils.h"
#include "monetisation/CW_PrivacyConsent.h"
#include "tests/fuzz/FuzzEngine.h"

using Marlowood::Tessel::CW_PrivacyConsent;
using Marlowood::Tessel::EEARegionStatus;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietEngine();
    Marlowood::Shared::SharedUtils::EnableLogs = true;
    // The string is built with an explicit size, so zero bytes inside the reply are kept.
    EEARegionStatus r = CW_PrivacyConsent::RegionFromReply(std::string(reinterpret_cast<const char*>(data), size));
    // An enum variable can hold a number that has no name, so the result is compared with each
    // named status.
    if (r != EEARegionStatus::Unknown && r != EEARegionStatus::InEEA && r != EEARegionStatus::NotInEEA) __builtin_trap();
    return 0;
}
