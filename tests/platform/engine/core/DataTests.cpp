/*
 * Writes small JSON assets into a temporary folder and checks what the engine makes of them:
 * object trees with fields, references and overrides, log reports for bad input, and instances
 * built before they are wanted. The fixture tests write files with Asset, load them through
 * Resources or SceneManager, then use Spawn or Step, and the Linker and Ticker components on the
 * objects show what happened. A file has to be written before the load that names it, and a scene
 * test steps at least one frame before it looks at the result. The last test needs no fixture and
 * turns text into plain records and back.
 */
#include <gmock/gmock.h>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/JsonRecord.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/SceneManager.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

enum class Flavour { Plain, Spicy, ExtraSpicy };
// Pairs each enumerator with its text in JSON, for reading and for writing. A text that is not
// listed, such as "Mild" below, is reported as an unknown value. The specialisation has to stand
// before the first code that makes the compiler instantiate EnumNames<Flavour>.
template <> struct engine::EnumNames<Flavour> {
    static constexpr std::pair<Flavour, const char*> entries[] = {
        {Flavour::Plain, "Plain"}, {Flavour::Spicy, "Spicy"}, {Flavour::ExtraSpicy, "ExtraSpicy"}};
};

namespace {

// Used both as a list element in Profile and as a single field in Linker, so one field list serves
// plain records and components alike.
struct Reward {
    int Coins = 0;
    Flavour Kind = Flavour::Plain;
    static void Fields(FieldList<Reward>& f) { f.Add("Coins", &Reward::Coins).Add("Kind", &Reward::Kind); }
};

// The defaults differ from what the tests put in the JSON, so a value that was read can be told
// from one that was left alone.
struct Profile {
    std::string Name = "nobody";
    int Level = 1;
    float Volume = 0.5f;
    bool Muted = false;
    std::vector<Reward> Rewards;
    std::array<int, 3> Slots{};
    Vector3 Spawn{};
    // The order of the Add calls is the order of the written text: the record test expects "Name"
    // first and "Level" before "Volume", so moving a line here breaks it.
    static void Fields(FieldList<Profile>& f) {
        f.Add("Name", &Profile::Name)
            .Add("Level", &Profile::Level)
            .Add("Volume", &Profile::Volume)
            .Add("Muted", &Profile::Muted)
            .Add("Rewards", &Profile::Rewards)
            .Add("Slots", &Profile::Slots)
            .Add("Spawn", &Profile::Spawn);
    }
};

// Gathers references to an object, a component and a list of transforms, a template, an enum, a
// rotation, a colour and a nested record in one component, so that a single JSON entry can
// exercise them together.
class Linker : public Component {
public:
    Ref<SceneObject> Target;
    Ref<Linker> Peer;
    std::vector<Ref<Transform>> Points;
    Template Spawnable;
    float Speed = 1;
    Flavour Kind = Flavour::Plain;
    Quaternion Facing;
    Color Tint;
    Reward Prize;
    // Left out of the field list, so JSON cannot set it: a true value can come only from OnCreated
    // having found Target already filled in.
    bool createdSawTarget = false;
    void OnCreated() override { createdSawTarget = static_cast<bool>(Target); }
    static void Fields(FieldList<Linker>& f) {
        f.Add("Target", &Linker::Target)
            .Add("Peer", &Linker::Peer)
            .Add("Points", &Linker::Points)
            .Add("Spawnable", &Linker::Spawnable)
            .Add("Speed", &Linker::Speed)
            .Add("Kind", &Linker::Kind)
            .Add("Facing", &Linker::Facing)
            .Add("Tint", &Linker::Tint)
            .Add("Prize", &Linker::Prize);
    }
};

int ticksSeen = 0;  // Updates of every Ticker
// starts belongs to one instance, while ticksSeen is shared by all of them. That way an instance
// the test holds no pointer to still gives itself away if it runs.
class Ticker : public Component {
public:
    int starts = 0;
    void Start() override { ++starts; }
    void Update() override { ++ticksSeen; }
    static void Fields(FieldList<Ticker>&) {}
};

class Data : public testsupport::EngineTest {
protected:
    // The folder is made during construction, so it exists before SetUp runs and AssetsDir can
    // name it. The destructor, which runs after the test has been torn down, removes it with
    // everything in it.
    Data() : assets(testsupport::MakeTempDir("assets")) {}
    ~Data() override { std::filesystem::remove_all(assets); }
    std::string AssetsDir() override { return assets.string(); }
    void SetUp() override {
        // These names are what "type" in the JSON refers to. A type that is not registered is
        // reported as an unknown component.
        RegisterComponent<Linker>("Linker");
        RegisterComponent<Ticker>("Ticker");
        EngineTest::SetUp();
    }
    // The path is relative to the temporary folder and includes the extension, which the loads
    // leave out: "Props/Crate.json" is loaded as "Props/Crate", and "Scenes/Yard.json" as scene
    // "Yard".
    void Asset(const std::string& path, const std::string& text) { testsupport::WriteText(assets / path, text); }
    std::filesystem::path assets;
};

// Reference paths start at the template's own root name. The root and its Lid point at each other,
// so a build has to create both objects before it can fill in either reference. "Target" and
// "Peer" hold the same path, but the field's type decides whether the object or the Linker on it
// is stored.
const char* kCrate = R"({"object": {
    "name": "Crate", "position": [1, 2, 3],
    "components": [{"type": "Linker", "fields": {
        "Target": "Crate/Lid", "Peer": "Crate/Lid", "Points": ["Crate", "Crate/Lid"],
        "Speed": 4.5, "Kind": "Spicy", "Facing": [0, 90, 0], "Tint": "#FF000080",
        "Prize": {"Coins": 30, "Kind": "ExtraSpicy"}}}],
    "children": [{"name": "Lid", "components": [{"type": "Linker", "fields": {"Target": "Crate"}}]}]
}})";

