/*
 * Turns two request flags into a parcel in the hand and a throw, and previews the throw's arc.
 * Update serves the spawn request before the throw request, so both can be met in one frame.
 * CalculateLaunchData is the single solve behind Launch and DrawPath, which keeps the line and the
 * flight in agreement. NewPackgRef marks the parcel in the hand: spawning sets it, while a throw
 * or the end of the zone clears it, and the line's visibility follows it.
 */
#include "game/delivery/PackageLauncher.h"

#include <cmath>
#include <string>

#include "game/delivery/DstryDlvryObj.h"
#include "game/gameplay/GameManager.h"
#include "game/gameplay/Zelk_GamePlay.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/physics/Collider.h"
#include "platform/engine/physics/Physics.h"
#include "platform/engine/physics/Rigidbody.h"
#include "platform/engine/render/LineRenderer.h"

using Marlowood::Zelkora::GamePlay::GameManager;

void PackageLauncher::Fields(engine::FieldList<PackageLauncher>& f) {
    using T = PackageLauncher;
    f.Add("PackageObj", &T::PackageObj)
        .Add("ItemNumber", &T::ItemNumber)
        .Add("NewPckgDelay", &T::NewPckgDelay)
        .Add("StartGnrtPackg", &T::StartGnrtPackg)
        .Add("LaunchPackage", &T::LaunchPackage)
        .Add("InitialPoint", &T::InitialPoint)
        .Add("PackgLandPoint", &T::PackgLandPoint)
        .Add("PrabLine", &T::PrabLine)
        .Add("LineHeight", &T::LineHeight)
        .Add("gravity", &T::gravity)
        .Add("UpdateLine", &T::UpdateLine);
}

void PackageLauncher::Update() {
    GameManager& gm = GameManager::Instance();
    if (StartGnrtPackg) {
        // Cleared even when the zone is closed, so an old request cannot spawn a parcel once the
        // next zone opens.
        StartGnrtPackg = false;
        if (!gm.PackagesEnd) GnrtNewPackg(ItemNumber);
    }
    if (gm.PackagesEnd) {
        // The zone is closed: a parcel still in the hand leaves the game.
        if (engine::SceneObject* held = NewPackgRef.Get()) engine::Destroy(held);
        NewPackgRef = nullptr;
        return;
    }
    if (LaunchPackage) {
        LaunchPackage = false;
        // A throw without a valid flight uses up the request but keeps the parcel in the hand, and
        // neither the count nor the animation runs.
        if (NewPackgRef && Launch()) {
            if (auto* gc = gm.GC.Get()) gc->PackagesCountUpdate();
            // The rider's arm plays the throw where his controller has one.
            if (auto* rider = GetComponentInChildren<engine::Animator>(); rider && rider->HasParameter("throw"))
                rider->SetTrigger("throw");
        }
    }
}

void PackageLauncher::AfterAnimation() {
    if (!UpdateLine) return;
    // The points are refreshed even with an empty hand, so the line already has the current arc
    // when it is switched on.
    DrawPath();
    // The arc shows only while a finger aims a parcel in the hand, and goes with the throw.
    if (engine::LineRenderer* line = PrabLine.Get()) line->SetEnabled(NewPackgRef.Get() != nullptr);
}

void PackageLauncher::GnrtNewPackg(int itemnumber) {
    engine::Transform* launchPoint = InitialPoint.Get();
    if (!launchPoint) {
        engine::Log::Error("PackageLauncher on " + sceneObject().name + ": no launch point (InitialPoint) set");
        return;
    }
    // Checked before the held parcel is destroyed, so a bad index logs an error and leaves the
    // hand as it was.
    if (itemnumber < 0 || itemnumber >= static_cast<int>(PackageObj.size()) || !PackageObj[itemnumber]) {
        engine::Log::Error("PackageLauncher on " + sceneObject().name + ": no parcel model at index " +
                           std::to_string(itemnumber) + " of " + std::to_string(PackageObj.size()));
        return;
    }
    // Only one parcel in the hand: one left over from a throw that could not fly goes first.
    if (engine::SceneObject* previous = NewPackgRef.Get()) engine::Destroy(previous);

    engine::SceneObject* parcel = engine::Spawn(PackageObj[itemnumber], launchPoint);
    if (!parcel) return;
    // The model's own rotation becomes its world rotation; it rides on the launch point.
    const engine::Quaternion own = parcel->transform().localRotation();
    parcel->transform().SetPosition(launchPoint->position());
    parcel->transform().SetRotation(own);

    NewPackgRef = parcel;
    PackgRBRef = parcel->GetComponent<engine::Rigidbody>();
    NewPackgCollider = parcel->GetComponent<engine::BoxCollider>();
    // Without this, gravity would pull the parcel off the launch point while it is held; Launch
    // turns it on again.
    if (engine::Rigidbody* body = PackgRBRef.Get()) body->useGravity = false;
    else engine::Log::Error("parcel model " + PackageObj[itemnumber].path + " has no rigid body");
}

