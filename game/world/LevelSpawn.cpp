#include "game/world/LevelSpawn.h"

#include <algorithm>
#include <string>

#include "kit/core/SaveData.h"
#include "kit/core/ZelkSettings.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Random.h"
#include "platform/engine/core/Reflection.h"

using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::ZelkSettings;

namespace {
int SavedLevel() {
    if (SaveData::Instance) return SaveData::Instance->Level;
    engine::Log::Warning("LevelSpawn: no save record loaded; building the road of level 1");
    return 1;
}

// Found by its place in the hierarchy, not by name, so reordering a template's children moves the
// joint to the next chunk.
engine::Transform* EndAnchor(const engine::SceneObject& chunk) {
    engine::Transform* first = chunk.transform().GetChild(0);
    return first ? first->GetChild(0) : nullptr;
}
}  // namespace

void LevelSpawn::Fields(engine::FieldList<LevelSpawn>& f) {
    f.Add("LevelsPrefab", &LevelSpawn::LevelsPrefab).Method("DestroyFirstChild", &LevelSpawn::DestroyFirstChild);
}

// At least 1, so that a draw from 0 up to this number has an index to give.
int LevelSpawn::PlayableLevels() const { return std::max(1, static_cast<int>(ZelkSettings::GetPlayableLevels())); }

void LevelSpawn::Start() {
    const int playable = PlayableLevels();
    if (static_cast<int>(LevelsPrefab.size()) < playable)
        engine::Log::Error("LevelSpawn on " + sceneObject().name + ": " + std::to_string(LevelsPrefab.size()) +
                           " level templates for " + std::to_string(playable) +
                           " playable levels; missing levels use the nearest template");
    GenerateLevel();
    PrepareNextRoads();
}

// The chunks of the next level's road are built ahead, one a frame, so that the level's
// change does not build them in its own frame. Only those: a second road in waiting costs
// memory, so a retry's leading chunk, an extension's two and the two of a road past the
// campaign are built when needed.
void LevelSpawn::PrepareNextRoads() {
    if (LevelsPrefab.empty()) return;
    const int level = SavedLevel();
    const int last = static_cast<int>(LevelsPrefab.size()) - 1;
    std::vector<int> wanted(LevelsPrefab.size(), 0);
    if (level < PlayableLevels()) {
        // The next level's leading chunk, then the chunks of levels 2 to L + 2.
        ++wanted[std::clamp(level, 0, last)];
        for (int j = 1; j <= std::min(level + 1, last); ++j) ++wanted[j];
    }
    for (size_t i = 0; i < LevelsPrefab.size(); ++i) engine::KeepReady(LevelsPrefab[i], wanted[i]);
}

void LevelSpawn::Update() {
    if (!PlayerRef) {
        if (engine::SceneObject* rider = engine::SceneObject::FindWithTag("Player")) PlayerRef = &rider->transform();
    }
    // An inactive rider is forgotten and searched for by tag again in the next frame; until one is
    // found the road is not extended.
    if (engine::Transform* rider = PlayerRef.Get(); rider && !rider->sceneObject().activeInHierarchy()) PlayerRef = nullptr;
    if (transform().childCount() > 0) StartDestroyChild();
}

void LevelSpawn::GenerateLevel() {
    const int level = SavedLevel();
    const int playable = PlayableLevels();
    // Levels count from 1, so level P itself still leads with its own chunk; random chunks
    // start once every playable level is passed.
    if (level <= playable) {
        // The current level's chunk, then the chunks of levels 2 to L + 1.
        for (int j = 0; j <= level; ++j) {
            // Level 3, for example, lays template indexes 2, 1, 2, 3, provided CampaignIndex
            // leaves the last one as it is.
            if (j == 0) {
                FirstLevel = PlaceFirstChunk(level - 1);
                continue;
            }
            // NextLevel is still empty on the first pass, so that chunk joins the first one; later
            // ones join the chunk placed before them.
            engine::SceneObject* behind = NextLevel ? NextLevel.Get() : FirstLevel.Get();
            NextLevel = AttachBehind(behind, CampaignIndex(j));
        }
    } else {
        FirstLevel = PlaceFirstChunk(engine::Random::Range(0, playable));
        NextLevel = AttachBehind(FirstLevel.Get(), engine::Random::Range(0, playable));
    }
    NextLevel = nullptr;
}

void LevelSpawn::StartDestroyChild() {
    engine::Transform* rider = PlayerRef.Get();
    if (!rider) return;
    engine::Transform* front = transform().GetChild(transform().childCount() - 1);
    // Measured along z only. A far end already behind the rider gives a negative number and
    // extends the road as well.
    if (!front || front->position().z - rider->position().z >= kExtendDistance) return;

    const int level = SavedLevel();
    const int playable = PlayableLevels();
    int placed = 0;
    auto attach = [&](int index) {
        // Looked up on each call, because a chunk just attached has become the last child and the
        // second one must go behind it.
        engine::Transform* last = transform().GetChild(transform().childCount() - 1);
        if (last && AttachBehind(&last->sceneObject(), index)) ++placed;
    };
    if (level > playable) {
        attach(engine::Random::Range(0, playable));
        attach(engine::Random::Range(0, playable));
    } else {
        // The current level's chunk again, then the next level's: on level 3 these are indexes 2
        // and 3.
        attach(level - 1);
        attach(CampaignIndex(level));
    }
    if (placed == 0) {
        // Removing chunks without adding any would eat the road under the rider.
        if (!extensionFailedReported)
            engine::Log::Error("LevelSpawn on " + sceneObject().name + ": no chunk could be attached; the road ends here");
        extensionFailedReported = true;
        return;
    }
    // One removal for up to two new chunks, so the road grows by one chunk when both could be
    // placed.
    CallLater("DestroyFirstChild", 1);
}

