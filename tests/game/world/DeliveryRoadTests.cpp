// One level ridden with the real launcher, stretch handler and target: the rider's scene with
// a launcher on him and a chunk carrying a delivery stretch, a house and its zone.
#include <filesystem>
#include <fstream>

#include "game/delivery/DetectPackage.h"
#include "game/delivery/PackageLauncher.h"
#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "game/rider/PlayerMovement.h"
#include "game/world/LevelEasyMediumHandle.h"
#include "game/world/WorldTypes.h"
#include "kit/core/SaveData.h"
#include "kit/shell/Zelk_InterfaceController.h"
#include "monetisation/Tessel.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/render/LineRenderer.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::Json;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::GamePlay::GameManager;
using Marlowood::Zelkora::GamePlay::Zelk_GamePlay;

Json ReadJson(const std::filesystem::path& file) {
    std::ifstream in(file);
    return Json::parse(in);
}
void WriteJson(const std::filesystem::path& file, const Json& data) { testsupport::WriteText(file, data.dump(2)); }
// The box is 8 wide across the road but only 1 deep along it, and x stays 0, so z alone decides
// when the rider meets it: z = 30 comes after the level start at 20 and before the zone end at 40.
Json Trigger(const char* name, const char* tag, float z) {
    return {{"name", name},
            {"tag", tag},
            {"position", {0, 1, z}},
            {"components", {{{"type", "BoxCollider"}, {"fields", {{"isTrigger", true}, {"size", {8, 4, 1}}}}}}}};
}

// The fixture builds its own asset tree, loads a scene from it and keeps pointers into that scene.
// The JSON pieces refer to one another by name and path (parcel template, chunk, launch point,
// trigger tags), so a rename in one place has to be followed in the others.
class DeliveryRoad : public testsupport::EngineTest {
protected:
    static constexpr double kDt = 0.05;

    // Done once per suite, ahead of any SetUp, because the chunk and scene JSON name their
    // components by string.
    static void SetUpTestSuite() { RegisterWorldTypes(); }

    // An empty path marks a tree that is not built yet: the first call copies and extends the
    // assets, later calls return the same directory. Working on a copy leaves the files under
    // ZELK_ASSETS_DIR unchanged.
    std::string AssetsDir() override {
        if (assets.empty()) {
            assets = testsupport::MakeTempDir("delivery-road");
            std::filesystem::copy(ZELK_ASSETS_DIR, assets, std::filesystem::copy_options::recursive);
            WriteAssets();
        }
        return assets.string();
    }
    // The base class shuts down first, while the asset directory still exists. The error_code
    // overload keeps a failed removal from throwing out of the teardown.
    void TearDown() override {
        EngineTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(assets, ec);
    }

    // The house stands where the rider's left landing point puts the marker at the zone start.
    void WriteAssets() {
        // The file path has to match the "Parcels/Box" entry in the launcher's PackageObj list
        // further down. The collider starts disabled in the template.
        WriteJson(assets / "Parcels/Box.json",
                  {{"object",
                    {{"name", "Box"},
                     {"tag", "Package"},
                     {"components",
                      {{{"type", "Rigidbody"}},
                       {{"type", "BoxCollider"}, {"enabled", false}, {"fields", {{"size", {0.5, 0.5, 0.5}}}}},
                       {{"type", "DstryDlvryObj"}}}}}}});
        // At z = 36 the house lies between the zone start at 30 and the zone end at 40. Its
        // trigger radius of 2 is the limit the test later uses for the distance between marker and
        // house.
        Json houseData = {{"name", "House"},
                          {"position", {-8, 0, 36}},
                          {"components",
                           {{{"type", "CapsuleCollider"}, {"fields", {{"isTrigger", true}, {"radius", 2}, {"height", 6}}}},
                            {{"type", "AudioSource"}, {"fields", {{"playOnEnable", false}}}},
                            {{"type", "DetectPackage"}}}},
                          {"children", {{{"name", "Waiting"}}, {{"name", "Delivered"}, {"active", false}}}}};
        Json start = Trigger("LevelStart", "LevelStart", 20);
        // These values are paths that begin with the chunk's root name, so renaming DeliveryRoad
        // or one of the three children cuts the handler off from its objects.
        start["components"].push_back({{"type", "LevelEasyMediumHandle"},
                                       {"fields",
                                        {{"EndSlowMoTrigger", "DeliveryRoad/ZoneEnd"},
                                         {"ObjectTriggersParent", "DeliveryRoad/Targets"},
                                         {"ExtraTriggers", "DeliveryRoad/Extra"}}}});
        // Along z the rider meets 20, 30, 40 and 70, all short of the end anchor at 80. Group0
        // starts inactive, which hides the house until the handler switches the group on.
        Json chunk = {{"name", "DeliveryRoad"},
                      {"children",
                       {{{"name", "Road"}, {"children", {{{"name", "EndAnchor"}, {"position", {0, 0, 80}}}}}},
                        start,
                        {{"name", "Targets"}, {"children", {{{"name", "Group0"}, {"active", false}, {"children", {houseData}}}}}},
                        {{"name", "Extra"}, {"active", false}},
                        Trigger("ZoneStart", "StartSlowMoLeft", 30),
                        Trigger("ZoneEnd", "EndSlowMo", 40),
                        Trigger("LevelEnd", "LevelEnd", 70)}}};
        WriteJson(assets / "Game/Road/DeliveryRoad.json", {{"object", chunk}});

        Json scene = ReadJson(assets / "Scenes/RiderRoad.json");
        for (Json& o : scene["objects"]) {
            if (o.value("name", "") == "Rider") {
                // InitialPoint names the child added just below, 1.5 above the rider's origin, and
                // PrabLine names the rider himself, whose line draws the throw. LandPoint has to
                // be present in the copied scene.
                o["components"].push_back({{"type", "PackageLauncher"},
                                           {"fields",
                                            {{"PackageObj", {"Parcels/Box"}},
                                             {"InitialPoint", "Rider/LaunchPoint"},
                                             {"PackgLandPoint", "LandPoint"},
                                             {"PrabLine", "Rider"}}}});
                o["children"].push_back({{"name", "LaunchPoint"}, {"position", {0, 1.5, 0}}});
            }
            if (o.value("template", "") == "Game/Road/StraightRoad") o["template"] = "Game/Road/DeliveryRoad";
        }
        std::string text = scene.dump(2);
        // Working on the dumped text also catches references outside the "template" keys. The loop
        // ends because the replacement does not contain the path being searched for.
        for (size_t at; (at = text.find("Game/Road/StraightRoad")) != std::string::npos;)
            text.replace(at, std::string("Game/Road/StraightRoad").size(), "Game/Road/DeliveryRoad");
        testsupport::WriteText(assets / "Scenes/DeliveryRoad.json", text);
    }

