/*
 * Prepares a delivery stretch in two steps that Update runs in order. The trigger only raises
 * PlayerDetected; the next Update switches on target groups, gathers their targets and works out
 * the counts. SetTriggersCount then holds the report back until a game-play controller exists,
 * which can be in the same frame or later.
 */
#include "game/world/LevelEasyMediumHandle.h"

#include <string>

#include "game/delivery/DetectPackage.h"
#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "kit/core/SaveData.h"
#include "kit/core/ZelkSettings.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Random.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/physics/Collider.h"

using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::ZelkSettings;
using Marlowood::Zelkora::GamePlay::GameManager;

void LevelEasyMediumHandle::Fields(engine::FieldList<LevelEasyMediumHandle>& f) {
    using T = LevelEasyMediumHandle;
    f.Add("ObjectTriggersParent", &T::ObjectTriggersParent)
        .Add("ExtraTriggers", &T::ExtraTriggers)
        .Add("PackageTriggers", &T::PackageTriggers)
        .Add("ActlTriggersCount", &T::ActlTriggersCount)
        .Add("IncrTrigCount", &T::IncrTrigCount)
        .Add("PlayerDetected", &T::PlayerDetected)
        .Add("EndSlowMoTrigger", &T::EndSlowMoTrigger)
        .Method("DestroyLevel", &T::DestroyLevel);
}

void LevelEasyMediumHandle::Update() {
    if (PlayerDetected) {
        PlayerDetected = false;
        LevelDiffDecider();
    }
    if (!SetTriggersCount) return;
    auto* gc = GameManager::Instance().GC.Get();
    if (!gc) return;  // reported in the first frame with a controller
    // Cleared only once a controller is found, so the report is retried each frame until then and
    // made once.
    SetTriggersCount = false;
    gc->SetTotalActlPcksDlvrs(ActlTriggersCount, 0, true, false);
    gc->SetPackagesCount(IncrTrigCount);
}

void LevelEasyMediumHandle::OnTriggerEntered(engine::Collider& other) {
    if (other.sceneObject().CompareTag("Player")) PlayerDetected = true;
}

void LevelEasyMediumHandle::LevelDiffDecider() {
    engine::SceneObject* groups = ObjectTriggersParent.Get();
    const int groupCount = groups ? groups->ChildCount() : 0;
    if (groupCount == 0) {
        engine::Log::Error("LevelEasyMediumHandle on " + sceneObject().name + " in chunk " +
                           transform().root()->sceneObject().name +
                           (groups ? ": ObjectTriggersParent has no target groups" : ": ObjectTriggersParent is not set") +
                           "; the stretch has no delivery targets");
    } else {
        // The draw is the last group to switch on, not the number of groups: with four groups, a
        // draw of 2 switches on groups 0, 1 and 2 and leaves 3 as it was.
        const int last = engine::Random::Range(0, groupCount);
        for (int i = 0; i <= last; ++i) groups->ChildAt(i)->SetActive(true);
        // Comes after the switching on, so that the new groups' targets are found. If the parent
        // itself is off, nothing is collected.
        if (groups->activeSelf())
            for (DetectPackage* target : groups->GetComponentsInChildren<DetectPackage>()) PackageTriggers.emplace_back(target);
    }
    // Spares go only into the second count: 6 targets and 3 spares report 6 deliveries and 9
    // parcels. A stretch without groups still reports.
    ActlTriggersCount = IncrTrigCount = static_cast<int>(PackageTriggers.size());
    IncrTrigCount += SpareParcels();
    SetTriggersCount = true;
}

// The upper bound of a draw is excluded. Up to five levels past the playable ones this gives 3 or
// 4 spares; beyond that 2 or 3, unless ExtraTriggers is on, when an even draw picks one of the two
// ranges. With 20 playable levels, level 25 still gets 3 or 4 and level 26 falls under the later
// rule.
int LevelEasyMediumHandle::SpareParcels() const {
    const int level = SaveData::Instance ? SaveData::Instance->Level : 1;
    const int playable = ZelkSettings::GetPlayableLevels();
    if (level <= playable + 5) return engine::Random::Range(3, 5);
    const engine::SceneObject* extra = ExtraTriggers.Get();
    if (extra && extra->activeSelf())
        return engine::Random::Range(0, 2) == 1 ? engine::Random::Range(3, 5) : engine::Random::Range(2, 4);
    return engine::Random::Range(2, 4);
}

void LevelEasyMediumHandle::DestroyLevel() { engine::Destroy(&sceneObject(), 1); }
