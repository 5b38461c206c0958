#pragma once
// The autoplay bot: plays the game as a player would, through touches only. It starts at
// the splash, accepts the consent dialog, presses Play, leans the rider out of the way of
// people and cars with swipes on the rider-control pad, drags the landing marker onto live
// houses in every delivery zone and lets go to throw, closes ads and dialogs, and presses
// Next or Retry on the result dialogs until it has played the plays asked for.
//
// It reads the scene to decide (where the rider, the marker, the houses and the traffic are)
// but acts only by queueing pointer events for the event system.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/autoplay/Finger.h"
#include "app/autoplay/LanePlanner.h"
#include "app/autoplay/PersonPlay.h"
#include "platform/engine/core/Object.h"

namespace engine {
class Button;
class SceneObject;
}  // namespace engine
class DetectPackage;
class ETCTouchPad;
class PackageLauncher;
class PlayerMovement;

namespace autoplay {

struct PlayResult {
    int level = 0;
    bool won = false;
    int delivered = 0;  // houses served in the play
    int targets = 0;    // live houses of the play
    float accuracy = 0;
    int coins = 0;       // coins the play paid
    double seconds = 0;  // from the start of the ride to its end, real time
    int frames = 0;
    int throws = 0;
    // Played as a person (reads only the screen): the hazards that stood in his way, and
    // those he passed without being knocked down.
    bool person = false;
    int hazardsMet = 0;
    int hazardsDodged = 0;
    std::string cause;  // what ended a lost play
    // Real seconds of each delivery zone, from its start trigger to its close.
    std::vector<double> zones;
    double firstZoneAt = -1;       // real seconds from the start of the ride to the first zone
    bool zoneInCountIn = false;    // a zone opened while the count-in was still up
    double longestFlight = 0;      // real seconds of the longest parcel flight
    double longestAfterClose = 0;  // real seconds a parcel still flew after its zone closed
    // Thrown parcels that did not come to rest where their arc ends: fell below it (through
    // the ground), stopped elsewhere, or went while the play was still on.
    int parcelsAstray = 0;
    std::vector<std::string> astray;  // one line each: what and where

    // "level 3 won: 7 of 9 delivered, accuracy 0.77, +30 coins, 41.2 s; zones 6.1 7.4 s"; played
    // as a person, "dodged 4 of 4" follows the houses served.
    std::string Line() const;
};

struct BotOptions {
    int plays = 3;
    int maxFramesPerPlay = 60 * 60 * 14;  // a play that takes longer counts as stuck
    int maxFramesToFirstPlay = 60 * 120;
    bool trace = false;        // a line for every press and every phase change
    bool throwParcels = true;  // off: every zone runs to its end trigger, as for a player who never throws
    bool steer = true;         // false: heads for the traffic instead (a play that is lost)
    // Plays as a person would: from the screen alone, a reaction time late, aiming off a little.
    bool person = false;
    uint32_t personSeed = 1;
};

class AutoplayBot {
public:
    explicit AutoplayBot(BotOptions options);

    // Reads the scene and queues this frame's touches; call before every engine step.
    void BeforeFrame();
    // Every play asked for has a result, or the bot gave up (stuck).
    bool Finished() const { return finished_; }
    bool Stuck() const { return stuck_; }
    const std::vector<PlayResult>& Results() const { return results_; }
    // The run as JSON: seed, results per play and the totals.
    std::string ReportJson(uint64_t seed) const;

    std::function<void(const std::string&)> onLine;  // one line per finished play

private:
    enum class Phase { Menus, Riding, Result };
    void Say(const std::string& line);
    bool PressUi();  // true when a press was made (or is being finished) this frame
    bool PressButton(engine::Button& button);
    void TrackPlay();
    void Ride();
    void Steer();
    void Throw();
    void StartAim(const PlayerMovement& rider, const engine::SceneObject& marker, double now);
    void KeepAiming(const ETCTouchPad& pad, const engine::SceneObject& marker, const PackageLauncher& launcher, double now);
    void ReleaseAt(DetectPackage& house, const engine::SceneObject& marker, const PackageLauncher& launcher, double now);
    void MarkReleased(double now);
    void WaitForRelease();
    DetectPackage* PickHouse(const PlayerMovement& rider, engine::Vector3 marker, double now) const;
    bool ParcelOnItsWay(const DetectPackage* house, double now) const;
    void ReleaseAll();
    void FinishPlay(bool won, const std::string& cause);
    void TimeZonesAndFlights();

    BotOptions options_;
    Finger uiFinger_{11};
    Finger steerFinger_{12};
    Finger aimFinger_{13};
    PersonPlay person_{steerFinger_, aimFinger_, options_.personSeed};
    HazardTally hazards_;
    int uiCooldown_ = 0;
    bool uiPressing_ = false;
    int progressWait_ = 0;  // frames before Play, Next or Retry may be tapped again

    Phase phase_ = Phase::Menus;
    bool finished_ = false;
    bool stuck_ = false;
    int frame_ = 0;
    int playFrames_ = 0;
    std::vector<PlayResult> results_;
    PlayResult current_;
    int coinsAtStart_ = 0;
    double startTime_ = 0;
    double endTime_ = -1;

    // Steering.
    LanePlanner planner_;
    std::map<const engine::SceneObject*, engine::Vector3> lastSeen_;
    float steerTarget_ = 0;

    // Throwing.
    enum class Aim { Idle, Aiming, Released };
    Aim aim_ = Aim::Idle;
    engine::Ref<DetectPackage> aimTarget_;
    int aimFrames_ = 0;
    int releasedFrames_ = 0;
    double releasedAt_ = 0;  // scaled time of the last throw
    double releasedAtReal_ = 0;
    std::map<const DetectPackage*, double> inFlightUntil_;  // scaled time a parcel lands by

    // Real-time figures of the play.
    double zoneStartedAt_ = -1;
    double zoneClosedAt_ = -1;
    struct Flight {
        engine::Ref<engine::SceneObject> parcel;
        double launchedAt = 0;
        bool zoneOpenAtLaunch = false;
        engine::Vector3 arcEnd{};  // the landing marker when it left the hand
        engine::Vector3 lastAt{};
        int stillFrames = 0;
        bool judged = false;  // landed (or astray) and judged once
    };
    void Astray(const Flight& f, const std::string& what, engine::Vector3 at);
    std::vector<Flight> flights_;
};

}  // namespace autoplay
