/*
 * Runs particle systems, line renderers and cameras in a test engine and checks their state after
 * a known number of frames. The particle tests take a stopped system from one helper, set its
 * fields, call Play and then Step, reading sixty frames as about one second. Time scale and
 * gravity are set through static calls, so a change made midway affects the steps after it. The
 * last test writes a JSON template into the fixture's asset folder, spawns it and checks that the
 * fields reach the components.
 */
#include <gtest/gtest.h>

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Physics.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Light.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/ParticleSystem.h"
#include "tests/support/EngineFixture.h"

using namespace engine;

namespace {

class EffectsTest : public testsupport::EngineTest {
protected:
    // Hands the system back stopped, so a test can set more fields before its own Play and knows
    // when emission begins.
    ParticleSystem* Sparks(float rate, float lifetime, bool looping = true) {
        auto* o = SceneObject::Create("Sparks");
        auto* p = o->AddComponent<ParticleSystem>();
        p->Stop();
        p->emissionRate = rate;
        p->startLifetime = lifetime;
        p->looping = looping;
        return p;
    }
};

TEST_F(EffectsTest, ParticlesPlayStopAndLiveTheirLifetimeOnTheScaledClock) {
    ParticleSystem* p = Sparks(10, 0.5f);
    p->duration = 5;
    EXPECT_FALSE(p->isPlaying());
    // Half a second without Play must emit nothing, which shows the helper's Stop took hold.
    Step(30);
    EXPECT_EQ(p->particleCount(), 0);

    p->Play();
    EXPECT_TRUE(p->isPlaying());
    Step(60);  // 10 per second, each living half a second: about 5 alive
    EXPECT_NEAR(p->particleCount(), 5, 1);
    float farthest = 0;
    for (const Particle& particle : p->particles()) {
        // The age stays strictly below the lifetime: a particle that reaches it is already gone
        // from the list after the Step.
        EXPECT_LT(particle.age, 0.5f);
        EXPECT_GE(particle.position.z, 0);
        farthest = std::max(farthest, particle.position.z);
    }
    EXPECT_GT(farthest, 1);  // they leave along forward

    // Slow motion slows them as much as everything else.
    Time::SetTimeScale(0.05f);
    float before = p->time();
    Step(10);
    // Ten frames at a scale of 0.05 add up to half a frame of particle time.
    EXPECT_NEAR(p->time() - before, 10 * kFrame * 0.05, 1e-5);
    // ... unless it runs on the real clock.
    p->useUnscaledTime = true;
    before = p->time();
    Step(10);
    EXPECT_NEAR(p->time() - before, 10 * kFrame, 1e-5);
    p->useUnscaledTime = false;
    // The fade-out below needs full speed: at 0.05, 31 frames would pass about 0.026 seconds and
    // the particles would outlive them.
    Time::SetTimeScale(1);

    p->Stop();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_GT(p->particleCount(), 0);  // the live ones fade out
    // A lifetime of 0.5 seconds is about 30 frames; the extra one carries the youngest particle
    // past its end.
    Step(31);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_TRUE(p->isStopped());
}

TEST_F(EffectsTest, BurstsAndOneShotSystems) {
    // With a rate of 0, the burst is the one source of particles.
    ParticleSystem* p = Sparks(0, 2, false);
    p->burstCount = 12;
    p->duration = 1;
    p->maxParticles = 8;
    p->Play();
    // No Step has run yet, so the burst comes out during Play itself, cut from 12 to the limit of
    // 8.
    EXPECT_EQ(p->particleCount(), 8);  // capped
    // 61 frames pass the duration of 1 second but not the lifetime of 2; the next 61 pass that
    // too. A one-shot system counts as playing until its last particle dies.
    Step(61);
    EXPECT_FALSE(p->isEmitting());
    EXPECT_TRUE(p->isPlaying());  // its particles still live
    Step(61);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->particleCount(), 0);