TEST_F(Data, TemplatesBuildFreshTreesWithInnerReferencesRemapped) {
    Asset("Props/Crate.json", kCrate);
    Template crate = Resources::LoadTemplate("Props/Crate");
    ASSERT_TRUE(crate);
    // A pose given to Spawn replaces the authored position, so this one stands at (5, 0, 0). The
    // next Spawn gives none and keeps (1, 2, 3).
    SceneObject* a = Spawn(crate, Vector3{5, 0, 0}, Quaternion::Identity());
    SceneObject* b = Spawn(crate);
    auto* la = a->GetComponent<Linker>();
    auto* lb = b->GetComponent<Linker>();
    SceneObject* lidA = &a->transform().GetChild(0)->sceneObject();
    EXPECT_EQ(la->Target.Get(), lidA);
    EXPECT_EQ(la->Peer.Get(), lidA->GetComponent<Linker>());
    EXPECT_EQ(lidA->GetComponent<Linker>()->Target.Get(), a);
    // Two instances of one template must not share inner objects: the second crate's Target is its
    // own lid, not that of the first.
    EXPECT_NE(lb->Target.Get(), lidA);
    EXPECT_TRUE(la->createdSawTarget);  // fields and references are set before OnCreated
    // Checked with ASSERT because the next line indexes the list, which would read past its end if
    // the points were missing.
    ASSERT_EQ(la->Points.size(), 2u);
    EXPECT_EQ(la->Points[1].Get(), &lidA->transform());
    EXPECT_FLOAT_EQ(la->Speed, 4.5f);
    EXPECT_EQ(la->Kind, Flavour::Spicy);
    // The three numbers of "Facing" are read as Euler angles in degrees and stored as a
    // quaternion, so the angle read back is compared with a tolerance.
    EXPECT_NEAR(la->Facing.EulerAngles().y, 90, 1e-3);
    // The last two hex digits of "#FF000080" are alpha: 0x80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(la->Tint.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(la->Prize.Coins, 30);
    EXPECT_EQ(la->Prize.Kind, Flavour::ExtraSpicy);
    EXPECT_EQ(a->transform().position(), (Vector3{5, 0, 0}));
    EXPECT_EQ(b->transform().position(), (Vector3{1, 2, 3}));
}

