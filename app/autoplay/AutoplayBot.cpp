#include "app/autoplay/AutoplayBot.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "game/delivery/DetectPackage.h"
#include "game/delivery/DstryDlvryObj.h"
#include "game/delivery/MoveLandPoint.h"
#include "game/delivery/PackageLauncher.h"
#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "game/rider/ETCTouchPad.h"
#include "game/rider/PlayerMovement.h"
#include "game/rider/RoadClamps.h"
#include "game/world/AIDancing.h"
#include "game/world/FollowWaypoint.h"
#include "kit/core/SaveData.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/Rigidbody.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/CanvasGroup.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/RectLayout.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/Toggle.h"

namespace autoplay {

using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::GamePlay::GameManager;
using Marlowood::Zelkora::GamePlay::Zelk_GamePlay;

namespace {

constexpr float kAimTolerance = 0.12f;     // world units between marker and house
constexpr int kMaxAimFrames = 240;         // lets go after this long even if off the house
constexpr Vector2 kAimStart{0.5f, 0.45f};  // where the aim drag starts, as a share of the screen
constexpr float kMaxAimDrag = 60;          // pixels a frame, as far as a thumb moves
constexpr float kHouseBehind = 2;          // world units a house may be behind the rider and still be his
constexpr float kHouseReach = 60;          // world units to the farthest house of his stretch
constexpr float kLaunchHeight = 1.5f;      // launch point's height when the launcher has none
constexpr double kUnknownFlight = 3.0;     // scaled seconds of a flight the arc cannot tell
constexpr double kLandingMargin = 0.3;     // scaled seconds from landing to the house counting it
constexpr int kReleaseFrames = 2;          // frames the launcher takes to act on the release
// A person needs a moment to see a zone open and find the houses, and another to pick the
// next house after a throw; the bot takes as long (real seconds), so its real-time figures
// are a player's.
constexpr double kZoneReaction = 0.8;
constexpr double kThrowSpacing = 0.4;
// A thrown parcel has landed when it has stood still for a few frames; it must then lie on
// its arc's end: within a small reach across, its bottom on the marker's ground. Anything
// well below that end has gone through the ground.
constexpr int kStillFrames = 3;
constexpr float kStill = 1e-4f;        // world units a frame
constexpr float kLandingReach = 0.3f;  // world units across from the arc's end
constexpr float kLandingAbove = 1.0f;  // its centre at most this far above the end
constexpr float kFallenBelow = 1.0f;   // this far below the end it fell through

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

Vector2 CentreOf(const engine::Transform& t) { return engine::RectLayout::ScreenRect(t).center(); }

// Whether a tap at the element's centre reaches it (nothing drawn over it takes the tap).
bool Reachable(const SceneObject& o) {
    SceneObject* hit = engine::EventSystem::Current().Raycast(CentreOf(o.transform())).object;
    return hit && hit->transform().IsChildOf(o.transform());
}

bool Calls(const engine::Button& b, const char* method) {
    for (const auto& call : b.onClick.calls)
        if (call.method == method) return true;
    return false;
}

std::string LabelOf(const SceneObject& o) {
    if (auto* text = o.GetComponentInChildren<engine::Text>()) return text->text;
    return {};
}

// The pad is on when the rider switched it on: component enabled, its group taking touches.
template <class Pad> Pad* LivePad(const engine::Ref<SceneObject>& object) {
    SceneObject* o = object.Get();
    if (!o || !o->activeInHierarchy()) return nullptr;
    auto* pad = o->GetComponent<Pad>();
    if (!pad || !pad->enabled()) return nullptr;
    if (auto* group = o->GetComponent<engine::CanvasGroup>(); group && (!group->blocksRaycasts || !group->interactable))
        return nullptr;
    return pad;
}

Zelk_GamePlay* Controller() {
    if (!GameManager::HasInstance()) return nullptr;
    return GameManager::Instance().GC.Get();
}

PlayerMovement* Rider() {
    SceneObject* o = SceneObject::FindWithTag("Player");
    return o ? o->GetComponent<PlayerMovement>() : nullptr;
}

bool Shown(const engine::Ref<SceneObject>& o) { return o && o->activeInHierarchy(); }

// Across the road from its centre line, to the rider's right, by the track's heading.
float LateralOf(const PlayerMovement& rider, Vector3 p) {
    if (rider.RotatePlayer90) return -(p.z - kTurnedRoadZ);
    if (rider.RotatePlayerInv90) return p.z - kTurnedRoadZ;
    if (rider.RotatePlayer0) return p.x - (rider.RightSideTrack ? kTurnedBackRoadX : -kTurnedBackRoadX);
    return p.x;
}

Vector3 RoadForward(const PlayerMovement& rider) {
    if (rider.RotatePlayer90) return {1, 0, 0};
    if (rider.RotatePlayerInv90) return {-1, 0, 0};
    return {0, 0, 1};
}

Vector3 RoadRight(const PlayerMovement& rider) {
    if (rider.RotatePlayer90) return {0, 0, -1};
    if (rider.RotatePlayerInv90) return {0, 0, 1};
    return {1, 0, 0};
}

// A house that can still take a parcel.
bool Live(const DetectPackage* house) {
    if (!house || !house->sceneObject().activeInHierarchy() || house->PackageDetected) return false;
    auto* c = house->GetComponent<engine::Collider>();
    return c && c->enabled();
}

// Scaled seconds of the launcher's arc: up LineHeight from the launch point, down to the house.
double FlightSeconds(const PackageLauncher& launcher, Vector3 house) {
    const float h = launcher.LineHeight, g = std::fabs(launcher.gravity);
    const float dy = house.y - (launcher.InitialPoint ? launcher.InitialPoint->position().y : kLaunchHeight);
    return g > 0 && h > dy ? std::sqrt(2 * h / g) + std::sqrt(2 * (h - dy) / g) : kUnknownFlight;
}

// One frame's drag of the aim finger that carries the marker's point on the screen toward
// the house's (the marker follows the finger's screen motion, `gx` and `gy` marker pixels
// per pixel of drag), at most a thumb's step.
Vector2 AimDrag(Vector3 house, Vector3 marker, float gx, float gy) {
    const engine::Camera* camera = engine::Camera::main();
    if (!camera) return {};
    const Vector3 to = camera->WorldToScreenPoint(house), from = camera->WorldToScreenPoint(marker);
    Vector2 px{(to.x - from.x) / gx, (to.y - from.y) / gy};
    const float len = px.Magnitude();
    if (len > kMaxAimDrag) px = px * (kMaxAimDrag / len);
    return px;
}

}  // namespace

std::string PlayResult::Line() const {
    char buf[256];
    char dodged[64] = "";
    if (person) std::snprintf(dodged, sizeof dodged, ", dodged %d of %d", hazardsDodged, hazardsMet);
    std::snprintf(buf, sizeof buf, "level %d %s: %d of %d delivered%s, accuracy %.2f, +%d coins, %.1f s%s%s", level,
                  won ? "won" : "lost", delivered, targets, dodged, accuracy, coins, seconds, cause.empty() ? "" : ", ",
                  cause.c_str());
    std::string line = buf;
    if (!zones.empty()) {
        line += "; zones";
        for (double z : zones) {
            std::snprintf(buf, sizeof buf, " %.1f", z);
            line += buf;
        }
        line += " s";
    }
    return line;
}

AutoplayBot::AutoplayBot(BotOptions options) : options_(options) {
    if (options_.trace) person_.trace = [this](const std::string& line) { Say(line); };
}

void AutoplayBot::Say(const std::string& line) {
    if (onLine) onLine(line);
}

void AutoplayBot::BeforeFrame() {
    if (finished_) return;
    ++frame_;
    TrackPlay();
    if (finished_) return;
    if (phase_ == Phase::Riding) {
        Ride();
        // Dialogs that come up during a ride (consent held back by a slow reply) still get closed.
        if (!steerFinger_.down() && !aimFinger_.down()) PressUi();
        return;
    }
    PressUi();
    if (phase_ == Phase::Menus && results_.empty() && frame_ > options_.maxFramesToFirstPlay) {
        Say("autoplay: stuck before the first play");
        stuck_ = finished_ = true;
    }
}

bool AutoplayBot::PressUi() {
    if (uiPressing_) {
        uiFinger_.Up();
        uiPressing_ = false;
        uiCooldown_ = 15;
        return true;
    }
    if (progressWait_ > 0) --progressWait_;
    if (uiCooldown_ > 0) {
        --uiCooldown_;
        return false;
    }
    const bool morePlays = static_cast<int>(results_.size()) < options_.plays;
    SceneObject* overlay = SceneObject::Find("SdkOverlay");
    engine::Selectable* best = nullptr;
    int bestScore = 0;
    auto consider = [&](engine::Selectable* s, int score) {
        if (score > bestScore) {
            best = s;
            bestScore = score;
        }
    };
    int seenButtons = 0, reachable = 0;
    for (engine::Button* b : engine::FindAll<engine::Button>()) {
        ++seenButtons;
        if (!b->IsInteractable() || !Reachable(b->sceneObject())) continue;
        ++reachable;
        if (overlay && b->transform().IsChildOf(overlay->transform())) {
            // The stand-in SDK's ad close, or a native dialog: answer "later" when asked.
            const std::string label = Lower(LabelOf(b->sceneObject()));
            const bool decline = label.find("later") != std::string::npos || label.find("no") == 0 ||
                                 label.find("cancel") != std::string::npos || label.find("close") != std::string::npos ||
                                 label.find("not now") != std::string::npos || label == "x" || label == "ok";
            consider(b, decline ? 105 : 100);
        } else if (Calls(*b, "CloseInterstitial") || b->sceneObject().name == "CloseBtn") {
            // A cross-promotion view's close: bound in the template, or by the view in code.
            consider(b, 90);
        } else if (Calls(*b, "AcceptConsentStatus")) {
            consider(b, 80);
            // Tick the boxes next to it first, as the dialog asks.
            if (engine::Transform* panel = b->transform().parent())
                for (engine::Toggle* t : panel->sceneObject().GetComponentsInChildren<engine::Toggle>())
                    if (!t->isOn() && t->IsInteractable() && Reachable(t->sceneObject())) consider(t, 85);
        } else if (Calls(*b, "ResumeGame")) {
            consider(b, 75);
        } else if (Calls(*b, "ReloadGame") && phase_ == Phase::Result && morePlays && progressWait_ == 0) {
            if (b->sceneObject().name != "Revive") consider(b, 70);
        } else if (Calls(*b, "PlayGame") && phase_ == Phase::Menus && morePlays && progressWait_ == 0) {
            consider(b, 60);
        }
    }
    if (options_.trace && frame_ % 3000 == 0)
        Say("autoplay: frame " + std::to_string(frame_) + ": " + std::to_string(seenButtons) + " buttons, " +
            std::to_string(reachable) + " reachable");
    if (!best) return false;
    // One tap on Play, Next or Retry: the screens take a fade to change, and a second tap
    // would start the play over.
    if (bestScore == 60 || bestScore == 70) progressWait_ = 300;
    if (options_.trace)
        Say("autoplay: frame " + std::to_string(frame_) + " press " + best->sceneObject().name + " (" +
            std::to_string(bestScore) + ")");
    uiFinger_.Down(CentreOf(best->transform()));
    uiPressing_ = true;
    return true;
}

void AutoplayBot::TrackPlay() {
    Zelk_GamePlay* gp = Controller();
    const bool riding = gp && gp->sceneObject().activeInHierarchy() && GameManager::Instance().StartGame;
    const bool won = gp && Shown(gp->GameWinDialogue);
    const bool lost = gp && Shown(gp->GameLooseDialogue);
    switch (phase_) {
        case Phase::Menus:
            if (riding && !gp->GameEnded) {
                phase_ = Phase::Riding;
                progressWait_ = 0;
                if (options_.trace) Say("autoplay: frame " + std::to_string(frame_) + " ride starts");
                current_ = PlayResult{};
                current_.level = SaveData::Instance ? SaveData::Instance->Level : gp->currentLevel;
                coinsAtStart_ = SaveData::Instance ? SaveData::Instance->Coins : 0;
                startTime_ = engine::Time::unscaledTime();
                endTime_ = -1;
                zoneStartedAt_ = zoneClosedAt_ = -1;
                flights_.clear();
                playFrames_ = 0;
                lastSeen_.clear();
                inFlightUntil_.clear();
                aim_ = Aim::Idle;
                if (options_.person) {
                    current_.person = true;
                    person_.Reset();
                    hazards_.Reset();
                }
            }
            break;
        case Phase::Riding: {
            ++playFrames_;
            TimeZonesAndFlights();
            if (options_.person) hazards_.Frame();
            if (gp && gp->GameEnded && endTime_ < 0) endTime_ = engine::Time::unscaledTime();
            if (won || lost) {
                FinishPlay(won, lost ? "knocked down" : "");
            } else if (playFrames_ > options_.maxFramesPerPlay) {
                if (endTime_ < 0) endTime_ = engine::Time::unscaledTime();
                FinishPlay(false, "stuck");
                stuck_ = finished_ = true;
            }
            break;
        }
        case Phase::Result:
            if (static_cast<int>(results_.size()) >= options_.plays) {
                finished_ = true;
            } else if (!won && !lost) {
                phase_ = Phase::Menus;  // Next or Retry was taken: the next play counts in
                progressWait_ = 300;
            }
            break;
    }
}

// Zones from the rider's slow-motion flag, parcels from their thrown bodies, all on the
// game's own real (unscaled) clock, sampled once a frame.
void AutoplayBot::TimeZonesAndFlights() {
    PlayerMovement* rider = Rider();
    if (!rider) return;
    const double now = engine::Time::unscaledTime();
    if (rider->SlowMoStart && zoneStartedAt_ < 0) {
        zoneStartedAt_ = now;
        if (current_.firstZoneAt < 0) current_.firstZoneAt = now - startTime_;
        if (Zelk_GamePlay* gp = Controller(); gp && Shown(gp->StartCounterObject)) current_.zoneInCountIn = true;
    } else if (!rider->SlowMoStart && zoneStartedAt_ >= 0) {
        current_.zones.push_back(now - zoneStartedAt_);
        zoneStartedAt_ = -1;
        zoneClosedAt_ = now;
    }
    const PackageLauncher* launcher = rider->GetComponent<PackageLauncher>();
    for (DstryDlvryObj* parcel : engine::FindAll<DstryDlvryObj>()) {
        SceneObject& o = parcel->sceneObject();
        auto* body = o.GetComponent<engine::Rigidbody>();
        if (!body || !body->useGravity || o.transform().parent()) continue;  // still in the hand, or at rest
        const bool known = std::any_of(flights_.begin(), flights_.end(), [&](const Flight& f) { return f.parcel == &o; });
        if (known) continue;
        Flight f{&o, now, rider->SlowMoStart};
        if (launcher && launcher->PackgLandPoint) f.arcEnd = launcher->PackgLandPoint->position();
        f.lastAt = o.transform().position();
        flights_.push_back(f);
    }
    const bool playOn = GameManager::Instance().StartGame;
    // Judged parcels stay listed (until they go) so that one at rest is not taken for a new throw.
    std::erase_if(flights_, [&](Flight& f) {
        SceneObject* o = f.parcel.Get();
        if (!o || o->isDestroying()) {
            // Removed at the play's end while still up: no flight to judge.
            if (!f.judged && playOn) Astray(f, "went before it came down", f.lastAt);
            return true;
        }
        if (f.judged) return false;
        const Vector3 at = o->transform().position();
        if (at.y < f.arcEnd.y - kFallenBelow) {
            Astray(f, "fell through the ground", at);
            f.judged = true;
            return false;
        }
        f.stillFrames = Vector3::Distance(at, f.lastAt) <= kStill ? f.stillFrames + 1 : 0;
        f.lastAt = at;
        if (f.stillFrames < kStillFrames) return false;
        f.judged = true;
        Vector3 across = at - f.arcEnd;
        across.y = 0;
        if (across.Magnitude() > kLandingReach || at.y < f.arcEnd.y || at.y > f.arcEnd.y + kLandingAbove)
            Astray(f, "came to rest away from its arc's end", at);
        current_.longestFlight = std::max(current_.longestFlight, now - f.launchedAt);
        if (f.zoneOpenAtLaunch && zoneClosedAt_ >= f.launchedAt)
            current_.longestAfterClose = std::max(current_.longestAfterClose, now - zoneClosedAt_);
        return false;
    });
}

void AutoplayBot::Astray(const Flight& f, const std::string& what, Vector3 at) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "a parcel thrown at (%.2f, %.2f, %.2f) %s: at (%.2f, %.2f, %.2f)", f.arcEnd.x, f.arcEnd.y,
                  f.arcEnd.z, what.c_str(), at.x, at.y, at.z);
    ++current_.parcelsAstray;
    current_.astray.push_back(buf);
    Say(std::string("autoplay: ") + buf);
}

