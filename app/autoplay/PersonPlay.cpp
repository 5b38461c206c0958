#include "app/autoplay/PersonPlay.h"

#include <algorithm>
#include <cmath>

#include "game/delivery/DetectPackage.h"
#include "game/delivery/MoveLandPoint.h"
#include "game/rider/ETCTouchPad.h"
#include "game/rider/PlayerMovement.h"
#include "game/rider/RoadClamps.h"
#include "game/world/AIDancing.h"
#include "game/world/FollowWaypoint.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/render/Camera.h"

namespace autoplay {

using engine::SceneObject;
using engine::Vector2;
using engine::Vector3;

namespace {

constexpr float kRoadHalfWidth = 4.3f;  // how far from the middle he lets himself go
constexpr float kKerb = 5;              // how far from the middle the road lets him go
constexpr float kTurnSeen = 0.8f;       // his way this far off the lane's (cosine): a turn
constexpr double kSpeedWindow = 0.1;    // real seconds between the two pictures a motion is judged from
constexpr double kMemory = 1.0;         // real seconds of pictures kept

Vector2 ScreenSize() { return {static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height())}; }

// Where on the screen a point is shown, if it is on the screen at all.
bool OnScreen(const engine::Camera& camera, Vector3 world, Vector2& screen) {
    const Vector3 s = camera.WorldToScreenPoint(world);
    const Vector2 size = ScreenSize();
    if (s.z <= 0 || s.x < 0 || s.y < 0 || s.x > size.x || s.y > size.y) return false;
    screen = {s.x, s.y};
    return true;
}

// Where a point of the screen meets the road's level: where a person judges things stand.
bool OnGround(const engine::Camera& camera, Vector2 screen, float level, Vector3& ground) {
    const engine::Ray ray = camera.ScreenPointToRay(screen);
    if (ray.direction.y > -1e-4f) return false;
    const float t = (level - ray.origin.y) / ray.direction.y;
    if (t <= 0) return false;
    ground = ray.GetPoint(t);
    return true;
}

Vector3 Flat(Vector3 v) {
    v.y = 0;
    const float m = v.Magnitude();
    return m > 1e-5f ? v / m : Vector3{0, 0, 1};
}

// A house still waiting for its parcel shows its beam.
bool Waiting(const DetectPackage* house) {
    if (!house || !house->sceneObject().activeInHierarchy() || house->PackageDetected) return false;
    auto* c = house->GetComponent<engine::Collider>();
    return c && c->enabled();
}

template <class Walker> void EachHazard(auto&& f) {
    for (Walker* w : engine::FindAll<Walker>())
        if (w->enabled()) f(w->sceneObject());
}

PlayerMovement* ShownRider() {
    SceneObject* o = SceneObject::FindWithTag("Player");
    return o ? o->GetComponent<PlayerMovement>() : nullptr;
}

}  // namespace

PersonPlay::PersonPlay(Finger& steer, Finger& aim, uint32_t seed, PersonTuning tuning)
    : steer_(steer), aim_(aim), tuning_(tuning), random_(seed) {}

void PersonPlay::Reset() {
    pictures_.clear();
    steerMoves_.clear();
    aimMoves_.clear();
    lane_ = 0;
    laneAt_ = -1;
    heading_ = {0, 0, 1};
    hand_ = Hand::Idle;
    target_ = nullptr;
    thrownAtHouse_.clear();
    throws_ = 0;
    markerKnown_ = false;
    markerSeenAt_ = -1;
}

PersonPlay::Picture PersonPlay::Look(bool riding, bool aiming) const {
    Picture p;
    p.at = engine::Time::unscaledTime();
    p.riding = riding;
    p.aiming = aiming;
    const engine::Camera* camera = engine::Camera::main();
    if (!camera) return p;
    const float level = tuning_.groundHeight;
    if (PlayerMovement* rider = ShownRider())
        p.riderSeen =
            OnScreen(*camera, rider->transform().position(), p.rider) && OnGround(*camera, p.rider, level, p.riderGround);
    auto seeHazard = [&](SceneObject& o) {
        Seen s{&o};
        s.car = o.CompareTag("CarAI");
        if (OnScreen(*camera, o.transform().position(), s.screen) && OnGround(*camera, s.screen, level, s.ground))
            p.hazards.push_back(s);
    };
    EachHazard<FollowWaypoint>(seeHazard);
    EachHazard<AIDancing>(seeHazard);
    if (aiming) {
        for (DetectPackage* house : engine::FindAll<DetectPackage>()) {
            Seen s{house};
            if (Waiting(house) && OnScreen(*camera, house->transform().position(), s.screen)) p.houses.push_back(s);
        }
        if (PlayerMovement* rider = ShownRider(); rider && rider->PackgLandPoint)
            p.markerSeen = OnScreen(*camera, rider->PackgLandPoint->transform().position(), p.marker);
    }
    return p;
}

