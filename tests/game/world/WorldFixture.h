#pragma once
// The level world built from chunk templates written into a temporary assets folder, with
// the game-play controller of the play and helpers for pedestrians on waypoints.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/world/WorldTypes.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/animation/AnimatorController.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/physics/Collider.h"
#include "tests/game/gameplay/GamePlayFixture.h"

namespace worldtest {

using gameplaytest::ZelkSettings;

inline std::shared_ptr<engine::AnimatorController> MakeController(const engine::Json& data) {
    std::string error;
    auto controller = engine::AnimatorController::FromJson(data, &error);
    EXPECT_TRUE(controller) << error;
    return controller;
}

// "walk", "react", "dead"; stands in "Stand" until the first walk, idles in "Drunk_Idle" (a
// 3-second first pass) after each arrival and walks in "Walk".
inline std::shared_ptr<engine::AnimatorController> WalkerController() {
    using engine::Json;
    Json params = Json::array();
    for (const char* b : {"walk", "react", "dead"}) params.push_back({{"name", b}, {"type", "Bool"}});
    Json idle = {{"name", "Drunk_Idle"},
                 {"length", 3},
                 {"loop", true},
                 {"transitions", {{{"to", "Walk"}, {"conditions", {{{"parameter", "walk"}, {"mode", "If"}}}}}}}};
    Json walk = {{"name", "Walk"},
                 {"length", 1},
                 {"loop", true},
                 {"transitions", {{{"to", "Drunk_Idle"}, {"conditions", {{{"parameter", "walk"}, {"mode", "IfNot"}}}}}}}};
    // Placed, not yet idling: the first idle starts at the first arrival.
    Json stand = {{"name", "Stand"},
                  {"length", 1},
                  {"loop", true},
                  {"transitions", {{{"to", "Walk"}, {"conditions", {{{"parameter", "walk"}, {"mode", "If"}}}}}}}};
    return MakeController(
        {{"parameters", params}, {"layers", {{{"name", "Base"}, {"defaultState", "Stand"}, {"states", {stand, idle, walk}}}}}});
}

class WorldTest : public gameplaytest::GamePlayTest {
protected:
    static void SetUpTestSuite() { RegisterWorldTypes(); }

    std::string AssetsDir() override {
        if (assets.empty()) assets = testsupport::MakeTempDir("world-assets");
        return assets.string();
    }
    void TearDown() override {
        GamePlayTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(assets, ec);
    }

    void SetUp() override {
        GamePlayTest::SetUp();
        ZelkSettings::Instance().PlayableLevels = kPlayable;
    }

    // A fresh engine and screen, for table cases that each need a clean world.
    void Restart() {
        StartEngine();
        Configure();
        ZelkSettings::Instance().PlayableLevels = kPlayable;
    }

    static constexpr int kPlayable = 5;

    // Writes a chunk template "Levels/<name>" whose end anchor sits at `anchor` in the chunk.
    void WriteChunk(const std::string& name, engine::Vector3 anchor) {
        engine::Json node = {
            {"name", name},
            {"children",
             {{{"name", "Road"}, {"children", {{{"name", "EndAnchor"}, {"position", {anchor.x, anchor.y, anchor.z}}}}}}}}};
        testsupport::WriteText(assets / "Levels" / (name + ".json"), engine::Json({{"object", node}}).dump());
    }
    void WriteText(const std::string& path, const std::string& text) { testsupport::WriteText(assets / path, text); }

    // The anchor of chunk i of the standard set: a little different for each level.
    static engine::Vector3 AnchorOf(int level) { return {0.5f * level, 0, 30.0f + level}; }

    // Level1 ... Level<count> and a spawner template listing them, as the main menu uses it.
    void WriteRoad(int count) {
        engine::Json list = engine::Json::array();
        for (int i = 1; i <= count; ++i) {
            WriteChunk("Level" + std::to_string(i), AnchorOf(i));
            list.push_back("Levels/Level" + std::to_string(i));
        }
        engine::Json spawner = {{"name", "LevelSpawner"},
                                {"components", {{{"type", "LevelSpawn"}, {"fields", {{"LevelsPrefab", list}}}}}}};
        WriteText("Game/LevelSpawner.json", engine::Json({{"object", spawner}}).dump());
        engine::Resources::ClearCache();
    }

    // The spawner as the main menu creates it: from its template, at the origin.
    engine::SceneObject* CreateSpawner() {
        engine::Template spawnerTemplate = engine::Resources::LoadTemplate("Game/LevelSpawner");
        EXPECT_TRUE(spawnerTemplate);
        engine::SceneObject* spawner = engine::Spawn(spawnerTemplate, engine::Vector3::Zero(), engine::Quaternion::Identity());
        Step();  // started: the road stands
        return spawner;
    }

    // Template indices (0-based) of the spawner's chunks, read from their names.
    static std::vector<int> ChunkIndices(const engine::SceneObject& spawner) {
        std::vector<int> out;
        for (int i = 0; i < spawner.ChildCount(); ++i) {
            const engine::SceneObject& chunk = *spawner.ChildAt(i);
            if (chunk.isDestroying()) continue;
            out.push_back(std::stoi(chunk.name.substr(5)) - 1);
        }
        return out;
    }

    std::filesystem::path assets;
};

}  // namespace worldtest