void AutoplayBot::FinishPlay(bool won, const std::string& cause) {
    ReleaseAll();
    Zelk_GamePlay* gp = Controller();
    current_.won = won;
    current_.cause = won ? "" : cause;
    if (gp) {
        current_.delivered = gp->TotalAccDeliveries;
        current_.targets = gp->TotalTriggersCount;
        current_.accuracy =
            won ? gp->TempAccCal : (current_.targets ? static_cast<float>(current_.delivered) / current_.targets : 0.0f);
    }
    current_.coins = SaveData::Instance ? SaveData::Instance->Coins - coinsAtStart_ : 0;
    current_.seconds = (endTime_ >= 0 ? endTime_ : engine::Time::unscaledTime()) - startTime_;
    current_.frames = playFrames_;
    if (options_.person) {
        if (!won && cause == "knocked down") hazards_.KnockedDown();
        current_.hazardsMet = hazards_.met();
        current_.hazardsDodged = hazards_.dodged();
        current_.throws = person_.throws();
    }
    results_.push_back(current_);
    Say(current_.Line());
    phase_ = Phase::Result;
    uiCooldown_ = 30;  // let the dialog settle before pressing on
}

void AutoplayBot::ReleaseAll() {
    steerFinger_.Up();
    aimFinger_.Up();
    aim_ = Aim::Idle;
}

