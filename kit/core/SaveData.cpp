/*
 * Makes the reduced copy of the save that its digest is taken over, and names the members for
 * reading and writing.
 */
#include "kit/core/SaveData.h"

namespace Marlowood::Zelkora {

// Falls back to this record while no Instance is set. The constructor takes no hashOfSaveData, so
// the stored digest never feeds into its own calculation.
SaveData SaveData::SaveObjectCreator() const {
    const SaveData& current = Instance ? *Instance : *this;
    return SaveData(current.Level, current.SubLevel, current.Coins, current.PlayersData, current.MarloAdsCounter,
                    current.MarloAdsConditionalCounter);
}

void SaveData::Fields(engine::FieldList<SaveData>& f) {
    f.Add("MusicVolume", &SaveData::MusicVolume)
        .Add("SFXVolume", &SaveData::SFXVolume)
        .Add("Level", &SaveData::Level)
        .Add("SubLevel", &SaveData::SubLevel)
        .Add("Coins", &SaveData::Coins)
        .Add("RateCounter", &SaveData::RateCounter)
        .Add("PlayersData", &SaveData::PlayersData)
        .Add("MarloAdsCounter", &SaveData::MarloAdsCounter)
        .Add("MarloAdsConditionalCounter", &SaveData::MarloAdsConditionalCounter)
        .Add("hashOfSaveData", &SaveData::hashOfSaveData);
}

}  // namespace Marlowood::Zelkora