    // Playing a parent plays its children too.
    auto* child = SceneObject::Create("Smoke", &p->sceneObject())->AddComponent<ParticleSystem>();
    // Stopped first, so that its playing afterwards can come from the parent's Play.
    child->Stop();
    p->Play();
    EXPECT_TRUE(child->isPlaying());
    // Unlike the plain Stop above, this form clears the live particles at once and reaches the
    // child.
    p->Stop(true, true);
    EXPECT_FALSE(child->isPlaying());
    EXPECT_EQ(p->particleCount(), 0);
}

TEST_F(EffectsTest, ConeAndGravityShapeTheirFlight) {
    ParticleSystem* p = Sparks(100, 1);
    // Without a spread, each particle leaves straight along z at the start speed.
    p->coneAngle = 0;
    p->startSpeed = 2;
    p->Play();
    Step(30);
    for (const Particle& particle : p->particles()) {
        EXPECT_NEAR(particle.velocity.x, 0, 1e-4);
        EXPECT_NEAR(particle.velocity.z, 2, 1e-4);
    }
    p->gravityModifier = 1;
    Physics::SetGravity({0, -10, 0});
    Step(30);
    bool falling = false;
    // One fast faller is enough, since particles emitted a moment ago have hardly gained speed. At
    // 10 per second squared, -1 is passed after about 0.1 seconds.
    for (const Particle& particle : p->particles()) falling |= particle.velocity.y < -1;
    EXPECT_TRUE(falling);
}

TEST_F(EffectsTest, TheArcPreviewLineIsRewrittenEveryFrameInTheSameBuffer) {
    auto* line = SceneObject::Create("Rider")->AddComponent<LineRenderer>();
    EXPECT_EQ(line->positionCount(), 0);
    line->SetPositionCount(31);
    // Kept to prove that setting the same count again does not move the storage.
    const Vector3* buffer = line->positions().data();
    for (int frame = 0; frame < 10; ++frame) {
        line->SetPositionCount(31);
        // Point i holds (i, frame, 0), so after the last pass point 30 reads (30, 9, 0).
        for (int i = 0; i <= 30; ++i) line->SetPosition(i, {static_cast<float>(i), static_cast<float>(frame), 0});
        Step();
    }
    EXPECT_EQ(line->positions().data(), buffer);
    EXPECT_EQ(line->GetPosition(30), (Vector3{30, 9, 0}));

    // Out of range: logged and ignored; reads give zero.
    line->SetPosition(31, {1, 1, 1});
    EXPECT_TRUE(Log::CapturedContains("out of range"));
    EXPECT_EQ(line->GetPosition(31), Vector3::Zero());
    EXPECT_EQ(line->GetPosition(-1), Vector3::Zero());

    // Shrinking keeps the buffer; growing again starts new points at zero.
    line->SetPositionCount(2);
    line->SetPositionCount(3);
    // Before the shrink this point held (2, 9, 0), so a zero proves the old value does not come
    // back.
    EXPECT_EQ(line->GetPosition(2), Vector3::Zero());
    std::vector<Vector3> points{{1, 0, 0}, {2, 0, 0}};
    line->SetPositions(points);
    EXPECT_EQ(line->positionCount(), 2);
    Vector3 out[4];
    // The return value is the number of points copied, not the room in the array, which holds 4.
    EXPECT_EQ(line->GetPositions(out), 2);
    EXPECT_EQ(out[1], (Vector3{2, 0, 0}));
    // A negative count is taken as zero.
    line->SetPositionCount(-3);
    EXPECT_EQ(line->positionCount(), 0);
}