const PersonPlay::Picture* PersonPlay::Perceived() const {
    const double seen = engine::Time::unscaledTime() - tuning_.reaction;
    for (auto it = pictures_.rbegin(); it != pictures_.rend(); ++it)
        if (it->at <= seen + 1e-9) return &*it;
    return nullptr;
}

const PersonPlay::Picture* PersonPlay::Before(const Picture& p, double seconds) const {
    for (auto it = pictures_.rbegin(); it != pictures_.rend(); ++it)
        if (it->at <= p.at - seconds + 1e-9) return &*it;
    return nullptr;
}

Vector2 PersonPlay::MovedSince(const std::deque<Move>& moves, double t) const {
    Vector2 sum{};
    for (const Move& m : moves)
        if (m.at > t) sum += m.by;
    return sum;
}

void PersonPlay::Drag(Finger& finger, std::deque<Move>& moves, Vector2 by) {
    finger.MoveBy(by);
    if (&finger == &steer_) lane_ = std::clamp(lane_ + by.x * laneGain_, -kKerb, kKerb);
    moves.push_back({engine::Time::unscaledTime(), by});
}

void PersonPlay::Frame(ETCTouchPad* riderPad, ETCTouchPad* aimPad) {
    const double now = engine::Time::unscaledTime();
    pictures_.push_back(Look(riderPad != nullptr, aimPad != nullptr));
    while (pictures_.size() > 2 && pictures_.front().at < now - kMemory) pictures_.pop_front();
    while (!steerMoves_.empty() && steerMoves_.front().at < now - kMemory) steerMoves_.pop_front();
    while (!aimMoves_.empty() && aimMoves_.front().at < now - kMemory) aimMoves_.pop_front();
    const Picture* p = Perceived();
    if (p) TrackLane(*p);
    // The hands act on the pads that are there now, as the picture of a moment ago asks.
    if (!p || !aimPad || !p->aiming) {
        if (aim_.down()) aim_.Up();
        if (hand_ == Hand::Aiming) hand_ = Hand::Idle;
    }
    if (!p || !riderPad || !p->riding) {
        if (steer_.down()) steer_.Up();
    }
    if (!p) return;
    if (aimPad && p->aiming) {
        if (steer_.down()) steer_.Up();
        Aim(*p, *aimPad);
    } else if (riderPad && p->riding) {
        Steer(*p, *riderPad);
    }
}

// The lane he feels he is in: how far his own swipes moved him (against the kerbs no
// farther) since the road last turned; a turn is seen as his way across the ground swinging
// away, and he takes the middle of the new road. His way is also the road's way ahead.
void PersonPlay::TrackLane(const Picture& p) {
    if (p.at <= laneAt_ || !p.riderSeen) return;
    const Picture* was = Before(p, kSpeedWindow);
    if (!was || !was->riderSeen) return;
    Vector3 way = p.riderGround - was->riderGround;
    way.y = 0;
    if (way.Magnitude() < 0.05f) return;  // hardly moving: nothing to tell his way by
    heading_ = Flat(way);
    if (laneAt_ < 0 || Vector3::Dot(heading_, laneHeading_) < kTurnSeen) {
        lane_ = 0;
        laneHeading_ = heading_;
    }
    laneAt_ = p.at;
}