void LevelSpawn::DestroyFirstChild() {
    // Two removals falling due in one frame take the two oldest chunks, not the same one twice.
    for (int i = 0, n = transform().childCount(); i < n; ++i) {
        engine::SceneObject& chunk = transform().GetChild(i)->sceneObject();
        if (chunk.isDestroying()) continue;
        engine::Destroy(&chunk);
        return;
    }
}

std::vector<int> LevelSpawn::RoadTemplateCounts(int level, int playable, size_t levels) {
    std::vector<int> counts(levels, 0);
    if (levels == 0 || level > playable) return counts;
    const int last = static_cast<int>(levels) - 1;
    // As GenerateLevel builds it: the level's own chunk, then the chunks of levels 2 to L + 1
    // (the one past the last playable level is drawn at random when it has no template).
    ++counts[std::clamp(level - 1, 0, last)];
    for (int j = 1; j <= level; ++j)
        if (!(j == playable && j >= static_cast<int>(levels))) ++counts[std::clamp(j, 0, last)];
    return counts;
}

int LevelSpawn::CampaignIndex(int index) const {
    // On the last playable level the chunk "of the next level" has no template when the list
    // holds just the playable ones: the road goes on as after the campaign.
    const int playable = PlayableLevels();
    // With 20 playable levels and 20 templates, index 20 becomes a random one from 0 to 19; with
    // 21 templates it is used as it is.
    if (index == playable && index >= static_cast<int>(LevelsPrefab.size())) return engine::Random::Range(0, playable);
    return index;
}

// Out-of-range indexes take the nearest template: with 10 templates, index 12 gives number 9. Each
// bad index is logged once, with -1 in reportedMissing standing for the empty list. The pointer
// leads into LevelsPrefab, so it holds only while that list is unchanged.
const engine::Template* LevelSpawn::TemplateAt(int index) {
    if (LevelsPrefab.empty()) {
        if (std::find(reportedMissing.begin(), reportedMissing.end(), -1) == reportedMissing.end()) {
            engine::Log::Error("LevelSpawn on " + sceneObject().name + ": no level templates (LevelsPrefab is empty)");
            reportedMissing.push_back(-1);
        }
        return nullptr;
    }
    const int last = static_cast<int>(LevelsPrefab.size()) - 1;
    const int used = std::clamp(index, 0, last);
    if (used != index && std::find(reportedMissing.begin(), reportedMissing.end(), index) == reportedMissing.end()) {
        engine::Log::Error("LevelSpawn on " + sceneObject().name + ": no level template at index " + std::to_string(index) +
                           "; using " +
                           (LevelsPrefab[used].path.empty() ? "index " + std::to_string(used) : LevelsPrefab[used].path));
        reportedMissing.push_back(index);
    }
    return &LevelsPrefab[used];
}

engine::SceneObject* LevelSpawn::PlaceFirstChunk(int index) {
    const engine::Template* chunkTemplate = TemplateAt(index);
    if (!chunkTemplate) return nullptr;
    engine::SceneObject* chunk = engine::Spawn(*chunkTemplate);
    if (!chunk) return nullptr;
    chunk->transform().SetPosition({0, 0, 0});
    chunk->transform().SetParent(&transform(), true);
    if (!EndAnchor(*chunk))
        engine::Log::Error("level chunk template " + chunkTemplate->path +
                           " has no end anchor (its first child's first child); the next chunk goes " +
                           "32.9 past the chunk's origin");
    return chunk;
}

// Places the new chunk kAnchorAdvance past the end anchor in z, keeping the anchor's x and y. With
// the 32.9 named in the log text, an anchor at z 100 puts the chunk at 132.9. Since the anchor
// moves along, attaching twice behind the same chunk would put the second at 165.8. A null
// `behind` gives null, so a failed first chunk leaves nothing to build on.
engine::SceneObject* LevelSpawn::AttachBehind(engine::SceneObject* behind, int index) {
    const engine::Template* chunkTemplate = TemplateAt(index);
    if (!chunkTemplate || !behind) return nullptr;
    engine::Vector3 at;
    if (engine::Transform* anchor = EndAnchor(*behind)) {
        at = anchor->position();
        at.z += kAnchorAdvance;
        anchor->SetPosition(at);  // the anchor stays moved
    } else {
        at = behind->transform().position();
        at.z += kAnchorAdvance;
    }
    engine::SceneObject* chunk = engine::Spawn(*chunkTemplate, at, engine::Quaternion::Identity());
    if (!chunk) return nullptr;
    // Makes the chunk the last child, which StartDestroyChild takes as the road's far end.
    chunk->transform().SetParent(&transform(), true);
    if (!EndAnchor(*chunk))
        engine::Log::Error("level chunk template " + chunkTemplate->path +
                           " has no end anchor (its first child's first child); the next chunk goes " +
                           "32.9 past the chunk's origin");
    return chunk;
}