TEST_F(Data, CloningALiveObjectKeepsOuterReferences) {
    Asset("Props/Crate.json", kCrate);
    SceneObject* outside = SceneObject::Create("Outside");
    SceneObject* original = Spawn(Resources::LoadTemplate("Props/Crate"));
    auto* lid = original->transform().GetChild(0)->sceneObject().GetComponent<Linker>();
    // Changed on the live object before the copy is made. The file says "Crate" here and 4.5 for
    // Speed, so a copy built from the file instead of the live object would fail the checks below.
    lid->Target = outside;
    original->GetComponent<Linker>()->Speed = 9;
    SceneObject* copy = Spawn(*original);
    auto* copyLid = copy->transform().GetChild(0)->sceneObject().GetComponent<Linker>();
    // Outside is not part of the copied tree, so the copy keeps pointing at the very same object.
    // The root's Target lies inside the tree and therefore moves to the copy's own lid.
    EXPECT_EQ(copyLid->Target.Get(), outside);
    EXPECT_EQ(copy->GetComponent<Linker>()->Target.Get(), &copy->transform().GetChild(0)->sceneObject());
    EXPECT_FLOAT_EQ(copy->GetComponent<Linker>()->Speed, 9);
}

TEST_F(Data, BrokenFilesAreReportedWithFileAndPathAndTheRestLoads) {
    // The unknown component stands before the Linker, and the Linker's fields are each wrong in a
    // different way. One bad entry must not stop the entries after it from being read.
    Asset("Scenes/Broken.json", R"({"objects": [
        {"name": "Good", "components": [{"type": "Linker", "fields": {"Speed": 2}}]},
        {"name": "Bad", "components": [
            {"type": "NoSuchComponent"},
            {"type": "Linker", "fields": {"Speed": "fast", "Kind": "Mild", "Nope": 1, "Target": "Missing/Thing",
                                          "Spawnable": "Props/Absent"}}]}
    ]})");
    Asset("Scenes/NotJson.json", "{ this is not json");
    SceneManager::LoadScene("Broken");
    Step();
    ASSERT_NE(SceneObject::Find("Good"), nullptr);
    auto* bad = SceneObject::Find("Bad")->GetComponent<Linker>();
    ASSERT_NE(bad, nullptr);
    // "fast" is not a number, so Speed keeps its default of 1.
    EXPECT_FLOAT_EQ(bad->Speed, 1);
    // One fragment for each mistake in the file. The message for Speed also shows the path from
    // object to component to field.
    for (const char* fragment :
         {"unknown component \"NoSuchComponent\"", "Bad.Linker.Speed: expected a number", "unknown value \"Mild\"",
          "unknown field \"Nope\"", "broken reference \"Missing/Thing\"", "missing template \"Props/Absent\""})
        EXPECT_TRUE(Log::CapturedContains(fragment)) << fragment;
    SceneManager::LoadScene("NotJson");
    Step();
    EXPECT_TRUE(Log::CapturedContains("not valid JSON"));
    EXPECT_NE(SceneObject::Find("Good"), nullptr);  // the failed load left the scene alone
}

TEST_F(Data, FieldsOfTheWrongTypeAreReportedAndBuiltWithTheirDefaults) {
    // The string in the list is reported and skipped, and the Linker after it is still built. In
    // the next file the whole list is a string, so the object ends up without components.
    Asset("Props/Odd.json", R"({"object": {"name": 7, "components": ["not a component", {"type": "Linker"}]}})");
    Asset("Props/NoList.json", R"({"object": {"name": "NoList", "components": "none"}})");
    // Covers wrong types on a root, on a nested child and on template nodes. The last node
    // overrides a Linker that its template does not have, which is reported too.
    Asset("Scenes/Odd.json", R"({"objects": [
        {"name": 5, "tag": ["x"], "active": "yes"},
        {"name": "Kept", "children": [{"name": {"a": 1}, "active": 0}]},
        {"template": "Props/Odd", "name": "FromOdd", "overrides": {"Linker": {"Speed": 3}}},
        {"template": "Props/NoList", "overrides": {"Linker": {"Speed": 3}}}
    ]})");
    SceneManager::LoadScene("Odd");
    Step();
    // The name 5 is refused, so the object carries the default name and is looked up by that.
    SceneObject* plain = SceneObject::Find("SceneObject");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->tag, "Untagged");
    EXPECT_TRUE(plain->activeSelf());
    ASSERT_NE(SceneObject::Find("Kept"), nullptr);
    // The child's name is an object and its "active" is a number; it is still built under its
    // parent.
    EXPECT_EQ(SceneObject::Find("Kept")->transform().childCount(), 1);
    SceneObject* odd = SceneObject::Find("FromOdd");
    ASSERT_NE(odd, nullptr);
    ASSERT_NE(odd->GetComponent<Linker>(), nullptr);
    // The template has a malformed entry in its component list, yet the override finds the Linker
    // that was built and sets 3.
    EXPECT_FLOAT_EQ(odd->GetComponent<Linker>()->Speed, 3);
    for (const char* fragment : {"\"name\" has the wrong type", "\"tag\" has the wrong type", "\"active\" has the wrong type",
                                 "a component needs a \"type\"", "override for a component the template lacks: Linker"})
        EXPECT_TRUE(Log::CapturedContains(fragment)) << fragment;
}

