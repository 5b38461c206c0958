#pragma once
// The bot's second way to play, as a person would: it looks only at the screen (where the
// camera shows the rider, the waiting houses, the landing marker and the people and cars;
// nothing off the screen), sees each picture a reaction time late, and acts by touches on
// the pads with a thumb's speed and a hand's aim error. It knows what its own fingers did
// since the picture it acts on, as a player does.
//
// The tally of hazards met and dodged is the referee's, not the player's: it reads the world.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/autoplay/Finger.h"
#include "app/autoplay/LanePlanner.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Object.h"

namespace engine {
class SceneObject;
}
class DetectPackage;
class ETCTouchPad;

namespace autoplay {

struct PersonTuning {
    double reaction = 0.3;      // real seconds from a picture to acting on it
    float aimError = 0.03f;     // share of the screen's shorter side an aim is off, at most, any way
    float thumbSpeed = 2400;    // pixels a real second a drag moves at most
    float onTarget = 0.02f;     // share of the screen's height: near enough to let go
    double aimLongest = 3.0;    // real seconds of aiming before letting go anyway
    double settle = 0.05;       // real seconds the marker takes to follow a move on the screen
    double throwSpacing = 0.2;  // real seconds from one throw to the next aim
    double rethrowAfter = 1.8;  // real seconds before a house thrown at is tried again (the parcel has landed)
    float groundHeight = 0;     // the road's level, where the feet of people and cars are seen to stand
};

class PersonPlay {
public:
    PersonPlay(Finger& steer, Finger& aim, uint32_t seed, PersonTuning tuning = {});

    void Reset();  // a new play: nothing seen yet
    // One frame: look at the screen, act on the picture of a reaction time ago.
    void Frame(ETCTouchPad* riderPad, ETCTouchPad* aimPad);
    int throws() const { return throws_; }
    std::function<void(const std::string&)> trace;  // a line for every throw, when set

private:
    struct Seen {
        const void* id = nullptr;
        engine::Vector2 screen{};
        engine::Vector3 ground{};  // where the screen point meets the road's level
        bool car = false;
    };
    struct Picture {
        double at = 0;  // real time
        bool riding = false, aiming = false;
        bool riderSeen = false, markerSeen = false;
        engine::Vector2 rider{}, marker{};
        engine::Vector3 riderGround{};
        std::vector<Seen> hazards, houses;
    };
    struct Move {
        double at;
        engine::Vector2 by;
    };

    Picture Look(bool riding, bool aiming) const;
    const Picture* Perceived() const;  // the newest picture a reaction time old
    const Picture* Before(const Picture& p, double seconds) const;
    engine::Vector2 MovedSince(const std::deque<Move>& moves, double t) const;
    void Drag(Finger& finger, std::deque<Move>& moves, engine::Vector2 by);
    void Steer(const Picture& p, ETCTouchPad& pad);
    void Aim(const Picture& p, ETCTouchPad& pad);
    void TrackLane(const Picture& p);
    void LetGo(const char* why);

    Finger& steer_;
    Finger& aim_;
    PersonTuning tuning_;
    std::mt19937 random_;
    std::deque<Picture> pictures_;
    std::deque<Move> steerMoves_, aimMoves_;

    // Where across the road he feels he is, and his way along it.
    float lane_ = 0;
    float laneGain_ = 0;  // road units a pixel of swipe moves him
    double laneAt_ = -1;
    engine::Vector3 laneHeading_{0, 0, 1};
    engine::Vector3 heading_{0, 0, 1};
    LanePlanner planner_;

    // Throwing.
    enum class Hand { Idle, Aiming, Thrown };
    Hand hand_ = Hand::Idle;
    const void* target_ = nullptr;
    engine::Vector2 offset_{};  // this throw's aim error, pixels
    engine::Vector2 plan_{};    // drag of the correction under way still to make, pixels
    // Where the marker was last seen (or, after a move, is thought to be).
    engine::Vector2 markerLast_{};
    double markerSeenAt_ = -1;
    bool markerKnown_ = false;
    double aimStarted_ = 0, thrownAt_ = 0, lastAimMove_ = 0;
    std::map<const void*, double> thrownAtHouse_;
    int throws_ = 0;
};

// Hazards met and dodged: a person or car that stood in the rider's way (across the road
// within reach of him) while ahead, and that he then passed (dodged) or that knocked him down.
class HazardTally {
public:
    void Reset();
    void Frame();        // after the frame's step
    void KnockedDown();  // the play was lost to a collision
    int met() const { return met_; }
    int dodged() const { return dodged_; }

private:
    struct Watch {
        bool inWay = false;
        bool counted = false;
    };
    std::map<const engine::SceneObject*, Watch> watched_;
    int met_ = 0, dodged_ = 0;
    bool down_ = false;
};

}  // namespace autoplay
