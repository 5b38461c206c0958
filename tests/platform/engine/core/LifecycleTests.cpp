/*
 * Checks the order in which components are created, enabled, started, updated, disabled and
 * destroyed, and how transforms and lookups follow changes in the object tree. Recorder components
 * add a line to one shared journal at each call-in; a test steps frames and compares the journal
 * with the expected list. Since the journal is shared, it has to be cleared after setting up and
 * before the part under test. The transform tests compose world poses by hand from local values
 * and compare them with the engine's answers.
 */
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/WorldPose.h"
#include "tests/support/EngineFixture.h"

using namespace engine;
using ::testing::ElementsAre;

namespace {
std::vector<std::string> journal;

// Writes "label.CallIn" for each call-in it receives, so one list shows the order both across
// components and within a single one.
class Recorder : public Component {
public:
    // OnCreated and OnEnable run inside AddComponent when the object is active, before the caller
    // can set a label. Those entries therefore read "r".
    std::string label = "r";
    std::function<void(Recorder&)> onUpdate;
    void OnCreated() override { journal.push_back(label + ".OnCreated"); }
    void OnEnable() override { journal.push_back(label + ".OnEnable"); }
    void Start() override { journal.push_back(label + ".Start"); }
    void Update() override {
        journal.push_back(label + ".Update");
        // Runs after the Update entry is written, so whatever the hook sets off appears behind
        // "label.Update" in the journal.
        if (onUpdate) onUpdate(*this);
    }
    void AfterAnimation() override { journal.push_back(label + ".AfterAnimation"); }
    void OnDisable() override { journal.push_back(label + ".OnDisable"); }
    void OnDestroy() override { journal.push_back(label + ".OnDestroy"); }
};

// Types that take their per-frame call-ins in every way a type can declare them.
class PrivateUpdate : public Component {
    // Being private, it cannot be called by name from outside the class. The engine has to reach
    // it through the base class's virtual function.
    void Update() override { journal.push_back("private.Update"); }
};
class BaseWithUpdate : public Component {
public:
    void Update() override { journal.push_back(label + ".Update"); }
    std::string label = "derived";
};
// Declares no Update of its own. A check that looks only at what the class itself declares would
// miss the inherited one.
class DerivedFromBase : public BaseWithUpdate {};
class OverloadedUpdate : public Component {
public:
    void Update() override { journal.push_back("overloaded.Update"); }
    // A second function of the same name makes a bare &OverloadedUpdate::Update ambiguous, so
    // finding the right one needs the full signature.
    void Update(int) {}
};
// Has no Update, so it must appear in the start and after-animation passes while leaving no entry
// in between.
class LateOnly : public Component {
public:
    void Start() override { journal.push_back("late.Start"); }
    void AfterAnimation() override { journal.push_back("late.AfterAnimation"); }
};

class Lifecycle : public testsupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The journal outlives a single test, so entries left by the one before have to go.
        journal.clear();
    }
    // Clears the journal after creating the component, which drops its creation entries but also
    // everything recorded earlier. Call it before the part whose entries matter. Under an inactive
    // parent the creation calls come later, when the label is already set.
    Recorder* Make(const std::string& label, SceneObject* parent = nullptr) {
        auto* o = SceneObject::Create(label, parent);
        auto* r = o->AddComponent<Recorder>();
        r->label = label;
        journal.clear();
        return r;
    }
};

TEST_F(Lifecycle, CallInsRunInOrderFromCreationToDestruction) {
    auto* o = SceneObject::Create("a");
    auto* r = o->AddComponent<Recorder>();
    r->label = "a";  // set after OnCreated; the first entries read "r"
    Step();
    Step();
    // Asked for between two frames, so the next frame still runs in full and the destruction comes
    // at its end. That is why three updates are expected from two steps before it and one after.
    Destroy(o);
    Step();
    EXPECT_THAT(journal, ElementsAre("r.OnCreated", "r.OnEnable", "a.Start", "a.Update", "a.AfterAnimation", "a.Update",
                                     "a.AfterAnimation", "a.Update", "a.AfterAnimation", "a.OnDisable", "a.OnDestroy"));
}