TEST_F(Data, TemplateNodesInScenesTakeOverridesAndAuthoredInactivity) {
    Asset("Props/Crate.json", kCrate);
    Asset("Scenes/Yard.json", R"({"objects": [
        {"template": "Props/Crate", "name": "Left", "position": [-4, 0, 0], "overrides": {"Linker": {"Speed": 7}}},
        {"template": "Props/Crate", "name": "Right", "active": false}
    ]})");
    SceneManager::LoadScene("Yard");
    Step();
    SceneObject* left = SceneObject::Find("Left");
    ASSERT_NE(left, nullptr);
    EXPECT_FLOAT_EQ(left->GetComponent<Linker>()->Speed, 7);
    // Overriding Speed leaves the other fields as the template has them, including the reference
    // to this instance's own lid.
    EXPECT_EQ(left->GetComponent<Linker>()->Target.Get(), &left->transform().GetChild(0)->sceneObject());
    // Find passes over inactive objects, so a null here does not show that Right exists. The root
    // count of 2 below does.
    EXPECT_EQ(SceneObject::Find("Right"), nullptr);
    EXPECT_EQ(E().RootObjects().size(), 2u);
}

TEST_F(Data, TemplateOverridesReachTheSurroundingFileAndInstancesAreReachableByName) {
    Asset("Props/Crate.json", kCrate);
    // References in overrides are looked up in the scene, not in the template. Cargo names
    // Watcher, which comes later in the file, so references can be resolved only after the objects
    // have been created.
    Asset("Scenes/Dock.json", R"({"objects": [
        {"name": "Harbour", "children": [{"name": "Pier"}]},
        {"template": "Props/Crate", "name": "Cargo", "overrides": {"Linker": {"Peer": "Watcher"}}},
        {"template": "Props/Crate", "name": "Watcher", "overrides": {"Linker": {"Target": "Harbour/Pier"}}},
        {"name": "Clerk", "components": [{"type": "Linker", "fields": {"Target": "Cargo/Lid"}}]}
    ]})");
    SceneManager::LoadScene("Dock");
    Step();
    SceneObject* cargo = SceneObject::Find("Cargo");
    SceneObject* watcher = SceneObject::Find("Watcher");
    ASSERT_TRUE(cargo && watcher);
    EXPECT_EQ(cargo->GetComponent<Linker>()->Peer.Get(), watcher->GetComponent<Linker>());
    // Target was not overridden, so it still leads to Cargo's own lid while Peer leads out of the
    // instance.
    EXPECT_EQ(cargo->GetComponent<Linker>()->Target.Get(), &cargo->transform().GetChild(0)->sceneObject());
    EXPECT_EQ(watcher->GetComponent<Linker>()->Target.Get(), SceneObject::Find("Harbour/Pier"));
    // The path goes through the name given in the scene: the template's root is called "Crate",
    // but this instance is found as "Cargo".
    EXPECT_EQ(SceneObject::Find("Clerk")->GetComponent<Linker>()->Target.Get(), &cargo->transform().GetChild(0)->sceneObject());
    EXPECT_FALSE(Log::CapturedContains("broken reference"));
}

