// The ad-id reply of the mediation start, read into the mediation settings.
#include "kit/core/SharedUtils.h"
#include "monetisation/CWSettings.h"
#include "monetisation/Tessel.h"
#include "tests/fuzz/FuzzEngine.h"

using Marlowood::Tessel::CWSettings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietEngine();
    Marlowood::Shared::SharedUtils::EnableLogs = true;
    CWSettings::ResetInstance();
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (Marlowood::Tessel::Tessel::ApplyMediationReply(text)) {
        // What the SDK start reads from the settings.
        (void)CWSettings::GetBannerSize();
        (void)CWSettings::GetBannerPosition();
        (void)CWSettings::GetMediationKey_Google();
        (void)CWSettings::GetMediationKey_Apple();
    }
    return 0;
}
