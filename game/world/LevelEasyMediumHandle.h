#pragma once
// On the "LevelStart" trigger of a delivery stretch: when the rider enters, switches on the
// first one to all of the stretch's target groups, collects their live delivery targets,
// adds spare parcels by the player's level and reports both counts to the game-play
// controller (in the first frame in which one exists).
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"

namespace engine {
template <class T> class FieldList;
}
class DetectPackage;

class LevelEasyMediumHandle : public engine::Component {
public:
    engine::Ref<engine::SceneObject> ObjectTriggersParent;  // children: the target groups
    engine::Ref<engine::SceneObject> ExtraTriggers;         // only its own active flag is read
    std::vector<engine::Ref<DetectPackage>> PackageTriggers;
    int ActlTriggersCount = 0;  // live targets on the stretch
    int IncrTrigCount = 0;      // parcels for the stretch: live targets plus spares
    bool PlayerDetected = false;
    engine::Ref<engine::Transform> EndSlowMoTrigger;  // read by the rider at "LevelStart"

    static void Fields(engine::FieldList<LevelEasyMediumHandle>& f);
    void Update() override;
    void OnTriggerEntered(engine::Collider& other) override;

    void LevelDiffDecider();
    void DestroyLevel();

    bool ReportPending() const { return SetTriggersCount; }

private:
    int SpareParcels() const;
    bool SetTriggersCount = false;
};