TEST_F(Data, NestedTemplatesTakeEachNodesOverridesAtEveryBuild) {
    Asset("Props/Crate.json", kCrate);
    Asset("Props/Pallet.json", R"({"object": {"name": "Pallet", "children": [
        {"template": "Props/Crate", "name": "Slow", "overrides": {"Linker": {"Speed": 2}}},
        {"template": "Props/Crate", "name": "Fast", "position": [0, 0, 4], "overrides": {"Linker": {"Speed": 8}}}]}})");
    Template pallet = Resources::LoadTemplate("Props/Pallet");
    // Built more than once because the overrides belong to the template. If the first build used
    // them up or mixed them between the two crates, a later round would read 4.5 or the other
    // crate's speed.
    for (int build = 0; build < 3; ++build) {
        SCOPED_TRACE(build);
        SceneObject* p = Spawn(pallet);
        ASSERT_EQ(p->transform().childCount(), 2);
        SceneObject& slow = p->transform().GetChild(0)->sceneObject();
        SceneObject& fast = p->transform().GetChild(1)->sceneObject();
        EXPECT_EQ(slow.name, "Slow");
        EXPECT_FLOAT_EQ(slow.GetComponent<Linker>()->Speed, 2);
        EXPECT_FLOAT_EQ(fast.GetComponent<Linker>()->Speed, 8);
        // The node's position replaces the crate's authored (1, 2, 3) and is relative to the
        // pallet.
        EXPECT_EQ(fast.transform().localPosition(), (Vector3{0, 0, 4}));
        // Inner references point into this build's own crate.
        EXPECT_EQ(fast.GetComponent<Linker>()->Target.Get(), &fast.transform().GetChild(0)->sceneObject());
    }
}

// Instances kept ready: built one a frame in frames that built no template, unseen and idle
// until a Spawn takes one, which then is a fresh instance placed and started like any other.
TEST_F(Data, TemplatesKeptReadyAreBuiltAheadAndSpawnAsFreshOnes) {
    Asset("Props/Crate.json", R"({"object": {
        "name": "Crate", "position": [1, 2, 3],
        "components": [{"type": "Linker", "fields": {"Target": "Crate/Lid", "Speed": 4.5}}, {"type": "Ticker"}],
        "children": [{"name": "Lid", "components": [{"type": "Linker", "fields": {"Target": "Crate"}}]}]}})");
    Asset("Scenes/Empty.json", R"({"objects": []})");
    Template crate = Resources::LoadTemplate("Props/Crate");
    // The counter is shared by the whole file, so it has to be cleared before the exact counts
    // below mean anything.
    ticksSeen = 0;
    // This call builds nothing by itself. The count is still 0 after it, 1 after one frame, and
    // stops at 2 however many frames follow.
    KeepReady(crate, 2);
    EXPECT_EQ(ReadyCount(crate), 0);
    Step();
    EXPECT_EQ(ReadyCount(crate), 1);
    Step(3);
    EXPECT_EQ(ReadyCount(crate), 2);
    EXPECT_EQ(SceneObject::Find("Crate"), nullptr);  // waiting, inactive
    EXPECT_EQ(ticksSeen, 0);

    SceneObject* a = Spawn(crate, Vector3{5, 0, 0}, Quaternion::Identity());
    EXPECT_EQ(ReadyCount(crate), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_EQ(a->transform().position(), (Vector3{5, 0, 0}));
    auto* linker = a->GetComponent<Linker>();
    EXPECT_EQ(linker->Target.Get(), &a->transform().GetChild(0)->sceneObject());
    // A kept instance has its references filled in before OnCreated, just as one built on demand
    // does.
    EXPECT_TRUE(linker->createdSawTarget);
    EXPECT_FLOAT_EQ(linker->Speed, 4.5f);
    // The Spawn above took a waiting instance, so no template was built in this frame and the free
    // place is filled: the count goes from 2 to 1 and back to 2.
    Step();
    EXPECT_EQ(a->GetComponent<Ticker>()->starts, 1);
    EXPECT_EQ(ticksSeen, 1);          // the one taken runs; the one waiting does not
    EXPECT_EQ(ReadyCount(crate), 2);  // made up again

    // A frame that built a template itself builds none ahead.
    SceneObject* b = Spawn(crate);
    // b and c use up the two that were waiting, which leaves nothing for d.
    SceneObject* c = Spawn(crate);
    SceneObject* d = Spawn(crate);  // none left: built at once
    ASSERT_TRUE(b && c && d);
    EXPECT_EQ(d->transform().position(), (Vector3{1, 2, 3}));
    EXPECT_EQ(ReadyCount(crate), 0);
    // Building d has used up this frame's turn, so the count stays 0. The next frame makes one.
    Step();
    EXPECT_EQ(ReadyCount(crate), 0);
    Step();
    EXPECT_EQ(ReadyCount(crate), 1);

    // Fewer wanted: the rest go; a scene switch drops them all.
    const size_t roots = E().RootObjects().size();
    // The waiting instance is one of the root objects, so giving it up lowers the root count by
    // exactly one while the spawned crates stay.
    KeepReady(crate, 0);
    EXPECT_EQ(ReadyCount(crate), 0);
    EXPECT_EQ(E().RootObjects().size(), roots - 1);
    KeepReady(crate, 1);
    Step();
    EXPECT_EQ(ReadyCount(crate), 1);
    SceneManager::LoadScene("Empty");
    // One frame was enough to build an instance before the switch. A count of 0 after three frames
    // shows that the request itself ended with the scene.
    Step(3);
    EXPECT_EQ(ReadyCount(crate), 0);
    EXPECT_EQ(SceneObject::Find("Crate"), nullptr);
}