TEST_F(Lifecycle, EveryWayOfDeclaringACallInIsCalledInTheOrderAdded) {
    RegisterComponent<LateOnly>("LateOnly");
    auto* o = SceneObject::Create("o");
    o->AddComponent<PrivateUpdate>();
    Recorder* r = o->AddComponent<Recorder>();
    r->label = "rec";
    o->AddComponent<DerivedFromBase>();
    o->AddComponent<OverloadedUpdate>();
    // Goes through the type found by its registered name, without the compiler knowing the class
    // at this call.
    o->AddComponent(*FindComponentType("LateOnly"));  // as a scene adds it
    journal.clear();
    Step();
    // Each pass runs over all components before the next begins: every Start, then every Update,
    // then every AfterAnimation, with the order of adding kept inside each pass.
    EXPECT_THAT(journal, ElementsAre("rec.Start", "late.Start", "private.Update", "rec.Update", "derived.Update",
                                     "overloaded.Update", "rec.AfterAnimation", "late.AfterAnimation"));
}

TEST_F(Lifecycle, StartWaitsForEnablingAndForTheNextFrameWhenAddedDuringOne) {
    Recorder* later = Make("later");
    // Switched off before its first frame, so its Start is still owed when it is enabled later.
    later->SetEnabled(false);
    Recorder* adder = Make("adder");
    Step();
    journal.clear();
    adder->onUpdate = [&](Recorder& self) {
        self.onUpdate = nullptr;
        later->SetEnabled(true);                                              // enabled after the start pass
        SceneObject::Create("new")->AddComponent<Recorder>()->label = "new";  // added mid-frame
    };
    Step();
    // Both are enabled after this frame's start pass, so neither gets Start, Update or
    // AfterAnimation in it. The new component's entries read "r" because its label is set only
    // after AddComponent returns.
    EXPECT_THAT(journal, ElementsAre("adder.Update", "later.OnEnable", "r.OnCreated", "r.OnEnable", "adder.AfterAnimation"));
    journal.clear();
    Step();
    // Being enabled late does not move a component to the back: "later" was added first and still
    // runs first.
    EXPECT_THAT(journal, ElementsAre("later.Start", "new.Start", "later.Update", "adder.Update", "new.Update",
                                     "later.AfterAnimation", "adder.AfterAnimation", "new.AfterAnimation"));
}

TEST_F(Lifecycle, HideThenShowInOneUpdateRunsDisableThenEnable) {
    Recorder* target = Make("t");
    Recorder* driver = Make("d");
    Step();
    journal.clear();
    driver->onUpdate = [&](Recorder&) {
        // SetActive calls OnDisable and OnEnable on the spot, so both entries follow d.Update. The
        // target has already been started, so no second Start appears, and it still takes part in
        // the after-animation pass.
        target->sceneObject().SetActive(false);
        target->sceneObject().SetActive(true);
    };
    Step();
    EXPECT_THAT(journal,
                ElementsAre("t.Update", "d.Update", "t.OnDisable", "t.OnEnable", "t.AfterAnimation", "d.AfterAnimation"));
}

TEST_F(Lifecycle, InactiveParentKeepsChildAsleepUntilShown) {
    auto* parent = SceneObject::Create("p");
    parent->SetActive(false);
    Recorder* child = Make("c", parent);
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(child->isActiveAndEnabled());
    Step();
    EXPECT_TRUE(journal.empty());
    // OnCreated was held back while the parent was inactive and comes now, before OnEnable. By
    // this time the label has been set, so the entries read "c".
    parent->SetActive(true);
    Step();
    EXPECT_THAT(journal, ElementsAre("c.OnCreated", "c.OnEnable", "c.Start", "c.Update", "c.AfterAnimation"));
}

