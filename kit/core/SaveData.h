#pragma once
// The player's progress: one record, SaveData::Instance, kept on disk by Zelk_SaveSystem.
// Members are written in declared order; the digest covers all but the volumes and
// RateCounter.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/Reflection.h"

namespace Marlowood::Zelkora {

// Whether rider i may be played.
struct PlayerData {
    bool isUnlocked = false;

    PlayerData() = default;
    explicit PlayerData(bool unlocked) : isUnlocked(unlocked) {}
    static void Fields(engine::FieldList<PlayerData>& f) { f.Add("isUnlocked", &PlayerData::isUnlocked); }
};

class SaveData {
public:
    // The settings sliders' values, passed unchanged to the mixer: decibels, within
    // the mixer's range (kMixerMinDecibels..kMixerMaxDecibels); not covered by the digest.
    float MusicVolume = 1.0f;
    float SFXVolume = 1.0f;
    int32_t Level = 1;  // counted from 1
    int32_t SubLevel = 0;
    int32_t Coins = 0;
    int32_t RateCounter = 0;  // rating prompt interval once rated; 0 = not rated yet
    std::vector<PlayerData> PlayersData;
    int32_t MarloAdsCounter = 0;
    int32_t MarloAdsConditionalCounter = 0;
    std::string hashOfSaveData;  // 64 lowercase hex digits

    // The current record; unset until the game manager's initialisation loads it.
    static inline std::shared_ptr<SaveData> Instance;

    SaveData() = default;
    SaveData(int32_t level, int32_t sublevel, int32_t coins, std::vector<PlayerData> playersData, int32_t marloAdsCounter,
             int32_t marloAdsConditionalCounter)
        : Level(level),
          SubLevel(sublevel),
          Coins(coins),
          PlayersData(std::move(playersData)),
          MarloAdsCounter(marloAdsCounter),
          MarloAdsConditionalCounter(marloAdsConditionalCounter) {}

    // The digest copy of the current Instance (whatever record it is called on): the
    // protected fields of Instance, the rest at their defaults.
    SaveData SaveObjectCreator() const;

    static void Fields(engine::FieldList<SaveData>& f);
};

}  // namespace Marlowood::Zelkora