void PersonPlay::Steer(const Picture& p, ETCTouchPad& pad) {
    const float gain = RoadShiftPerUnit(pad.axisX.speed);  // road units per pixel, as practice taught him
    laneGain_ = gain;
    const Vector3 forward = heading_, right = Vector3::Cross(Vector3::Up(), heading_);
    const float dt = engine::Time::unscaledDeltaTime();
    if (!p.riderSeen || gain <= 0 || dt <= 0) {
        if (steer_.down()) steer_.Up();
        return;
    }
    const Picture* was = Before(p, kSpeedWindow);
    const double span = was ? p.at - was->at : 0;
    float riderSpeed = 1;
    if (was && was->riderSeen && span > 0)
        riderSpeed = std::max(1.0f, Vector3::Dot(p.riderGround - was->riderGround, forward) / static_cast<float>(span));
    // What he sees, carried on to now by how it was moving.
    const float late = static_cast<float>(engine::Time::unscaledTime() - p.at);
    // Where he was across the road when the picture was taken: now less what he swiped since.
    const float laneSeen = lane_ - MovedSince(steerMoves_, p.at).x * gain;
    std::vector<Obstacle> obstacles;
    for (const Seen& h : p.hazards) {
        const Vector3 rel = h.ground - p.riderGround;
        Obstacle ob;
        ob.ahead = Vector3::Dot(rel, forward);
        ob.lateral = laneSeen + Vector3::Dot(rel, right);
        if (was && span > 0)
            for (const Seen& before : was->hazards)
                if (before.id == h.id) {
                    const Vector3 v = (h.ground - before.ground) / static_cast<float>(span);
                    ob.aheadSpeed = Vector3::Dot(v, forward);
                    ob.lateralSpeed = Vector3::Dot(v, right);
                }
        ob.ahead += (ob.aheadSpeed - riderSpeed) * late;
        ob.lateral += ob.lateralSpeed * late;
        if (ob.ahead < -4 || ob.ahead > 45 || std::fabs(ob.lateral - lane_) > 20) continue;
        if (h.car) {
            ob.halfWidth = 1.0f;
            ob.halfLength = 2.0f;
        }
        obstacles.push_back(ob);
    }
    const float lateral = lane_;
    planner_.roadHalfWidth = kRoadHalfWidth;
    const float target = planner_.Plan(lateral, riderSpeed, obstacles).target;
    const float error = target - lateral;
    if (std::fabs(error) < 0.1f) {
        if (steer_.down()) steer_.Up();
        return;
    }
    const float step = tuning_.thumbSpeed * dt;
    float px = std::clamp(std::fabs(error) / gain, std::min(25.0f, step), step) * (error > 0 ? 1.0f : -1.0f);
    const Vector2 size = ScreenSize();
    if (!steer_.down()) {
        // From the side it moves away from, so the swipe has room to run.
        steer_.Down({px > 0 ? size.x * 0.08f : size.x * 0.92f, size.y * 0.3f});
        return;
    }
    const float next = steer_.position().x + px;
    if (next < size.x * 0.04f || next > size.x * 0.96f) {
        steer_.Up();  // out of room: lift and swipe again
        return;
    }
    Drag(steer_, steerMoves_, {px, 0});
}

void PersonPlay::Aim(const Picture& p, ETCTouchPad& pad) {
    const double now = engine::Time::unscaledTime();
    const Vector2 size = ScreenSize();
    const float gx = pad.axisX.speed / MoveLandPoint::kPadPixelsAtSpeed, gy = pad.axisY.speed / MoveLandPoint::kPadPixelsAtSpeed;
    if (p.markerSeen && p.at > markerSeenAt_) {
        markerLast_ = p.marker;
        markerSeenAt_ = p.at;
        markerKnown_ = true;
    }
    const Seen* house = nullptr;
    for (const Seen& h : p.houses)
        if (h.id == target_) house = &h;
    switch (hand_) {
        case Hand::Thrown:
            if (now < thrownAt_ + tuning_.throwSpacing) return;
            hand_ = Hand::Idle;
            [[fallthrough]];
        case Hand::Idle: {
            if ((!p.markerSeen && !markerKnown_) || gx <= 0 || gy <= 0) return;
            // The waiting house on the screen nearest the marker, not one a parcel is flying to.
            house = nullptr;
            float best = 1e9f;
            for (const Seen& h : p.houses) {
                if (auto it = thrownAtHouse_.find(h.id); it != thrownAtHouse_.end() && now < it->second + tuning_.rethrowAfter)
                    continue;
                const float d = (h.screen - markerLast_).Magnitude();
                if (d < best) {
                    best = d;
                    house = &h;
                }
            }
            if (!house) return;
            target_ = house->id;
            // Anywhere within the aim error of the point he means, as likely one place as another.
            std::uniform_real_distribution<float> unit(0, 1);
            const float reach = tuning_.aimError * std::min(size.x, size.y) * std::sqrt(unit(random_));
            const float angle = 6.2831853f * unit(random_);
            offset_ = {reach * std::cos(angle), reach * std::sin(angle)};
            aimStarted_ = now;
            lastAimMove_ = now;
            aim_.Down({size.x * 0.5f, size.y * 0.45f});
            aimMoves_.clear();
            plan_ = {};
            hand_ = Hand::Aiming;
            return;
        }
        case Hand::Aiming:
            break;
    }
    if (!house) {
        // Served meanwhile, or gone from the screen: lift (a throw as it stands) and look again.
        LetGo("target gone");
        return;
    }
    if (plan_.Magnitude() > 0.01f) {
        // A correction under way: the thumb runs it out at its own speed, without looking.
        const float step = tuning_.thumbSpeed * engine::Time::unscaledDeltaTime();
        const Vector2 px = plan_.Magnitude() > step ? plan_ * (step / plan_.Magnitude()) : plan_;
        Drag(aim_, aimMoves_, px);
        plan_ -= px;
        lastAimMove_ = now;
        return;
    }
    if (now > aimStarted_ + tuning_.aimLongest) {
        LetGo("out of time");
        return;
    }
    // The next look is at a picture taken once the marker has followed the last move.
    if (p.at < lastAimMove_ + tuning_.settle) return;
    Vector2 marker = p.marker;
    if (!p.markerSeen) {
        // Gone off the screen (left behind by the ride): fetch it back from the edge it left by.
        if (!markerKnown_) return;
        marker = {std::clamp(markerLast_.x, 0.0f, size.x), std::clamp(markerLast_.y, 0.0f, size.y)};
    }
    const Vector2 error = house->screen + offset_ - marker;
    if (p.markerSeen && error.Magnitude() < tuning_.onTarget * size.y) {
        LetGo("on target");
        return;
    }
    plan_ = {error.x / gx, error.y / gy};
    markerLast_ = marker + error;
}