TEST_F(Lifecycle, DisabledComponentIsCreatedButNeverUpdated) {
    Recorder* r = Make("r");
    // The component was enabled when it was added, so switching it off gives one OnDisable
    // although it was never started.
    r->SetEnabled(false);
    Step(2);
    EXPECT_THAT(journal, ElementsAre("r.OnDisable"));
    // The held-back Start comes in the first frame after enabling, ahead of the first Update.
    r->SetEnabled(true);
    Step();
    EXPECT_THAT(journal, ElementsAre("r.OnDisable", "r.OnEnable", "r.Start", "r.Update", "r.AfterAnimation"));
}

TEST_F(Lifecycle, DestroyWhileTheLoopIteratesTakesEffectAtFrameEnd) {
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    Ref<Recorder> bRef = b;
    Step();
    journal.clear();
    // Only queues the destruction, so b still gets its Update and AfterAnimation in this frame.
    a->onUpdate = [&](Recorder&) { Destroy(&b->sceneObject()); };
    Step();
    EXPECT_THAT(journal,
                ElementsAre("a.Update", "b.Update", "a.AfterAnimation", "b.AfterAnimation", "b.OnDisable", "b.OnDestroy"));
    EXPECT_FALSE(bRef);
    journal.clear();
    // The hook uses b, which no longer exists. Leaving it in place would touch a destroyed
    // component in the next frame.
    a->onUpdate = nullptr;
    Step();
    EXPECT_THAT(journal, ElementsAre("a.Update", "a.AfterAnimation"));
}

TEST_F(Lifecycle, DestroyImmediateInsideUpdateSkipsTheRestOfItsFrame) {
    Recorder* a = Make("a");
    Recorder* b = Make("b");
    Step();
    journal.clear();
    a->onUpdate = [&](Recorder& self) {
        self.onUpdate = nullptr;
        DestroyAtOnce(&b->sceneObject());
    };
    Step();
    // b is later in the same pass that is running, so its Update must be skipped once it is gone.
    // Its last two entries stand directly after a.Update instead of at the frame's end.
    EXPECT_THAT(journal, ElementsAre("a.Update", "b.OnDisable", "b.OnDestroy", "a.AfterAnimation"));
}

TEST_F(Lifecycle, ChildrenGoWithTheirParentAndHandlesTestFalse) {
    auto* root = SceneObject::Create("root");
    auto* child = SceneObject::Create("child", root);
    auto* grandchild = SceneObject::Create("grandchild", child);
    Ref<SceneObject> r = root, c = child, g = grandchild;
    Ref<Transform> t = &grandchild->transform();
    Destroy(root, 0.5f);
    // The half second runs out between the 29th and the 31st frame: at 60 frames a second it would
    // be frame 30. One frame to either side leaves room for rounding.
    Step(29);
    EXPECT_TRUE(r && c && g);
    Step(2);
    // Destroying the root takes the whole branch, and a handle to a component, here the Transform,
    // turns false along with those to the objects.
    EXPECT_FALSE(r || c || g || t);
}