bool PackageLauncher::Launch() {
    engine::SceneObject* parcel = NewPackgRef.Get();
    if (!parcel) return false;
    // Solved before anything is changed, so a failed solve leaves the parcel attached and ready
    // for another try.
    const LaunchData data = CalculateLaunchData();
    if (!data.HasFlight()) {
        ReportNoFlight("throw");
        return false;
    }
    // Detached first, so that the rider's further movement does not carry the parcel along in
    // flight.
    parcel->transform().SetParent(nullptr, true);
    // This is the gravity of the whole physics world, set to the value the arc was solved with.
    engine::Physics::SetGravity({0, gravity, 0});
    if (engine::Rigidbody* body = PackgRBRef.Get()) {
        body->constraints = engine::RigidbodyConstraints::None;
        body->useGravity = true;
        body->velocity = data.initialVelocity;
    }
    if (auto* lifetime = parcel->GetComponent<DstryDlvryObj>()) {
        lifetime->ApplyTorque = true;
        lifetime->DestroyObject(20);
        // It flies the previewed arc exactly and rests where the line ends.
        lifetime->FlyArc(parcel->transform().position(), data.initialVelocity, gravity, data.timeToTarget);
    } else {
        // Without its own clean-up a missed parcel would stay for good.
        engine::Destroy(parcel, 20);
    }
    if (engine::BoxCollider* box = NewPackgCollider.Get()) box->SetEnabled(true);
    // Only the hand's reference is dropped. The parcel lives on under its timed removal, and a
    // second request finds nothing to throw.
    NewPackgRef = nullptr;
    return true;
}

LaunchData PackageLauncher::CalculateLaunchData() const {
    const engine::Transform* from = InitialPoint.Get();
    const engine::Transform* to = PackgLandPoint.Get();
    // An empty result has a flight time of 0, so HasFlight is false and callers need no separate
    // error value.
    if (!from || !to) return {};
    const engine::Vector3 p = from->position();
    const engine::Vector3 l = to->position();
    const float h = LineHeight;
    const float g = gravity;
    const engine::Vector3 d{l.x - p.x, 0, l.z - p.z};
    const float dy = l.y - p.y;

    // Real flight times need gravity pointing down, an apex at or above the launch point
    // and the marker below the apex.
    const float upSquared = g < 0 ? -2 * h / g : -1.0f;
    // Fall time squared from the apex. With h = 25, g = -18 and a marker 11 below the launch
    // point, this is 2 * (-36) / -18 = 4, while upSquared is 50 / 18, about 2.78. The flight then
    // takes about 1.67 + 2 = 3.67 seconds.
    const float downSquared = g < 0 ? 2 * (dy - h) / g : -1.0f;
    // Written as negated comparisons so that NaN fails too. A rise of zero is allowed, which lets
    // an arc with LineHeight 0 start at its apex.
    if (!(upSquared >= 0) || !(downSquared > 0)) return {};
    const float tUp = std::sqrt(upSquared);
    const float tDown = std::sqrt(downSquared);
    const float total = tUp + tDown;
    if (!(total > 0) || !std::isfinite(total)) return {};

    const float sign = g >= 0 ? 1.0f : -1.0f;
    // Gravity is negative by now, so sign is -1 and the speed comes out upward: h = 25 and g = -18
    // give sqrt(900) = 30.
    const float vUp = std::sqrt(-2 * g * h) * -sign;
    // A good solve ends the unusable stretch, so the next failure is logged again.
    noFlightReported = false;
    // Horizontal speed is constant over the flight: a marker 33 away with a total of 3.67 seconds
    // needs about 9 units per second.
    return LaunchData(d / total + engine::Vector3{0, vUp, 0}, total);
}

void PackageLauncher::DrawPath() {
    engine::LineRenderer* line = PrabLine.Get();
    const engine::Transform* from = InitialPoint.Get();
    if (!line || !from) return;
    const LaunchData data = CalculateLaunchData();
    if (!data.HasFlight()) {
        ReportNoFlight("preview");
        return;  // the last drawn arc stays until the marker is usable again
    }
    const engine::Vector3 p = from->position();
    if (line->positionCount() != kPathPoints) line->SetPositionCount(kPathPoints);
    line->SetPosition(0, p);
    const engine::Vector3 fall{0, gravity, 0};
    for (int i = 1; i < kPathPoints; ++i) {
        // Dividing by kPathPoints - 1 makes the last index, 30, fall exactly on timeToTarget, so
        // the line ends at the marker.
        const float t = data.timeToTarget * static_cast<float>(i) / (kPathPoints - 1);
        line->SetPosition(i, p + data.initialVelocity * t + fall * (t * t / 2));
    }
}

void PackageLauncher::ReportNoFlight(const char* what) const {
    // Preview and throw share this flag, so a throw that fails after the preview has already
    // reported adds no second line.
    if (noFlightReported) return;
    noFlightReported = true;
    std::string why;
    // Tested in the order in which the solve gives up: missing points, then gravity, then the
    // heights.
    if (!InitialPoint || !PackgLandPoint) why = "no launch point or landing point set";
    else if (!(gravity < 0)) why = "gravity " + std::to_string(gravity) + " does not pull down";
    else why = "landing point at or above the apex (" + std::to_string(LineHeight) + " above the launch point)";
    engine::Log::Warning(std::string("PackageLauncher on ") + sceneObject().name + ": " + why + ", no " + what);
}
