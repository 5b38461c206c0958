// The project record reply and the placements reply of the project sync.
#include "kit/core/SharedUtils.h"
#include "kit/core/ZelkSettings.h"
#include "kit/core/Zelk_Initializer.h"
#include "tests/fuzz/FuzzEngine.h"

using Marlowood::Zelkora::Zelk_Initializer;
using Marlowood::Zelkora::ZelkSettings;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietEngine();
    Marlowood::Shared::SharedUtils::EnableLogs = true;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The settings are overridden only when a record was read. The shared data override comes
    // after the project settings have been set.
    if (auto record = Zelk_Initializer::ReadProjectReply(text)) {
        ZelkSettings::OverrideProjectSettings(record->TestAds, record->ShowAds, record->ShowCrossPromo, record->EnableLog,
                                              static_cast<Marlowood::Zelkora::CampaignType>(record->CampaignType),
                                              static_cast<Marlowood::Zelkora::CampaignType>(record->CampaignOverride));
        ZelkSettings::OverrideSharedData();
    }
    // The same text goes to the second reader whatever the first one made of it, so one input can
    // change both settings and placements.
    if (auto placements = Zelk_Initializer::ReadPlacementsReply(text)) {
        ZelkSettings::OverridePlacements(std::move(*placements));
        // The names are read back from the settings, as the local list has been moved from by now.
        for (const auto& p : ZelkSettings::Instance().AdPlacement) (void)engine::EnumToString(p.PlacementName);
    }
    return 0;
}