// Destructions queued for one frame's end that overlap: the same object twice, an object and
// its parent, a component and its object, or a target another destruction took first.
TEST_F(Lifecycle, OverlappingDestructionsAtTheFrameEndEachHappenOnce) {
    struct Case {
        const char* name;
        std::function<void(SceneObject& parent, SceneObject& child, Recorder& parentRec, Recorder& childRec)> queue;
    };
    // Starts another destruction from inside its own, either at once or by queueing it. The handle
    // is tested first because the other object may already be gone by then.
    struct DestroysOnDestroy : Component {
        Ref<SceneObject> other;
        bool atOnce = false;
        void OnDestroy() override {
            if (!other) return;
            if (atOnce) DestroyAtOnce(other.Get());
            else Destroy(other.Get());
        }
    };
    const Case cases[] = {
        {"the same object twice", [](SceneObject& p, SceneObject&, Recorder&, Recorder&) { Destroy(&p), Destroy(&p); }},
        {"the child, then its parent", [](SceneObject& p, SceneObject& c, Recorder&, Recorder&) { Destroy(&c), Destroy(&p); }},
        {"the parent, then its child", [](SceneObject& p, SceneObject& c, Recorder&, Recorder&) { Destroy(&p), Destroy(&c); }},
        {"a component, then its object",
         [](SceneObject& p, SceneObject&, Recorder& pr, Recorder&) { Destroy(&pr), Destroy(&p); }},
        {"an object, then its component",
         [](SceneObject& p, SceneObject&, Recorder& pr, Recorder&) { Destroy(&p), Destroy(&pr); }},
        {"the same component twice",
         [](SceneObject& p, SceneObject&, Recorder&, Recorder& cr) { Destroy(&cr), Destroy(&cr), Destroy(&p); }},
        {"queued, then destroyed at once",
         [](SceneObject& p, SceneObject& c, Recorder&, Recorder&) { Destroy(&c), Destroy(&p), DestroyAtOnce(&p); }},
        {"one whose destruction takes the next at once",
         [](SceneObject& p, SceneObject& c, Recorder&, Recorder&) {
             // The child is destroyed first, and its OnDestroy then takes its own parent while
             // that parent is still waiting in the queue. The parent's entry must find nothing
             // left to do.
             auto* d = c.AddComponent<DestroysOnDestroy>();
             d->other = &p;
             d->atOnce = true;
             Destroy(&c), Destroy(&p);
         }},
        {"one whose destruction queues its parent again",
         [](SceneObject& p, SceneObject& c, Recorder&, Recorder&) {
             c.AddComponent<DestroysOnDestroy>()->other = &p;
             Destroy(&c), Destroy(&p);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder* parent = Make("p");
        Recorder* child = Make("c", &parent->sceneObject());
        Ref<SceneObject> parentRef = &parent->sceneObject(), childRef = &child->sceneObject();
        // Lets both components start, so the destruction meets objects that are fully running.
        Step();
        journal.clear();
        c.queue(parent->sceneObject(), child->sceneObject(), *parent, *child);
        Step();
        // A second frame gives time to destructions that were queued while the first frame's queue
        // was being worked through.
        Step();
        EXPECT_FALSE(parentRef || childRef);
        // Exactly one: zero would mean a destruction got lost, two that an object was taken down
        // twice.
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "p.OnDestroy"), 1);
        EXPECT_EQ(std::count(journal.begin(), journal.end(), "c.OnDestroy"), 1);
    }
    // A queued destruction whose target went at once before the frame's end does nothing.
    Recorder* gone = Make("gone");
    Recorder* stays = Make("stays");
    Destroy(&gone->sceneObject(), 0.1f);
    DestroyAtOnce(&gone->sceneObject());
    // Ten frames take the engine past the 0.1 second delay, so the queued entry comes due with its
    // target already gone. The other object must be untouched and still updating.
    Step(10);
    EXPECT_EQ(stays->sceneObject().name, "stays");
    EXPECT_THAT(journal, ::testing::Contains("stays.Update"));
}

TEST_F(Lifecycle, ReparentingKeepsWorldPoseOnRequest) {
    auto* a = SceneObject::Create("a");
    a->transform().SetPosition({10, 0, 0});
    a->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    auto* b = SceneObject::Create("b");
    b->transform().SetPosition({10, 0, 5});
    // Keeping the world pose means new local values. b stays at (10, 0, 5), which is 5 along world
    // Z from a, and a's quarter turn makes that -5 on its local X.
    b->transform().SetParent(&a->transform(), true);
    EXPECT_NEAR(b->transform().position().z, 5, 1e-4);
    EXPECT_NEAR(b->transform().localPosition().x, -5, 1e-4);  // a's +X points along world -Z
    // Without keeping the pose the local values stay as they are, so the local (-5, 0, 0) is now
    // read as a world position.
    b->transform().SetParent(nullptr, false);
    EXPECT_NEAR(b->transform().position().x, -5, 1e-4);
    EXPECT_EQ(a->transform().childCount(), 0);
}