void AutoplayBot::Ride() {
    Zelk_GamePlay* gp = Controller();
    PlayerMovement* rider = Rider();
    if (!gp || !rider) return;
    if (options_.trace && playFrames_ % 600 == 1) {
        const Vector3 p = rider->transform().position();
        char buf[200];
        std::snprintf(buf, sizeof buf, "autoplay: frame %d rider at (%.1f, %.1f) speed %.1f%s%s%s", frame_, p.x, p.z,
                      rider->ActualSpeed, rider->SlowMoStart ? " in a zone" : "", rider->StopBike ? " held" : "",
                      rider->IsDead ? " down" : "");
        Say(buf);
    }
    if (options_.person) {
        // Only what the screen shows: the pads that are up, and the pictures the camera makes.
        ETCTouchPad* riderPad = rider->IsDead ? nullptr : LivePad<ETCTouchPad>(gp->PlayerControlTouchPad);
        ETCTouchPad* aimPad = options_.throwParcels ? LivePad<ETCTouchPad>(gp->LandPointTouchPad) : nullptr;
        person_.Frame(riderPad, aimPad);
        return;
    }
    if (rider->SlowMoStart) {
        if (steerFinger_.down()) steerFinger_.Up();
        if (options_.throwParcels) Throw();
    } else {
        if (aimFinger_.down()) aimFinger_.Up();
        aim_ = Aim::Idle;
        Steer();
    }
}

