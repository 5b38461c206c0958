// Aiming in the shipped levels, in both orientations: when a zone opens the landing marker
// stands on the nearest house waiting ahead, a drag moves it on the screen the way the finger
// moves (at 30 and at 60 frames a second alike), and every house that can still be served
// stays in view for the whole zone, the nearest one large enough to aim at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "app/autoplay/AutoplayBot.h"
#include "game/delivery/DetectPackage.h"
#include "game/rider/PlayerMovement.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/ui/EventSystem.h"
#include "tests/game/levels/AutoplayFixture.h"

namespace {

using namespace autoplaytest;
using engine::Vector2;
using engine::Vector3;

constexpr float kBehind = 2;       // a house this far behind the rider can still be served
constexpr float kFarthest = 60;    // farther houses belong to a later stretch
constexpr float kPadReach = 1.6f;  // a parcel landing this near a house serves it
constexpr double kLookedAt = 0.4;  // real seconds into a zone: the player has found the houses
constexpr float kRiderHalfWidth = 0.6f, kRiderHeight = 1.9f;
constexpr float kLargeEnough = 0.09f;  // of the screen's shorter side, the nearest pad's least extent

PlayerMovement* Rider() {
    engine::SceneObject* o = engine::SceneObject::FindWithTag("Player");
    return o ? o->GetComponent<PlayerMovement>() : nullptr;
}

Vector2 OnScreen(Vector3 world) {
    const Vector3 s = engine::Camera::main()->WorldToScreenPoint(world);
    return {s.x, s.y};
}

// How far across and up the screen the ground a parcel must land on around a house spans.
Vector2 PadOnScreen(Vector3 house) {
    Vector2 lo{1e9f, 1e9f}, hi{-1e9f, -1e9f};
    for (int i = 0; i < 16; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 16;
        const Vector2 p = OnScreen(house + Vector3{kPadReach * std::cos(a), 0, kPadReach * std::sin(a)});
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return hi - lo;
}

bool Waiting(const DetectPackage* house) {
    if (!house->sceneObject().activeInHierarchy() || house->PackageDetected) return false;
    const auto* c = house->GetComponent<engine::Collider>();
    return c && c->enabled();
}

// The houses of the rider's stretch that a parcel can still serve.
std::vector<DetectPackage*> Servable(const PlayerMovement& rider) {
    std::vector<DetectPackage*> houses;
    const Vector3 at = rider.transform().position();
    for (DetectPackage* house : engine::FindAll<DetectPackage>()) {
        const Vector3 to = house->transform().position() - at;
        if (Waiting(house) && Vector3::Dot(to, rider.transform().forward()) >= -kBehind && to.Magnitude() < kFarthest)
            houses.push_back(house);
    }
    return houses;
}

class Aim : public AutoplayTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    // Drags the landing pad by `drag` over `frames` frames of `dt`; returns how far the marker
    // moved on the screen, both ends seen by the camera as it stands at the end.
    Vector2 Drag(Vector2 drag, int frames, double dt, engine::SceneObject& marker) {
        const Vector3 before = marker.transform().position();
        const Vector2 from{screen.x * 0.6f, screen.y * 0.4f};
        engine::EventSystem::InjectPointer(21, engine::PointerPhase::Down, from);
        Step(1, dt);
        for (int i = 1; i <= frames; ++i) {
            engine::EventSystem::InjectPointer(21, engine::PointerPhase::Move, from + drag * (static_cast<float>(i) / frames));
            Step(1, dt);
        }
        const Vector2 moved = OnScreen(marker.transform().position()) - OnScreen(before);
        engine::EventSystem::InjectPointer(21, engine::PointerPhase::Up, from + drag);  // throws, off the houses
        Step(1, dt);
        return moved;
    }
    Vector2 screen{1280, 720};
};

TEST_P(Aim, TheMarkerStartsOnTheNearestHouseFollowsTheFingerAndTheHousesStayInView) {
    const auto [level, portrait] = GetParam();
    StartGameAt(level);
    if (portrait) {
        screen = {720, 1280};
        engine::Screen::SetSize(720, 1280);
    }
    autoplay::BotOptions options;
    options.plays = 1;
    options.throwParcels = false;  // the test aims; the bot only gets through menus and traffic
    autoplay::AutoplayBot bot(options);
    PlayerMovement* rider = nullptr;
    for (int frame = 0; frame < 60 * 120 && !(rider && rider->SlowMoStart); ++frame) {
        bot.BeforeFrame();
        Step();
        rider = Rider();
    }
    ASSERT_TRUE(rider && rider->SlowMoStart) << "a zone opens";
    engine::SceneObject* marker = rider->PackgLandPoint.Get();
    ASSERT_TRUE(marker && marker->activeInHierarchy());

    // It starts on the nearest house waiting ahead.
    const std::vector<DetectPackage*> houses = Servable(*rider);
    ASSERT_FALSE(houses.empty());
    const DetectPackage* nearest = houses[0];
    const Vector3 at = rider->transform().position();
    for (const DetectPackage* h : houses)
        if ((h->transform().position() - at).Magnitude() < (nearest->transform().position() - at).Magnitude()) nearest = h;
    EXPECT_NEAR(marker->transform().position().x, nearest->transform().position().x, 0.01f);
    EXPECT_NEAR(marker->transform().position().z, nearest->transform().position().z, 0.01f);

    // Drags across and up the screen, at 60 and at 30 frames a second.
    struct Case {
        Vector2 drag;
        int frames;
        double dt;
    } cases[] = {{{100, 0}, 8, 1.0 / 60}, {{0, 60}, 8, 1.0 / 60}, {{-100, 0}, 4, 1.0 / 30}, {{0, -60}, 4, 1.0 / 30}};
    for (const Case& c : cases) {
        const Vector2 moved = Drag(c.drag, c.frames, c.dt, *marker);
        const float along = (moved.x * c.drag.x + moved.y * c.drag.y) / c.drag.Magnitude();
        const float across = std::fabs(moved.x * c.drag.y - moved.y * c.drag.x) / c.drag.Magnitude();
        EXPECT_NEAR(along, c.drag.Magnitude(), 0.25f * c.drag.Magnitude()) << c.drag.x << "," << c.drag.y << " at " << c.dt;
        EXPECT_LT(across, 0.15f * c.drag.Magnitude()) << c.drag.x << "," << c.drag.y << " at " << c.dt;
    }

    // Every house that can still be served is on the screen until the zone closes, and once
    // the player has had a moment to look, the nearest one shows large.
    int frames = 0;
    float smallest = 1e9f;
    const double opened = engine::Time::unscaledTime();
    while (rider->SlowMoStart && frames < 60 * 20) {
        bot.BeforeFrame();
        Step();
        ++frames;
        const DetectPackage* near = nullptr;
        const Vector3 riderAt = rider->transform().position();
        for (const DetectPackage* house : Servable(*rider)) {
            const Vector3 s = engine::Camera::main()->WorldToScreenPoint(house->transform().position());
            EXPECT_TRUE(s.z > 0 && s.x >= 0 && s.x <= screen.x && s.y >= 0 && s.y <= screen.y)
                << "house at z " << house->transform().position().z << " off the screen at (" << s.x << ", " << s.y
                << ") in frame " << frames << " of the zone";
            if (!near || Vector3::Distance(house->transform().position(), riderAt) <
                             Vector3::Distance(near->transform().position(), riderAt))
                near = house;
        }
        if (near && engine::Time::unscaledTime() - opened >= kLookedAt) {
            const Vector2 pad = PadOnScreen(near->transform().position());
            smallest = std::min(smallest, std::min(pad.x, pad.y));
        }
    }
    const float shorter = std::min(screen.x, screen.y);
    EXPECT_GE(smallest, kLargeEnough * shorter) << "the nearest waiting house's pad spans " << smallest << " pixels at least";
}

INSTANTIATE_TEST_SUITE_P(Levels, Aim,
                         ::testing::Values(std::make_tuple(1, false), std::make_tuple(3, false), std::make_tuple(1, true),
                                           std::make_tuple(3, true)),
                         [](const auto& c) {
                             return "Level" + std::to_string(std::get<0>(c.param)) + (std::get<1>(c.param) ? "Portrait" : "");
                         });

// Over every zone of a level the bot rides through without throwing, the fraction of the
// zone's frames in which the nearest house that can still be served, the landing marker and
// the rider stand on the screen: a waiting house must not slide out while it can be served.
struct InViewCase {
    int level;
    int width, height;
};

// The camera swings into the zone's framing over its first real tenth of a second; after
// that, everything counted stays in view.
constexpr double kSwingIn = 0.1;
constexpr double kInView = 1.0;

class ZoneView : public AutoplayTest, public ::testing::WithParamInterface<InViewCase> {};

bool Shown(Vector3 world, Vector2 screen) {
    const Vector3 s = engine::Camera::main()->WorldToScreenPoint(world);
    return s.z > 0 && s.x >= 0 && s.x <= screen.x && s.y >= 0 && s.y <= screen.y;
}

// The whole ground around the house that a parcel must land on.
bool PadShown(Vector3 house, Vector2 screen) {
    for (int i = 0; i < 16; ++i) {
        const float a = 6.2831853f * static_cast<float>(i) / 16;
        if (!Shown(house + Vector3{kPadReach * std::cos(a), 0, kPadReach * std::sin(a)}, screen)) return false;
    }
    return true;
}

TEST_P(ZoneView, TheNearestWaitingHouseTheMarkerAndTheRiderStayOnTheScreen) {
    const InViewCase c = GetParam();
    const Vector2 screen{static_cast<float>(c.width), static_cast<float>(c.height)};
    StartGameAt(c.level);
    engine::Screen::SetSize(c.width, c.height);
    autoplay::BotOptions options;
    options.plays = 1;
    options.throwParcels = false;  // every house waits the whole zone
    autoplay::AutoplayBot bot(options);
    struct Zone {
        int frames = 0, house = 0, aimed = 0, marker = 0, rider = 0;
    };
    std::vector<Zone> zones;
    bool inZone = false;
    double opened = 0;
    ASSERT_TRUE(Play(bot, 60 * 200, [&] {
        PlayerMovement* rider = Rider();
        const bool open = rider && rider->SlowMoStart;
        if (open && !inZone) {
            zones.emplace_back();
            opened = engine::Time::unscaledTime();
        }
        inZone = open;
        if (!open || engine::Time::unscaledTime() - opened < kSwingIn) return;
        const std::vector<DetectPackage*> houses = Servable(*rider);
        if (houses.empty()) return;
        const Vector3 at = rider->transform().position();
        const DetectPackage* near = houses[0];
        for (const DetectPackage* h : houses)
            if (Vector3::Distance(h->transform().position(), at) < Vector3::Distance(near->transform().position(), at)) near = h;
        Zone& z = zones.back();
        ++z.frames;
        z.house += PadShown(near->transform().position(), screen);
        // The rider whole: his width and his height on the bike.
        const Vector3 side = rider->transform().right() * kRiderHalfWidth;
        z.rider += Shown(at + side + Vector3{0, 0.2f, 0}, screen) && Shown(at - side + Vector3{0, 0.2f, 0}, screen) &&
                   Shown(at + side + Vector3{0, kRiderHeight, 0}, screen) &&
                   Shown(at - side + Vector3{0, kRiderHeight, 0}, screen);
        // The marker counts while the house it stands on can still be served.
        engine::SceneObject* marker = rider->PackgLandPoint.Get();
        if (!marker) return;
        const Vector3 m = marker->transform().position();
        const bool onServable = std::any_of(houses.begin(), houses.end(), [&](const DetectPackage* h) {
            const Vector3 d = h->transform().position() - m;
            return Vector2{d.x, d.z}.Magnitude() < kPadReach;
        });
        if (!onServable) return;
        ++z.aimed;
        z.marker += Shown(m, screen);
    }));
    ASSERT_FALSE(zones.empty());
    for (size_t i = 0; i < zones.size(); ++i) {
        const Zone& z = zones[i];
        if (z.frames == 0) continue;
        const auto share = [&](int n) { return static_cast<double>(n) / z.frames; };
        const double marker = z.aimed ? static_cast<double>(z.marker) / z.aimed : 1.0;
        std::printf("level %d %dx%d zone %zu: nearest pad %.2f, marker %.2f of %d, rider %.2f of %d frames\n", c.level, c.width,
                    c.height, i + 1, share(z.house), marker, z.aimed, share(z.rider), z.frames);
        EXPECT_GE(share(z.house), kInView) << "zone " << i + 1;
        EXPECT_GE(marker, kInView) << "zone " << i + 1;
        EXPECT_GE(share(z.rider), kInView) << "zone " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ZoneView,
                         ::testing::Values(InViewCase{1, 1280, 720}, InViewCase{3, 1280, 720}, InViewCase{6, 1280, 720},
                                           InViewCase{3, 720, 1280}, InViewCase{1, 390, 844}, InViewCase{3, 390, 844},
                                           InViewCase{6, 390, 844}),
                         [](const auto& c) {
                             return "Level" + std::to_string(c.param.level) + "At" + std::to_string(c.param.width) + "x" +
                                    std::to_string(c.param.height);
                         });

}  // namespace