// World poses of nested objects, shallow and deeper than the pose walk's own chain, against
// composing each level by hand from the root down.
TEST_F(Lifecycle, NestedWorldPoseComposesEveryLevel) {
    // Depth 1 has no parent at all, 3 is an ordinary nesting, and 70 is the deep case.
    for (int depth : {1, 3, 70}) {
        SCOPED_TRACE(depth);
        SceneObject* parent = nullptr;
        Vector3 p{}, s{1, 1, 1};
        Quaternion r = Quaternion::Identity();
        Transform* leaf = nullptr;
        for (int i = 0; i < depth; ++i) {
            SceneObject* o = SceneObject::Create("level" + std::to_string(i), parent);
            Transform& t = o->transform();
            // The values change from level to level, so a level that is skipped or taken in the
            // wrong order shows in the result. Level 1, for example, gets (2, 0.5, -0.25).
            t.SetLocalPosition({1.0f + i % 3, 0.5f * (i % 2), -0.25f * i});
            t.SetLocalRotation(Quaternion::Euler(5.0f * i, 10.0f + i, -3.0f * (i % 4)));
            // Scales stay near 1 because they multiply down the chain: 0.99 to the power of 70 is
            // still about 0.5.
            t.SetLocalScale({1.0f + 0.01f * (i % 5), 1, 0.99f});
            if (parent) {
                // The position has to come first, because it needs the parent's rotation and scale
                // before the next two lines fold in this level's own.
                p = p + r * Vector3::Scale(s, t.localPosition());
                r = (r * t.localRotation()).Normalized();
                s = Vector3::Scale(s, t.localScale());
            } else {
                p = t.localPosition();
                r = t.localRotation();
                s = t.localScale();
            }
            parent = o;
            leaf = &t;
        }
        const Vector3 got = leaf->position();
        EXPECT_NEAR(got.x, p.x, 1e-3);
        EXPECT_NEAR(got.y, p.y, 1e-3);
        EXPECT_NEAR(got.z, p.z, 1e-3);
        EXPECT_NEAR(Quaternion::Angle(leaf->rotation(), r), 0, 0.05);
        EXPECT_NEAR(leaf->lossyScale().x, s.x, 1e-4);
        const Vector3 local{0.3f, -2, 4};
        const Vector3 back = leaf->InverseTransformPoint(leaf->TransformPoint(local));
        EXPECT_NEAR(back.x, local.x, 1e-2);
        EXPECT_NEAR(back.y, local.y, 1e-2);
        EXPECT_NEAR(back.z, local.z, 1e-2);
        // A world position set on the leaf has to be turned back through every parent into a local
        // one, so reading it again tests both directions.
        leaf->SetPosition({7, 8, 9});
        EXPECT_NEAR(leaf->position().y, 8, 1e-2);
    }
}