    // The save data with its level has to exist before the scene loads, and the lookups follow one
    // frame later. House stays null here because its group is inactive; the test looks it up again
    // in the zone.
    void SetUp() override {
        EngineTest::SetUp();
        SaveData::Instance = std::make_shared<SaveData>();
        SaveData::Instance->Level = 3;
        engine::SceneManager::LoadScene("DeliveryRoad");
        Step();
        GameManager::Instance().LevelSpawnerRef = engine::SceneObject::Find("LevelSpawner");
        if (auto* tessel = Marlowood::Tessel::Tessel::Instance()) tessel->IsInitialized = true;
        // Going through the Canvas transform finds GamePlay even if it is still inactive, which
        // SceneObject::Find would not do.
        gamePlay = &engine::SceneObject::Find("Canvas")->transform().Find("GamePlay")->sceneObject();
        gp = gamePlay->GetComponent<Zelk_GamePlay>();
        engine::SceneObject* riderObject = engine::SceneObject::Find("Rider");
        rider = riderObject->GetComponent<PlayerMovement>();
        launcher = riderObject->GetComponent<PackageLauncher>();
        house = engine::SceneObject::Find("House");
    }
    // The default limit of 4000 frames at 0.05 s is 200 seconds of frame time, so a state that is
    // never reached ends in a false result instead of an endless loop.
    template <class P> bool Until(P&& predicate, int maxFrames = 4000) {
        return E().StepUntil(std::forward<P>(predicate), maxFrames, kDt);
    }

    std::filesystem::path assets;
    engine::SceneObject* gamePlay = nullptr;
    engine::SceneObject* house = nullptr;
    Zelk_GamePlay* gp = nullptr;
    PlayerMovement* rider = nullptr;
    PackageLauncher* launcher = nullptr;
};

TEST_F(DeliveryRoad, AParcelThrownInTheZoneServesTheHouseAndTheLevelIsWon) {
    ASSERT_TRUE(gp && rider && launcher);
    ASSERT_EQ(house, nullptr) << "the house waits, inactive, in its group";
    Marlowood::Zelkora::Zelk_InterfaceController::Instance->StartGamePlay();
    ASSERT_TRUE(Until([&] { return gamePlay->activeSelf(); }, 200));

    ASSERT_TRUE(Until([&] { return rider->SlowMoStart; }));
    // The stretch handler switched its one group on and reported one target plus spares.
    house = engine::SceneObject::Find("House");
    ASSERT_NE(house, nullptr);
    EXPECT_EQ(gp->TotalTriggersCount, 1);
    // One target plus three or four spares gives 4 or 5, so both totals are accepted.
    EXPECT_TRUE(gp->TotalPackages == 4 || gp->TotalPackages == 5) << gp->TotalPackages;
    EXPECT_TRUE(launcher->UpdateLine);
    Step(1, kDt);
    auto* line = launcher->PrabLine.Get();
    ASSERT_EQ(line->positionCount(), PackageLauncher::kPathPoints);
    const engine::Vector3 marker = launcher->PackgLandPoint->position();
    EXPECT_LT(engine::Vector3::Distance(line->GetPosition(30), marker), 1e-2f);
    EXPECT_LT(engine::Vector3::Distance(marker, house->transform().position()), 2.0f) << "within the house trigger";

    // What the landing-point pad does on a touch and a release.
    launcher->StartGnrtPackg = true;
    Step(1, kDt);
    ASSERT_NE(launcher->HeldPackage(), nullptr);
    launcher->LaunchPackage = true;
    Step(1, kDt);
    EXPECT_EQ(launcher->HeldPackage(), nullptr);
    EXPECT_EQ(gp->RemainingPackages, gp->TotalPackages - 1);

    ASSERT_TRUE(Until([&] { return gp->GameWinDialogue->activeSelf(); }, 6000));
    EXPECT_TRUE(house->GetComponent<DetectPackage>()->PackageDetected);
    EXPECT_EQ(gp->TotalAccDeliveries, 1);
    EXPECT_FALSE(launcher->UpdateLine);
    // The slow motion of the zone must be undone by the time the win dialogue shows.
    EXPECT_FLOAT_EQ(engine::Time::timeScale(), 1.0f);
}

}  // namespace