void PersonPlay::LetGo(const char* why) {
    const double now = engine::Time::unscaledTime();
    if (trace) {
        // The referee's view of the throw: how far off the marker really is as it leaves the hand.
        char buf[240];
        Vector2 m{}, h{};
        const engine::Camera* camera = engine::Camera::main();
        PlayerMovement* rider = ShownRider();
        bool seen =
            camera && rider && rider->PackgLandPoint && OnScreen(*camera, rider->PackgLandPoint->transform().position(), m);
        for (DetectPackage* house : engine::FindAll<DetectPackage>())
            if (house == target_ && camera) seen = OnScreen(*camera, house->transform().position(), h) && seen;
        float apart = -1;
        for (DetectPackage* house : engine::FindAll<DetectPackage>())
            if (house == target_ && rider && rider->PackgLandPoint) {
                Vector3 d = house->transform().position() - rider->PackgLandPoint->transform().position();
                d.y = 0;
                apart = d.Magnitude();
            }
        std::snprintf(
            buf, sizeof buf,
            "person: throw (%s) after %.2f s, marker (%.0f, %.0f) house (%.0f, %.0f) aim off (%.0f, %.0f)%s, %.2f apart", why,
            now - aimStarted_, m.x, m.y, h.x, h.y, offset_.x, offset_.y, seen ? "" : " (not both seen)", apart);
        trace(buf);
    }
    aim_.Up();
    ++throws_;
    if (target_) thrownAtHouse_[target_] = now;
    thrownAt_ = now;
    hand_ = Hand::Thrown;
}

void HazardTally::Reset() {
    watched_.clear();
    met_ = dodged_ = 0;
    down_ = false;
}

void HazardTally::KnockedDown() {
    if (down_) return;
    down_ = true;
    ++met_;
}

void HazardTally::Frame() {
    PlayerMovement* rider = ShownRider();
    if (!rider || down_) return;
    const Vector3 at = rider->transform().position();
    const Vector3 fwd = Flat(rider->transform().forward());
    const Vector3 right = Vector3::Cross(Vector3::Up(), fwd);
    auto watch = [&](SceneObject& o) {
        const bool car = o.CompareTag("CarAI");
        const Vector3 rel = o.transform().position() - at;
        const float ahead = Vector3::Dot(rel, fwd), across = std::fabs(Vector3::Dot(rel, right));
        Watch& w = watched_[&o];
        if (w.counted) return;
        // In his way: ahead and across within his half width, its own and a little room.
        if (ahead > 0 && ahead < 40 && across < (car ? 1.0f : 0.35f) + 0.5f + 0.3f) w.inWay = true;
        if (w.inWay && ahead < -(car ? 2.0f : 0.35f) - 1.0f) {
            w.counted = true;
            ++met_;
            ++dodged_;
        }
    };
    EachHazard<FollowWaypoint>(watch);
    EachHazard<AIDancing>(watch);
}

}  // namespace autoplay
