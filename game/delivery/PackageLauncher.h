#pragma once
// On the rider: inside a delivery zone, puts a parcel in the hand when the landing-point pad
// is touched, throws it along the ballistic arc to the landing-point marker when released,
// and computes that arc every frame (after all updates) as a 31-point line, shown only while a
// parcel is in the hand (a finger aims).
//
// The arc leaves the launch point, rises LineHeight above it and falls onto the marker under
// `gravity`; the same solve gives the preview and the launch velocity.
#include <vector>

#include "game/delivery/LaunchData.h"
#include "platform/engine/core/Component.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Template.h"

namespace engine {
template <class T> class FieldList;
class BoxCollider;
class LineRenderer;
class Rigidbody;
}  // namespace engine

class PackageLauncher : public engine::Component {
public:
    static constexpr int kPathPoints = 31;

    std::vector<engine::Template> PackageObj;       // parcel models (rigid body, box collider, DstryDlvryObj, tag "Package")
    int ItemNumber = 0;                             // model in use, drawn by the rider at left-hand zones
    float NewPckgDelay = 0.2f;                      // not read
    bool StartGnrtPackg = false;                    // request: a parcel in the hand next frame
    bool LaunchPackage = false;                     // request: throw the held parcel next frame
    engine::Ref<engine::Transform> InitialPoint;    // launch point; the held parcel rides on it
    engine::Ref<engine::Transform> PackgLandPoint;  // the landing-point marker
    engine::Ref<engine::LineRenderer> PrabLine;     // the arc preview
    float LineHeight = 25;                          // apex height above the launch point
    float gravity = -18;                            // vertical gravity of the arc (negative is down)
    bool UpdateLine = false;                        // compute the arc every frame (set by the rider in a zone)

    static void Fields(engine::FieldList<PackageLauncher>& f);

    void Update() override;
    void AfterAnimation() override;

    void GnrtNewPackg(int itemnumber);
    // Throws the held parcel; false (nothing thrown) without one or without a real flight.
    bool Launch();
    LaunchData CalculateLaunchData() const;
    void DrawPath();

    // The parcel in the hand, or null.
    engine::SceneObject* HeldPackage() const { return NewPackgRef.Get(); }

private:
    void ReportNoFlight(const char* what) const;

    engine::Ref<engine::SceneObject> NewPackgRef;
    engine::Ref<engine::Rigidbody> PackgRBRef;
    engine::Ref<engine::BoxCollider> NewPackgCollider;
    mutable bool noFlightReported = false;  // one log line per stretch of unusable marker positions
};