// Instances kept ready for the next scene: built in this one, carried over the switch as that
// scene's own objects, taken by its first Spawns without a build, not built again once taken,
// and dropped at the switch after it when nothing took them.
TEST_F(Data, TemplatesKeptReadyForTheNextSceneAreCarriedOverItsLoad) {
    Asset("Props/Crate.json", R"({"object": {"name": "Crate", "components": [{"type": "Ticker"}],
        "children": [{"name": "Lid"}]}})");
    Asset("Props/Barrel.json", R"({"object": {"name": "Barrel"}})");
    Asset("Scenes/Next.json", R"({"objects": [{"name": "Sign"}]})");
    Asset("Scenes/Last.json", R"({"objects": []})");
    Template crate = Resources::LoadTemplate("Props/Crate");
    Template barrel = Resources::LoadTemplate("Props/Barrel");
    ticksSeen = 0;
    KeepReadyForNextScene(crate, 2);
    KeepReady(barrel, 1);  // this scene's own: it goes with it
    // Three instances are wanted and at most one is built in a frame, so four frames are enough
    // for both templates.
    Step(4);
    ASSERT_EQ(ReadyCount(crate), 2);
    ASSERT_EQ(ReadyCount(barrel), 1);
    SceneManager::LoadScene("Next");
    Step();
    ASSERT_NE(SceneObject::Find("Sign"), nullptr);
    EXPECT_EQ(ReadyCount(crate), 2);
    EXPECT_EQ(ReadyCount(barrel), 0);
    EXPECT_EQ(ticksSeen, 0);  // still waiting, idle

    // Waiting instances are already in this count, so a Spawn that takes one leaves it unchanged,
    // while a build would add a crate and its lid.
    const size_t objects = E().AllObjects().size();
    SceneObject* a = Spawn(crate, Vector3{0, 0, 4}, Quaternion::Identity());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(E().AllObjects().size(), objects);  // placed, not built
    EXPECT_TRUE(a->activeInHierarchy());
    // The crate was built in the previous scene. Root and child must both carry the new scene's
    // handle.
    EXPECT_EQ(a->sceneHandle(), SceneManager::GetActiveScene().handle);
    EXPECT_EQ(a->transform().GetChild(0)->sceneObject().sceneHandle(), SceneManager::GetActiveScene().handle);
    // Four frames would have been time enough to build a replacement. The count stays at the one
    // left over, so this request is not topped up as KeepReady's is.
    Step(4);
    EXPECT_EQ(a->GetComponent<Ticker>()->starts, 1);
    EXPECT_EQ(ReadyCount(crate), 1);  // not built again

    // The one left over goes with the scene it was carried into.
    SceneManager::LoadScene("Last");
    Step(3);
    EXPECT_EQ(ReadyCount(crate), 0);
    EXPECT_EQ(SceneObject::Find("Crate"), nullptr);
    EXPECT_EQ(E().RootObjects().size(), 0u);
}