void AutoplayBot::Steer() {
    Zelk_GamePlay* gp = Controller();
    PlayerMovement* rider = Rider();
    ETCTouchPad* pad = LivePad<ETCTouchPad>(gp->PlayerControlTouchPad);
    const float dt = engine::Time::unscaledDeltaTime();
    // Where everything that can knock him down is, and how it moves.
    const Vector3 rp = rider->transform().position();
    const Vector3 fwd = RoadForward(*rider), right = RoadRight(*rider);
    const float lateral = LateralOf(*rider, rp);
    std::vector<Obstacle> obstacles;
    std::map<const SceneObject*, Vector3> seen;
    auto add = [&](const SceneObject& o, bool car) {
        const Vector3 p = o.transform().position();
        seen[&o] = p;
        const Vector3 rel = p - rp;
        const float ahead = Vector3::Dot(rel, fwd);
        if (ahead < -4 || ahead > 45 || std::fabs(Vector3::Dot(rel, right)) > 20) return;
        Obstacle ob;
        ob.ahead = ahead;
        ob.lateral = LateralOf(*rider, p);
        if (auto it = lastSeen_.find(&o); it != lastSeen_.end() && dt > 0) {
            const Vector3 v = (p - it->second) / dt;
            ob.aheadSpeed = Vector3::Dot(v, fwd);
            ob.lateralSpeed = Vector3::Dot(v, right);
        }
        if (car) {
            ob.halfWidth = 1.0f;
            ob.halfLength = 2.0f;
        }
        obstacles.push_back(ob);
    };
    for (FollowWaypoint* w : engine::FindAll<FollowWaypoint>())
        if (w->enabled()) add(w->sceneObject(), w->sceneObject().CompareTag("CarAI"));
    for (AIDancing* d : engine::FindAll<AIDancing>())
        if (d->enabled()) add(d->sceneObject(), d->sceneObject().CompareTag("CarAI"));
    lastSeen_ = std::move(seen);

    if (!pad || rider->IsDead || rider->StartRotation) {
        steerFinger_.Up();
        return;
    }
    const LanePlan plan = planner_.Plan(lateral, std::max(rider->ActualSpeed, 1.0f), obstacles);
    steerTarget_ = plan.target;
    if (!options_.steer) {
        // Careless: heads for whatever is closest ahead.
        const Obstacle* nearest = nullptr;
        for (const Obstacle& ob : obstacles)
            if (ob.ahead > 0 && (!nearest || ob.ahead < nearest->ahead)) nearest = &ob;
        steerTarget_ = nearest ? nearest->lateral : lateral;
    }
    const float error = steerTarget_ - lateral;
    const float gain = RoadShiftPerUnit(pad->axisX.speed);  // world units per pixel of drag
    if (std::fabs(error) < 0.1f || gain <= 0 || engine::Time::deltaTime() <= 0) {
        steerFinger_.Up();
        return;
    }
    float px = std::clamp(std::fabs(error) / gain, 25.0f, 300.0f) * (error > 0 ? 1.0f : -1.0f);
    const float width = static_cast<float>(engine::Screen::width());
    const float y = static_cast<float>(engine::Screen::height()) * 0.3f;
    if (!steerFinger_.down()) {
        // Start the swipe from the side it moves away from, so it has room to run.
        steerFinger_.Down({px > 0 ? width * 0.08f : width * 0.92f, y});
        return;
    }
    const float next = steerFinger_.position().x + px;
    if (next < width * 0.04f || next > width * 0.96f) {
        steerFinger_.Up();  // out of room: lift and swipe again next frame
        return;
    }
    steerFinger_.MoveBy({px, 0});
}