TEST_F(EffectsTest, TheMainCameraIsTheFirstEnabledOneTaggedMainCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    auto* untagged = SceneObject::Create("Other")->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), nullptr);
    auto* first = SceneObject::Create("Main Camera");
    first->tag = "MainCamera";
    auto* disabled = first->AddComponent<Camera>();
    // Tagged and created first, yet passed over while disabled.
    disabled->SetEnabled(false);
    auto* second = SceneObject::Create("Second");
    second->tag = "MainCamera";
    auto* cam = second->AddComponent<Camera>();
    EXPECT_EQ(Camera::main(), cam);
    disabled->SetEnabled(true);
    // The choice follows the current state: enabling the earlier camera takes the role back, and
    // deactivating its object gives it up again.
    EXPECT_EQ(Camera::main(), disabled);
    first->SetActive(false);
    EXPECT_EQ(Camera::main(), cam);
    (void)untagged;

    // A point straight ahead lands in the middle of the screen, and the middle ray points ahead.
    second->transform().SetPosition({0, 5, -10});
    Vector3 screen = cam->WorldToScreenPoint({0, 5, 10});
    EXPECT_NEAR(screen.x, 1280 / 2.0f, 1e-2);
    EXPECT_NEAR(screen.y, 720 / 2.0f, 1e-2);
    // z carries the depth in world units: from -10 to 10 is 20.
    EXPECT_NEAR(screen.z, 20, 1e-4);
    Ray ray = cam->ScreenPointToRay({640, 360});
    EXPECT_NEAR(ray.direction.z, 1, 1e-5);
    Vector3 corner = cam->WorldToScreenPoint(ray.GetPoint(20));
    EXPECT_NEAR(corner.x, 640, 1e-2);
    Ray edge = cam->ScreenPointToRay({1280, 360});
    // Any distance along the ray should project to the same pixel; 7 is just one of them.
    Vector3 back = cam->WorldToScreenPoint(edge.GetPoint(7));
    EXPECT_NEAR(back.x, 1280, 0.05);
}

// Points the engine's assets at a folder inside the test's data directory, where the test writes
// its template.
class RenderFileTest : public testsupport::EngineTest {
protected:
    std::string AssetsDir() override { return (dataDir / "assets").string(); }
};

TEST_F(RenderFileTest, RenderablesComeFromTemplatesByName) {
    testsupport::WriteText(dataDir / "assets/House.json", R"({"object": {"name": "House", "components": [
        {"type": "MeshRenderer", "fields": {"primitive": "Cylinder", "color": "#FF8000"}},
        {"type": "Light", "fields": {"type": "Point", "range": 4}},
        {"type": "ParticleSystem", "fields": {"playOnEnable": false, "emissionRate": 3, "startColor": [1, 0, 0, 1]}},
        {"type": "LineRenderer", "enabled": false, "fields": {"startWidth": 0.3}},
        {"type": "Camera", "fields": {"fieldOfView": 45}}]}})");
    SceneObject* o = Spawn(Resources::LoadTemplate("House"), Vector3{0, 0, 0}, Quaternion::Identity());
    ASSERT_TRUE(o);
    auto* mesh = o->GetComponent<MeshRenderer>();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->primitive, PrimitiveType::Cylinder);
    // The green byte of #FF8000 is 0x80, or 128 of 255.
    EXPECT_NEAR(mesh->color.g, 128 / 255.0f, 1e-3);
    o->transform().SetLocalScale({2, 1, 2});
    // Scale (2, 1, 2) giving 2 on each axis means the unscaled cylinder is 1 wide and 2 high.
    EXPECT_EQ(mesh->bounds().size(), (Vector3{2, 2, 2}));
    EXPECT_EQ(o->GetComponent<Light>()->type, LightType::Point);
    auto* particles = o->GetComponent<ParticleSystem>();
    EXPECT_FALSE(particles->isPlaying());
    EXPECT_FLOAT_EQ(particles->emissionRate, 3);
    EXPECT_FALSE(o->GetComponent<LineRenderer>()->enabled());
    EXPECT_FLOAT_EQ(o->GetComponent<Camera>()->fieldOfView, 45);
    // Animation events can start effects by name.
    EXPECT_TRUE(o->CallMethod("Play"));
    EXPECT_TRUE(particles->isPlaying());
}

}  // namespace
