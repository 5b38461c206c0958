#include "game/world/RoadAhead.h"

#include <algorithm>

#include "game/world/LevelSpawn.h"
#include "kit/core/SaveData.h"
#include "kit/core/ZelkSettings.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/media/Model.h"

using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::ZelkSettings;

void RoadAhead::Fields(engine::FieldList<RoadAhead>& f) {
    f.Add("LevelSpawnerObj", &RoadAhead::LevelSpawnerObj).Add("Models", &RoadAhead::Models).Add("Delay", &RoadAhead::Delay);
}

void RoadAhead::Start() { startedAt = engine::Time::time(); }

void RoadAhead::Update() {
    if (prepared || !SaveData::Instance) return;
    const int playable = std::max(1, static_cast<int>(ZelkSettings::GetPlayableLevels()));
    const std::vector<std::string> paths = ChunkPaths(LevelSpawnerObj);
    if (!reading) {
        // In the order the splash needs them: the road's own chunks, the models their builds
        // load, then the other chunks, which the spawner's template loads in the menu's frame.
        reading = true;
        const std::vector<int> road = LevelSpawn::RoadTemplateCounts(SaveData::Instance->Level, playable, paths.size());
        std::vector<std::string> first;
        for (size_t i = 0; i < paths.size(); ++i)
            if (road[i] > 0) first.push_back(paths[i]);
        engine::Resources::ReadJsonAhead(first);
        engine::ReadModelsAhead(Models);
        engine::Resources::ReadJsonAhead(paths);
        return;
    }
    // This frame's thread helps from the back of the list, one a frame: the helpers cannot be
    // counted on to finish alone in a short splash.
    if (loaded < paths.size()) {
        engine::Resources::LoadJson(paths[paths.size() - 1 - loaded]);
        ++loaded;
    }
    // A fixed wait, not the reads' end: a play must build the same objects in the same frames
    // when it is replayed.
    if (engine::Time::time() - startedAt < Delay) return;
    prepared = true;
    SetEnabled(false);
    const std::vector<engine::Template> chunks = ChunkTemplates(LevelSpawnerObj);
    const std::vector<int> counts = LevelSpawn::RoadTemplateCounts(SaveData::Instance->Level, playable, chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i)
        if (counts[i] > 0) engine::KeepReadyForNextScene(chunks[i], counts[i]);
}

namespace {
// The LevelsPrefab member of the spawner template's LevelSpawn; null when it has none.
const engine::Json* LevelsPrefabOf(const engine::Template& spawner) {
    if (!spawner || !spawner.data->is_object() || !spawner.data->contains("components")) return nullptr;
    const engine::Json& components = (*spawner.data)["components"];
    if (!components.is_array()) return nullptr;
    for (const engine::Json& c : components) {
        if (!c.is_object() || c.value("type", "") != "LevelSpawn" || !c.contains("fields")) continue;
        const engine::Json& fields = c["fields"];
        if (fields.is_object() && fields.contains("LevelsPrefab")) return &fields["LevelsPrefab"];
    }
    return nullptr;
}
}  // namespace

std::vector<std::string> RoadAhead::ChunkPaths(const engine::Template& spawner) {
    std::vector<std::string> paths;
    if (const engine::Json* levels = LevelsPrefabOf(spawner); levels && levels->is_array())
        for (const engine::Json& entry : *levels)
            if (entry.is_string()) paths.push_back(entry.get<std::string>());
    return paths;
}

std::vector<engine::Template> RoadAhead::ChunkTemplates(const engine::Template& spawner) {
    std::vector<engine::Template> chunks;
    const engine::Json* levels = LevelsPrefabOf(spawner);
    if (!levels) {
        engine::Log::Warning("RoadAhead: " + (spawner ? spawner.path : std::string("no level spawner template")) +
                             " has no LevelSpawn with LevelsPrefab; the menu builds its road itself");
        return chunks;
    }
    engine::ReadContext ctx{spawner.path, "LevelSpawn.LevelsPrefab"};
    engine::FieldCodec<std::vector<engine::Template>>::Read(*levels, chunks, ctx);
    return chunks;
}