void AutoplayBot::Throw() {
    Zelk_GamePlay* gp = Controller();
    PlayerMovement* rider = Rider();
    ETCTouchPad* pad = LivePad<ETCTouchPad>(gp->LandPointTouchPad);
    SceneObject* marker = rider->PackgLandPoint.Get();
    auto* launcher = rider->sceneObject().GetComponent<PackageLauncher>();
    if (!pad || !marker || !launcher) {
        aimFinger_.Up();
        aim_ = Aim::Idle;
        return;
    }
    const double now = engine::Time::time();
    switch (aim_) {
        case Aim::Idle:
            StartAim(*rider, *marker, now);
            return;
        case Aim::Aiming:
            KeepAiming(*pad, *marker, *launcher, now);
            return;
        case Aim::Released:
            WaitForRelease();
            return;
    }
}

bool AutoplayBot::ParcelOnItsWay(const DetectPackage* house, double now) const {
    auto it = inFlightUntil_.find(house);
    return it != inFlightUntil_.end() && it->second > now;
}

// The live house nearest the marker in the stretch the rider is in, with no parcel on its way.
DetectPackage* AutoplayBot::PickHouse(const PlayerMovement& rider, Vector3 marker, double now) const {
    const Vector3 riderAt = rider.transform().position();
    DetectPackage* pick = nullptr;
    float bestDistance = 1e9f;
    for (DetectPackage* house : engine::FindAll<DetectPackage>()) {
        if (!Live(house) || ParcelOnItsWay(house, now)) continue;
        const Vector3 p = house->transform().position();
        const Vector3 rel = p - riderAt;
        if (Vector3::Dot(rel, RoadForward(rider)) < -kHouseBehind || rel.Magnitude() > kHouseReach) continue;
        const float d = Vector3::Distance(p, marker);
        if (d < bestDistance) {
            bestDistance = d;
            pick = house;
        }
    }
    return pick;
}