// JSON resources read ahead on helper threads load as the same documents, with the same
// reports, as those read when first needed.
TEST_F(Data, JsonReadAheadLoadsAsWhenReadAtItsFirstUse) {
    Asset("Props/Crate.json", kCrate);
    Asset("Props/NotJson.json", "{ this is not json");
    // One good document, one malformed, one absent and one whose path leads out of the folder. The
    // call hands nothing back; what became of each shows in the LoadJson calls below.
    Resources::ReadJsonAhead({"Props/Crate", "Props/NotJson", "Props/Missing", "../Outside"});
    auto ahead = Resources::LoadJson("Props/Crate");
    ASSERT_NE(ahead, nullptr);
    EXPECT_EQ(*ahead, Json::parse(kCrate));
    // Compares pointers, not contents: the second load must return the very same document.
    EXPECT_EQ(Resources::LoadJson("Props/Crate"), ahead);  // cached like any other
    EXPECT_EQ(Resources::LoadJson("Props/NotJson"), nullptr);
    EXPECT_TRUE(Log::CapturedContains("resource is not valid JSON: "));
    EXPECT_EQ(Resources::LoadJson("Props/Missing"), nullptr);
    EXPECT_TRUE(Log::CapturedContains("resource not found: \"Props/Missing\""));
    EXPECT_EQ(Resources::LoadJson("../Outside"), nullptr);
    // Read ahead once it is cached: nothing more is read, the cached document stays.
    Resources::ReadJsonAhead({"Props/Crate"});
    EXPECT_EQ(Resources::LoadJson("Props/Crate"), ahead);
    SceneObject* built = Spawn(Resources::LoadTemplate("Props/Crate"));
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->name, "Crate");
}

TEST(JsonRecordTest, OverlayEnumsOrderAndBadShapes) {
    Profile p;
    // Set before reading because reading overlays the record: a field that the text leaves out
    // keeps its value, and the unknown key in the text is no error.
    p.Name = "kept";
    std::string error;
    ASSERT_TRUE(FromJsonText(R"({"Level": 4, "Unknown": true, "Rewards": [{"Coins": 5, "Kind": "Spicy"}],
                                 "Slots": [1, 2, 3], "Spawn": [1, 2, 3]})",
                             p, &error))
        << error;
    EXPECT_EQ(p.Name, "kept");
    EXPECT_EQ(p.Level, 4);
    ASSERT_EQ(p.Rewards.size(), 1u);
    EXPECT_EQ(p.Rewards[0].Kind, Flavour::Spicy);
    EXPECT_EQ(p.Slots[2], 3);

    std::string text = ToJsonText(p);
    // Position 0 is the opening brace, so 1 means that "Name" is the first key.
    EXPECT_EQ(text.find("\"Name\""), 1u);  // declared order
    EXPECT_LT(text.find("\"Level\""), text.find("\"Volume\""));
    EXPECT_NE(text.find("\"Kind\":\"Spicy\""), std::string::npos);
    Profile back;
    ASSERT_TRUE(FromJsonText(text, back));
    EXPECT_EQ(back.Rewards[0].Coins, 5);

    struct Bad {
        // Held with its length because a C string would end at the NUL in the last two rows.
        // {"Level": 2} has 12 characters, so a length of 13 takes in the NUL after it.
        std::string text;
        const char* error;
    } bad[] = {{"not json", "not valid JSON"},
               {"[1, 2]", "not a JSON object"},
               {R"({"Level": "high"})", "wrong kind"},
               {R"({"Level": 2.5})", "wrong kind"},
               // Beyond the field's range: refused, not wrapped (4294967299 would become 3).
               {R"({"Level": 4294967299})", "wrong kind"},
               {R"({"Level": -2147483649})", "wrong kind"},
               {R"({"Level": 18446744073709551615})", "wrong kind"},
               {R"({"Volume": 1e300})", "wrong kind"},
               {R"({"Volume": -1e39})", "wrong kind"},
               // A NUL byte does not end the text: what follows it is part of it.
               {std::string("{\"Level\": 2}\0garbage", 21), "not valid JSON"},
               {std::string("{\"Level\": 2}\0", 13), "not valid JSON"}};
    for (const auto& b : bad) {
        // A fresh record for every row, so the checks below can expect the defaults 1 and 0.5
        // after the refused read.
        Profile q;
        EXPECT_FALSE(FromJsonText(b.text, q, &error)) << b.text;
        EXPECT_NE(error.find(b.error), std::string::npos) << b.text << ": " << error;
        EXPECT_EQ(q.Level, 1);
        EXPECT_EQ(q.Volume, 0.5f);
    }
    // The ends of the range still read.
    Profile edges;
    // The lowest int is one above the refused -2147483649, and 3.4e38 lies just under the largest
    // float.
    ASSERT_TRUE(FromJsonText(R"({"Level": -2147483648, "Volume": 3.4e38})", edges, &error)) << error;
    EXPECT_EQ(edges.Level, INT32_MIN);
}

}  // namespace
