#pragma once
// The level spawner: builds the road for the saved level from chained chunk templates along
// +z when it starts, and while the rider rides adds two chunks in front of him and removes
// the oldest one a second later.
//
// What a chunk template (an entry of LevelsPrefab; entry i is the chunk of level i + 1)
// must contain:
//  - End anchor: the root's FIRST child's FIRST child (found by position, not by name;
//    call it "EndAnchor" for readers). The next chunk is placed at the anchor's world
//    position moved 32.9 along +z, with identity rotation. A chunk without one is logged
//    and the next chunk goes 32.9 past the chunk's own origin instead.
//  - The chunk's origin is where "the rider nears the front chunk" is measured: the road is
//    extended once the rider's z is within 10 of the front chunk's origin z.
//  - Trigger volumes (a BoxCollider with isTrigger) tagged for the rider's trigger table:
//    "LevelStart" (start of a delivery stretch; carries LevelEasyMediumHandle with
//    ObjectTriggersParent = the object whose children are the target groups, inactive in
//    the template; ExtraTriggers = an object whose own active flag picks the late-level
//    spare-parcel rule; EndSlowMoTrigger = the stretch's "EndSlowMo" trigger), its parent
//    tagged "rightsidetrack" for a right-hand stretch; "StartSlowMoLeft" /
//    "StartSlowMoRight" (zone start), "EndSlowMo" (zone end), "Rotate90", "Rotate-90",
//    "Rotate0" (turns), "LevelEnd" (win).
//  - Delivery targets: objects with DetectPackage, a trigger CapsuleCollider and an
//    AudioSource; child 0 waiting marker, child 1 delivered marker (inactive), children 2+
//    particle effects.
//  - Pedestrians and cars: FollowWaypoint (WaypointsHolder with at least two children) or
//    AIDancing on an object with a trigger volume and an Animator ("walk", "react", "dead"
//    bools; a layer-0 state "Drunk_Idle" for walkers; "ikPass": false on their layers, as
//    they take no IK goals); cars tagged "CarAI", pedestrians' triggers "CitizenAI", the hit
//    body a grandchild named "collibody".
#include <string>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Template.h"

namespace engine {
template <class T> class FieldList;
}

class LevelSpawn : public engine::Component {
public:
    static constexpr float kAnchorAdvance = 32.9f;  // along +z past a chunk's end anchor
    static constexpr float kExtendDistance = 10;    // rider to front-chunk origin, along z

    std::vector<engine::Template> LevelsPrefab;

    static void Fields(engine::FieldList<LevelSpawn>& f);
    void Start() override;
    void Update() override;

    void GenerateLevel();
    void StartDestroyChild();
    void DestroyFirstChild();

    engine::SceneObject* FirstLevelChunk() const { return FirstLevel.Get(); }

    // How many of each template (by index into `levels`) the road built at once for `level`
    // takes, leaving out the chunks drawn at random (past the campaign), which cannot be
    // known ahead.
    static std::vector<int> RoadTemplateCounts(int level, int playable, size_t levels);

private:
    // The chunk template at `index`, or the nearest one that exists (logged) when the list
    // falls short; null when the list is empty.
    const engine::Template* TemplateAt(int index);
    engine::SceneObject* PlaceFirstChunk(int index);
    engine::SceneObject* AttachBehind(engine::SceneObject* chunk, int index);
    int PlayableLevels() const;
    void PrepareNextRoads();
    // `index` for a chunk of the campaign road; the one past the last playable level, when no
    // template exists for it, is drawn from the playable ones.
    int CampaignIndex(int index) const;

    engine::Ref<engine::SceneObject> FirstLevel;
    engine::Ref<engine::SceneObject> NextLevel;
    engine::Ref<engine::Transform> PlayerRef;
    std::vector<int> reportedMissing;  // template indices already logged as missing
    bool extensionFailedReported = false;
};