void AutoplayBot::StartAim(const PlayerMovement& rider, const SceneObject& marker, double now) {
    if (zoneStartedAt_ >= 0 && engine::Time::unscaledTime() < zoneStartedAt_ + kZoneReaction) return;
    DetectPackage* pick = PickHouse(rider, marker.transform().position(), now);
    if (!pick) return;
    aimTarget_ = pick;
    aimFrames_ = 0;
    const float w = static_cast<float>(engine::Screen::width()), h = static_cast<float>(engine::Screen::height());
    aimFinger_.Down({w * kAimStart.x, h * kAimStart.y});
    aim_ = Aim::Aiming;
}

// Drags the marker toward the house a step a frame; lets go once on it or out of time.
void AutoplayBot::KeepAiming(const ETCTouchPad& pad, const SceneObject& marker, const PackageLauncher& launcher, double now) {
    DetectPackage* house = aimTarget_.Get();
    if (!Live(house)) {
        // Served by an earlier parcel meanwhile: lift and pick again (this throws too).
        aimFinger_.Up();
        MarkReleased(now);
        return;
    }
    Vector3 error = house->transform().position() - marker.transform().position();
    error.y = 0;
    const float gx = pad.axisX.speed / MoveLandPoint::kPadPixelsAtSpeed, gy = pad.axisY.speed / MoveLandPoint::kPadPixelsAtSpeed;
    if (error.Magnitude() < kAimTolerance || ++aimFrames_ > kMaxAimFrames || gx <= 0 || gy <= 0) {
        ReleaseAt(*house, marker, launcher, now);
        return;
    }
    aimFinger_.MoveBy(AimDrag(house->transform().position(), marker.transform().position(), gx, gy));
}

