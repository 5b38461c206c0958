// Every scene and every template in the assets folder builds without a reported problem:
// no unknown component, broken reference, missing resource or malformed field.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

#include "game/gameplay/GameManager.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Resources.h"
#include "tests/game/scenes/SceneFixture.h"

using namespace scenetest;
namespace fs = std::filesystem;

namespace {

// One JSON file to build; the flag decides whether it is loaded as a scene or spawned as a
// template.
struct AssetFile {
    std::string resource;  // path below assets/ without ".json"
    bool scene;
};

// Walks the assets folder and sorts files by their top-level key: "objects" marks a scene,
// "object" a template, and JSON with neither is left out.
std::vector<AssetFile> SceneAndTemplateFiles() {
    std::vector<AssetFile> out;
    const fs::path root = ZELK_ASSETS_DIR;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& file = entry.path();
        if (!entry.is_regular_file() || file.extension() != ".json") continue;
        std::ifstream in(file);
        // With exceptions turned off, malformed JSON comes back as a discarded value, which the
        // next line skips.
        engine::Json doc = engine::Json::parse(in, nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) continue;  // not ours to judge here
        std::string resource = fs::relative(file, root).replace_extension("").generic_string();
        if (doc.contains("objects")) out.push_back({resource, true});
        else if (doc.contains("object")) out.push_back({resource, false});
    }
    return out;
}

// The problems the object builder and the resource loader report.
std::vector<std::string> ReportedProblems() {
    std::vector<std::string> out;
    // Errors count whatever they say; lines of other levels count only if they contain
    // "problem(s)".
    for (const auto& line : engine::Log::Captured())
        if (line.level == engine::LogLevel::Error || line.text.find("problem(s)") != std::string::npos) out.push_back(line.text);
    return out;
}

class AssetFiles : public SceneTest {};

TEST_F(AssetFiles, EverySceneAndTemplateBuildsCleanly) {
    auto files = SceneAndTemplateFiles();
    // Without this check an empty list would pass, since the loop would test nothing.
    ASSERT_FALSE(files.empty());
    bool sawSplash = false, sawGamePlay = false;
    for (const auto& f : files) {
        // Capture starts again for each file, so a reported problem is charged to the file being
        // built.
        engine::Log::StartCapture(false);
        if (f.scene) {
            // Scenes are loaded by bare name, so a resource "Scenes/GamePlay" becomes "GamePlay".
            const std::string name = fs::path(f.resource).filename().string();
            sawSplash |= name == "Splash";
            sawGamePlay |= name == "GamePlay";
            engine::SceneManager::LoadScene(name);
            Step();
        } else {
            engine::Template tmpl = engine::Resources::LoadTemplate(f.resource);
            ASSERT_TRUE(tmpl) << f.resource;
            engine::SceneObject* copy = engine::Spawn(tmpl);
            ASSERT_NE(copy, nullptr) << f.resource;
            // The copy goes before the next file is built, so templates do not pile up in the
            // scene.
            engine::DestroyAtOnce(copy);
        }
        EXPECT_THAT(ReportedProblems(), ::testing::IsEmpty()) << f.resource;
    }
    // Guards against a walk that finds some files but misses the game's main scenes.
    EXPECT_TRUE(sawSplash);
    EXPECT_TRUE(sawGamePlay);
}

TEST_F(AssetFiles, TheDemoScenesScoreButtonHandsItsAmountToTheGameManager) {
    engine::SceneManager::LoadScene("Demo");
    Step();
    // The score is compared with its value before the press, so the test does not depend on a
    // start at zero.
    const int before = Marlowood::Zelkora::GamePlay::GameManager::Instance().Score;
    ASSERT_TRUE(Press("Canvas/AddScore"));
    EXPECT_EQ(Marlowood::Zelkora::GamePlay::GameManager::Instance().Score, before + 10);
}

}  // namespace
