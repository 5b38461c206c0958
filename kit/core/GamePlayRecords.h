#pragma once
// Records the game-play controller is configured with: its coin reward rule and its riders.
#include <cstdint>
#include <string>

#include "kit/core/ZelkEnums.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/SceneObject.h"

namespace Marlowood::Zelkora::GamePlay {

struct RewardData {
    CurrencyTypes RewardType = CurrencyTypes::Coins;
    int32_t BaseAmount = 0;
    bool EnableRewardMultiplier = false;
    // What the base amount is multiplied by on a win.
    RewardMultipliers MultiplierCondition = RewardMultipliers::Level;

    bool IsMultiplierEnabled() const { return EnableRewardMultiplier; }

    static void Fields(engine::FieldList<RewardData>& f) {
        f.Add("RewardType", &RewardData::RewardType)
            .Add("BaseAmount", &RewardData::BaseAmount)
            .Add("EnableRewardMultiplier", &RewardData::EnableRewardMultiplier)
            .Add("MultiplierCondition", &RewardData::MultiplierCondition);
    }
};

// One rider model in the game-play scene.
struct PlayerAttributes {
    engine::Ref<engine::SceneObject> PlayerObject;

    // The model's name, or "No Player Assigned !" when none is set.
    std::string GetPlayerName() const {
        engine::SceneObject* o = PlayerObject.Get();
        return o ? o->name : std::string("No Player Assigned !");
    }

    static void Fields(engine::FieldList<PlayerAttributes>& f) { f.Add("PlayerObject", &PlayerAttributes::PlayerObject); }
};

}  // namespace Marlowood::Zelkora::GamePlay