void AutoplayBot::ReleaseAt(DetectPackage& house, const SceneObject& marker, const PackageLauncher& launcher, double now) {
    aimFinger_.Up();
    ++current_.throws;
    if (options_.trace) {
        const Vector3 m = marker.transform().position(), tp = house.transform().position();
        char buf[200];
        std::snprintf(buf, sizeof buf, "autoplay: throw at (%.1f, %.1f), marker (%.1f, %.1f), %d frames", tp.x, tp.z, m.x, m.z,
                      aimFrames_);
        Say(buf);
    }
    inFlightUntil_[&house] = now + FlightSeconds(launcher, house.transform().position()) + kLandingMargin;
    MarkReleased(now);
}

void AutoplayBot::MarkReleased(double now) {
    releasedAt_ = now;
    releasedAtReal_ = engine::Time::unscaledTime();
    aim_ = Aim::Released;
    releasedFrames_ = 0;
}

// The launcher takes the release in its next update; the next parcel waits until this one
// has left the hand, or the two would knock each other off their arcs.
void AutoplayBot::WaitForRelease() {
    ++releasedFrames_;
    if (releasedFrames_ >= kReleaseFrames && engine::Time::unscaledTime() >= releasedAtReal_ + kThrowSpacing) aim_ = Aim::Idle;
}

std::string AutoplayBot::ReportJson(uint64_t seed) const {
    engine::Json plays = engine::Json::array();
    int won = 0;
    for (const PlayResult& r : results_) {
        won += r.won ? 1 : 0;
        engine::Json zones = engine::Json::array();
        for (double z : r.zones) zones.push_back(std::round(z * 10) / 10);
        plays.push_back({{"level", r.level},
                         {"won", r.won},
                         {"delivered", r.delivered},
                         {"targets", r.targets},
                         {"accuracy", std::round(static_cast<double>(r.accuracy) * 100) / 100},
                         {"coins", r.coins},
                         {"seconds", std::round(r.seconds * 10) / 10},
                         {"frames", r.frames},
                         {"throws", r.throws},
                         {"zones", zones},
                         {"firstZoneAt", std::round(r.firstZoneAt * 10) / 10},
                         {"zoneInCountIn", r.zoneInCountIn},
                         {"longestFlight", std::round(r.longestFlight * 10) / 10},
                         {"longestAfterClose", std::round(r.longestAfterClose * 10) / 10},
                         {"parcelsAstray", r.parcelsAstray},
                         {"cause", r.cause}});
        if (r.person) {
            plays.back()["hazardsMet"] = r.hazardsMet;
            plays.back()["hazardsDodged"] = r.hazardsDodged;
        }
    }
    engine::Json report = {
        {"seed", seed}, {"plays", plays}, {"won", won}, {"lost", static_cast<int>(results_.size()) - won}, {"stuck", stuck_}};
    return report.dump(2) + "\n";
}

}  // namespace autoplay
