// Delivery targets and the parcels' own clean-up, through real trigger overlaps.
#include "game/delivery/MarkerMotion.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "tests/game/delivery/DeliveryFixture.h"

namespace deliverytest {
namespace {

// Puts parcels into delivery triggers, steps the engine, then reads the outcome from the target,
// the scene objects and the game-play controller's totals. SetUp leaves one started target at the
// origin, so a parcel placed near it is picked up on the next Step. Tests that need an undisturbed
// parcel or a further target work well away from that spot. A delivery marks the parcel as used
// but leaves it in the scene; its removal, by lifetime or by the end of the play, is tested
// separately.
class TargetTest : public DeliveryTest {
protected:
    // The receiver is taken from the target's own field, so it can be null when the target has
    // none and needs an assertion before use.
    void SetUp() override {
        DeliveryTest::SetUp();
        house = BuildTarget("House", {0, 0, 0});
        target = house->GetComponent<DetectPackage>();
        receiver = target->RecevAnimator.Get();
        Step();  // the target has started
    }
    int Served() const { return gp->TotalAccDeliveries; }
    engine::SceneObject& Child(engine::SceneObject* o, int i) { return *o->ChildAt(i); }

    engine::SceneObject* house = nullptr;
    DetectPackage* target = nullptr;
    engine::Animator* receiver = nullptr;
};

TEST_F(TargetTest, EnablingTheTargetShowsItsReceiver) {
    ASSERT_NE(receiver, nullptr);
    EXPECT_TRUE(receiver->sceneObject().activeSelf());
}

TEST_F(TargetTest, FirstParcelInTheTriggerIsDelivered) {
    // Two targets are declared live and one is served, so PackagesEnd has to stay false; the next
    // test declares one and sees it turn true.
    gp->SetTotalActlPcksDlvrs(2, 0, true, false);
    engine::SceneObject* parcel = LooseParcel({0, 0.5f, 0});
    Step();
    EXPECT_TRUE(target->PackageDetected);
    EXPECT_TRUE(house->GetComponent<engine::AudioSource>()->isPlaying());
    ASSERT_EQ(target->Particles.size(), 2u);
    for (const auto& p : target->Particles) EXPECT_TRUE(p->isPlaying());
    // The parcel loses its tag and the house its collider, so neither can take part in a second
    // delivery.
    EXPECT_EQ(parcel->tag, "Untagged");
    EXPECT_FALSE(parcel->GetComponent<DstryDlvryObj>()->ApplyTorque);
    EXPECT_FALSE(house->GetComponent<engine::CapsuleCollider>()->enabled());
    // Child 0 is the waiting state and child 1 the delivered one; serving the house swaps them.
    EXPECT_FALSE(Child(house, 0).activeSelf());
    EXPECT_TRUE(Child(house, 1).activeSelf());
    EXPECT_EQ(Served(), 1);
    EXPECT_EQ(gp->CruntAccDlvry, 1);
    EXPECT_FALSE(GM().PackagesEnd) << "one of two live targets served";
    EXPECT_TRUE(receiver->GetBool("Happy"));
    EXPECT_FALSE(Child(&receiver->sceneObject(), 2).activeSelf());
    EXPECT_TRUE(Child(&receiver->sceneObject(), 3).activeSelf());
    EXPECT_TRUE(parcel->activeSelf()) << "the parcel falls on; its own clean-up removes it";
}

TEST_F(TargetTest, LastLiveTargetServedClosesTheStretch) {
    gp->SetTotalActlPcksDlvrs(1, 0, true, false);
    LooseParcel({0, 0.5f, 0});
    Step();
    EXPECT_TRUE(GM().PackagesEnd);
}

TEST_F(TargetTest, OnlyParcelsCount) {
    engine::SceneObject* other = engine::SceneObject::Create("Ball");
    other->tag = "Player";
    other->AddComponent<engine::SphereCollider>();
    Step();
    EXPECT_FALSE(target->PackageDetected);
    EXPECT_FALSE(receiver->GetBool("Happy")) << "a non-parcel does not even cheer the receiver";

    // A parcel and a non-parcel entering together: one delivery.
    other->transform().SetPosition({5, 0, 0});
    // This step lets the ball leave the trigger, so moving it back makes it enter afresh in the
    // same step as the parcel.
    Step();
    engine::SceneObject* second = engine::SceneObject::Create("Ball2");
    second->AddComponent<engine::SphereCollider>();
    other->transform().SetPosition({0, 0, 0});
    LooseParcel({0, -0.5f, 0});
    Step();
    EXPECT_TRUE(target->PackageDetected);
    EXPECT_EQ(Served(), 1);
}

TEST_F(TargetTest, TwoParcelsInOneStepServeTheTargetOnce) {
    engine::SceneObject* a = LooseParcel({0, 0.5f, 0});
    engine::SceneObject* b = LooseParcel({0, -0.5f, 0});
    Step();
    EXPECT_EQ(Served(), 1);
    // Each comparison gives 0 or 1, so the sum counts the retagged parcels. Which of the two gets
    // delivered is left open.
    const int untagged = (a->tag == "Untagged") + (b->tag == "Untagged");
    EXPECT_EQ(untagged, 1) << "only the delivered one is retagged";
    EXPECT_TRUE(receiver->GetBool("Happy"));
}

TEST_F(TargetTest, DeliveredParcelBouncingIntoASecondTargetIsNotCounted) {
    engine::SceneObject* second = BuildTarget("NextHouse", {10, 0, 0});
    // SetUp's step ran before this target existed, so it needs one of its own to start.
    Step();
    engine::SceneObject* parcel = LooseParcel({0, 0.5f, 0});
    Step();
    ASSERT_EQ(Served(), 1);
    // The used parcel is moved straight into the other trigger, where it must no longer pass for a
    // parcel.
    parcel->transform().SetPosition({10, 0.5f, 0});
    Step(2);
    auto* other = second->GetComponent<DetectPackage>();
    EXPECT_FALSE(other->PackageDetected);
    EXPECT_TRUE(second->ChildAt(0)->activeSelf());
    EXPECT_EQ(Served(), 1);
}

TEST_F(TargetTest, TargetWithoutReceiverStillDelivers) {
    // The false argument builds the target without a receiver. It stands 20 units from the house,
    // so the total of 1 must come from this trigger.
    engine::SceneObject* plain = BuildTarget("Shed", {20, 0, 0}, false);
    Step();
    LooseParcel({20, 0.5f, 0});
    Step();
    EXPECT_TRUE(plain->GetComponent<DetectPackage>()->PackageDetected);
    EXPECT_EQ(Served(), 1);
}

TEST_F(TargetTest, ThrownParcelSpinsFasterAndFaster) {
    // Fifty units out the parcel meets no target, so its torque is not switched off by a delivery.
    // Samples after 5 and 25 steps show the spin still growing rather than holding one speed.
    engine::SceneObject* parcel = LooseParcel({50, 0, 0});
    auto* body = parcel->GetComponent<engine::Rigidbody>();
    Step(5);
    const float early = body->angularVelocity.y;
    Step(20);
    EXPECT_GT(early, 0);
    EXPECT_GT(body->angularVelocity.y, early);
}

TEST_F(TargetTest, MissedParcelGoesAfterItsLifetime) {
    engine::SceneObject* parcel = LooseParcel({50, 0, 0});
    // The Ref turns false once the object is destroyed, so it can still be asked when the raw
    // pointer is stale.
    engine::Ref<engine::SceneObject> ref = parcel;
    const double thrownAt = engine::Time::time();
    parcel->GetComponent<DstryDlvryObj>()->DestroyObject(20);
    // Stops just short of the 20 second lifetime, where the parcel must still exist. The ten
    // frames that follow add about 0.17 s and carry the clock past 20.
    E().StepUntil([&] { return engine::Time::time() >= thrownAt + 19.9; }, 5000, kFrame);
    EXPECT_TRUE(ref);
    Step(10);
    EXPECT_FALSE(ref);
}

TEST_F(TargetTest, EveryParcelGoesAtOnceWhenThePlayEnds) {
    BuildRider({10, -2, 20});
    // Both flags together make the rider throw a parcel. With the one in his hand and the loose
    // one, three parcels in different states must all vanish when the play ends.
    launcher->StartGnrtPackg = true;
    launcher->LaunchPackage = true;
    Step();
    launcher->StartGnrtPackg = true;  // one more in the hand
    Step();
    LooseParcel({50, 0, 0});
    ASSERT_EQ(LiveParcels(), 3);
    GM().StartGame = false;  // the loss
    Step(3);
    EXPECT_EQ(LiveParcels(), 0);
}

// The shipped target, served inside a slow-motion zone: the player sees it at once, on the
// real clock - the tick pops to full size, the "+1" rises and goes, the bursts fly, the chime
// plays - while the waiting parcel above the house is gone.
TEST_F(TargetTest, TheShippedTargetShowsAServedHouseAtOnceInSlowMotion) {
    engine::SceneObject* shipped = engine::Spawn(engine::Resources::LoadTemplate("Levels/Pieces/DeliveryTarget"), {30, 0, 0},
                                                 engine::Quaternion::Identity());
    ASSERT_NE(shipped, nullptr);
    auto* served = shipped->GetComponent<DetectPackage>();
    engine::SceneObject& waiting = Child(shipped, 0);
    engine::SceneObject& delivered = Child(shipped, 1);
    // Gives null for a missing child, so a renamed part of the template fails an assertion instead
    // of being dereferenced.
    auto child = [](engine::SceneObject& o, const char* name) {
        engine::Transform* t = o.transform().Find(name);
        return t ? &t->sceneObject() : nullptr;
    };
    engine::SceneObject* wants = child(waiting, "Wants");
    ASSERT_NE(wants, nullptr);
    Step(30);
    EXPECT_TRUE(waiting.activeSelf());
    EXPECT_NE(wants->transform().localRotation().y, 0) << "the waiting parcel spins";

    engine::Time::SetTimeScale(0.05f);
    LooseParcel({30, 0.5f, 0});
    Step();
    ASSERT_TRUE(served->PackageDetected);
    EXPECT_FALSE(waiting.activeSelf());
    ASSERT_TRUE(delivered.activeSelf());
    EXPECT_TRUE(shipped->GetComponent<engine::AudioSource>()->isPlaying());
    ASSERT_GE(served->Particles.size(), 2u);
    engine::SceneObject* tick = child(delivered, "Tick");
    engine::SceneObject* plusOne = child(delivered, "PlusOne");
    ASSERT_TRUE(tick && plusOne);
    EXPECT_LT(tick->transform().localScale().x, 0.5f) << "the pop starts small";
    const float plusStart = plusOne->transform().localPosition().y;

    Step(6);  // a tenth of a real second: two hundredths of the zone's clock
    // Covering more than 0.25 units in about a tenth of a second takes roughly 2.5 units per
    // second, which a burst slowed twentyfold would hardly reach.
    for (const auto& p : served->Particles) {
        ASSERT_GT(p->particleCount(), 0);
        float farthest = 0;
        for (const engine::Particle& one : p->particles())
            farthest = std::max(farthest, engine::Vector3::Distance(one.position, p->transform().position()));
        EXPECT_GT(farthest, 0.25f) << p->sceneObject().name << " flies at full speed";
    }
    // The overshoot is brief, so the largest size is sampled frame by frame. With the seven frames
    // already stepped, these 24 make 31, about half a second, when the scale must be back at 1.
    float biggest = 0;
    for (int i = 0; i < 24; ++i) {
        Step();
        biggest = std::max(biggest, tick->transform().localScale().x);
    }
    EXPECT_GT(biggest, 1.2f) << "it overshoots";
    EXPECT_NEAR(tick->transform().localScale().x, 1, 1e-3) << "and settles within half a real second";
    EXPECT_GT(plusOne->transform().localPosition().y, plusStart + 0.5f) << "the +1 rises";
    Step(90);
    EXPECT_FALSE(plusOne->activeSelf()) << "and is gone after its rise";
    EXPECT_TRUE(tick->activeSelf());
    engine::Time::SetTimeScale(1);
}

}  // namespace
}  // namespace deliverytest