// Every kind of change above a transform whose world pose was already read, against
// composing its locals by hand from the root down.
TEST_F(Lifecycle, KeptWorldPoseFollowsEveryChangeAbove) {
    // Reads local values only, so it neither uses nor refreshes a world pose the engine has kept
    // and gives an independent answer to compare with.
    auto composed = [](const Transform& t) {
        std::vector<const Transform*> chain;
        for (const Transform* at = &t; at; at = at->parent()) chain.push_back(at);
        Vector3 p = chain.back()->localPosition(), s = chain.back()->localScale();
        Quaternion r = chain.back()->localRotation();
        // The root is the last entry and has already been taken as the start, so the loop begins
        // one before it. A chain of 3 visits index 1 and then 0.
        for (size_t i = chain.size() - 1; i-- > 0;) {
            p = p + r * Vector3::Scale(s, chain[i]->localPosition());
            r = (r * chain[i]->localRotation()).Normalized();
            s = Vector3::Scale(s, chain[i]->localScale());
        }
        return WorldPose{p, r, s};
    };
    struct Case {
        const char* name;
        std::function<void(Transform& root, Transform& middle, Transform& other)> change;
    };
    const Case cases[] = {
        {"root's local position",
         [](Transform& root, Transform&, Transform&) {
             root.SetLocalPosition({4, 5, 6});
         }},
        {"middle's local rotation",
         [](Transform&, Transform& m, Transform&) { m.SetLocalRotation(Quaternion::Euler(0, 30, 10)); }},
        {"middle's local scale",
         [](Transform&, Transform& m, Transform&) {
             m.SetLocalScale({2, 1, 0.5f});
         }},
        {"middle's world position",
         [](Transform&, Transform& m, Transform&) {
             m.SetPosition({-3, 2, 1});
         }},
        {"middle's world rotation", [](Transform&, Transform& m, Transform&) { m.SetRotation(Quaternion::Euler(45, 0, 0)); }},
        {"root turned and moved",
         [](Transform& root, Transform&, Transform&) {
             root.Rotate({0, 90, 0});
             root.Translate({1, 0, 0});
         }},
        {"root looks elsewhere",
         [](Transform& root, Transform&, Transform&) {
             root.LookAt({0, 0, -10});
         }},
        {"middle moved under another, pose kept", [](Transform&, Transform& m, Transform& o) { m.SetParent(&o, true); }},
        {"middle moved under another, locals kept", [](Transform&, Transform& m, Transform& o) { m.SetParent(&o, false); }},
        {"middle made a root", [](Transform&, Transform& m, Transform&) { m.SetParent(nullptr, false); }},
        {"only the middle read, then the root turned",
         [](Transform& root, Transform& m, Transform&) {
             // Reading the middle refreshes its pose but not the leaf's. When the root turns
             // again, the leaf must still notice, even though its own pose was already out of date
             // before that turn.
             root.SetLocalRotation(Quaternion::Euler(0, 10, 0));
             (void)m.position();
             root.SetLocalRotation(Quaternion::Euler(0, -70, 5));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* root = SceneObject::Create("root");
        SceneObject* middle = SceneObject::Create("middle", root);
        SceneObject* leaf = SceneObject::Create("leaf", middle);
        SceneObject* other = SceneObject::Create("other");
        root->transform().SetLocalPosition({1, 2, 3});
        root->transform().SetLocalRotation(Quaternion::Euler(0, 45, 0));
        middle->transform().SetLocalPosition({0, 1, 2});
        middle->transform().SetLocalScale({1.5f, 1.5f, 1.5f});
        leaf->transform().SetLocalPosition({2, 0, 0});
        leaf->transform().SetLocalRotation(Quaternion::Euler(10, 0, 0));
        other->transform().SetLocalPosition({-8, 0, 4});
        other->transform().SetLocalRotation(Quaternion::Euler(0, -90, 0));
        (void)leaf->transform().position();  // the poses are kept from here on
        c.change(root->transform(), middle->transform(), other->transform());
        const WorldPose want = composed(leaf->transform());
        const Vector3 got = leaf->transform().position();
        EXPECT_NEAR(got.x, want.position.x, 1e-4);
        EXPECT_NEAR(got.y, want.position.y, 1e-4);
        EXPECT_NEAR(got.z, want.position.z, 1e-4);
        EXPECT_NEAR(Quaternion::Angle(leaf->transform().rotation(), want.rotation), 0, 0.05);
        EXPECT_NEAR(leaf->transform().lossyScale().z, want.scale.z, 1e-5);
        // Destroying the root also takes the middle if it still hangs there, and some cases have
        // moved it. The handles are made before the loop, so one already taken tests false and is
        // skipped.
        for (Ref<SceneObject> o : {Ref<SceneObject>(root), Ref<SceneObject>(middle), Ref<SceneObject>(other)})
            if (o) DestroyAtOnce(o.Get());
    }
    // A chain longer than the pose walk's own, changed near its top after the leaf was read.
    SceneObject* top = SceneObject::Create("top");
    SceneObject* at = top;
    // Each level moves a little along X and turns one degree about Y. Neither changes the height,
    // so the leaf's height depends on the next change alone.
    for (int i = 0; i < 150; ++i) {
        at = SceneObject::Create("level", at);
        at->transform().SetLocalPosition({0.1f, 0, 0});
        at->transform().SetLocalRotation(Quaternion::Euler(0, 1, 0));
    }
    (void)at->transform().position();
    top->transform().GetChild(0)->SetLocalPosition({0, 50, 0});
    EXPECT_NEAR(at->transform().position().y, composed(at->transform()).position.y, 1e-3);
    // The expected height is known without composing anything: turns about Y keep the 50 given to
    // the top's child all the way down.
    EXPECT_NEAR(at->transform().position().y, 50, 1e-3);
}

TEST_F(Lifecycle, FindsByNamePathTagAndType) {
    auto* root = SceneObject::Create("Canvas");
    auto* panel = SceneObject::Create("Panel", root);
    panel->tag = "Player";
    Recorder* r = Make("Label", panel);
    EXPECT_EQ(SceneObject::Find("Canvas/Panel/Label"), &r->sceneObject());
    // A bare name finds an object at any depth; no path from the root is needed.
    EXPECT_EQ(SceneObject::Find("Label"), &r->sceneObject());
    EXPECT_EQ(SceneObject::FindWithTag("Player"), panel);
    EXPECT_EQ(FindFirst<Recorder>(), r);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(), r);
    // The search upward begins with the object itself, so its own Transform is the answer, not the
    // panel's.
    EXPECT_EQ(r->GetComponentInParent<Transform>(), &r->transform());
    // Switching off the panel hides the label below it as well, from lookups by name and by type.
    // The last check passes true to include inactive objects and finds it again.
    panel->SetActive(false);
    EXPECT_EQ(SceneObject::Find("Label"), nullptr);
    EXPECT_EQ(FindFirst<Recorder>(), nullptr);
    EXPECT_EQ(root->GetComponentInChildren<Recorder>(true), r);
}

TEST_F(Lifecycle, ACallInThatDestroysItsOwnObjectAtOnceIsSafe) {
    // The flag picks the call-in that ends the object: OnCreated by default, otherwise OnEnable.
    struct SelfDestroying : Component {
        bool inOnCreated = true;
        void OnCreated() override {
            if (inOnCreated) DestroyAtOnce(&sceneObject());
        }
        void OnEnable() override { DestroyAtOnce(&sceneObject()); }
    };
    Ref<SceneObject> first = SceneObject::Create("first");
    // The object is already gone when AddComponent returns, so its result is not used and only the
    // handle is tested.
    first->AddComponent<SelfDestroying>();
    EXPECT_FALSE(first);

    SceneObject* parent = SceneObject::Create("parent");
    parent->SetActive(false);
    SceneObject* child = SceneObject::Create("child", parent);
    // The parent is inactive, so no call-in has run yet and there is still time to clear the flag.
    child->AddComponent<SelfDestroying>()->inOnCreated = false;
    // Stands behind the self-destroying component, so waking the object has another component to
    // visit when the first one removes them both.
    child->AddComponent<Recorder>();
    Ref<SceneObject> childRef = child;
    parent->SetActive(true);
    EXPECT_FALSE(childRef);
    // Runs a frame afterwards, so anything left behind by the two destroyed objects would be met
    // here.
    Step();
}

TEST_F(Lifecycle, AppPauseReachesCreatedComponents) {
    struct Pausable : Component {
        std::vector<bool> seen;
        void OnAppPaused(bool p) override { seen.push_back(p); }
    };
    // No frame is stepped in this test: a component that has been created but not started hears of
    // pausing too.
    auto* p = SceneObject::Create("p")->AddComponent<Pausable>();
    E().SetAppPaused(true);
    E().SetAppPaused(false);
    EXPECT_THAT(p->seen, ElementsAre(true, false));
}

}  // namespace
