/*
 * Turns a finger's drag, or simulated keys, into values on two axes and raises move, touch and
 * direction events from them. The pointer handlers only gather raw movement into tmpAxis and track
 * the holding finger in pointId; UpdateTouchPad then feeds that movement to the axes once per
 * update, compares the result with the previous values and raises the events. A second group of
 * methods passes gestures on to the active rider, setting flags on his parcel launcher by field
 * name and calling his PlayerIK to lean or straighten up.
 */
#include "game/rider/ETCTouchPad.h"

#include <algorithm>

#include "game/rider/ComponentLinks.h"
#include "game/rider/PlayerIK.h"
#include "game/rider/RoadClamps.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/Input.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/ui/Image.h"

using namespace engine;
using touch::AxisState;

void ETCTouchPad::Fields(FieldList<ETCTouchPad>& f) {
    f.Inherit<touch::ETCBase>()
        .Add("onMoveStart", &ETCTouchPad::onMoveStart)
        .Add("onMove", &ETCTouchPad::onMove)
        .Add("onMoveSpeed", &ETCTouchPad::onMoveSpeed)
        .Add("onMoveEnd", &ETCTouchPad::onMoveEnd)
        .Add("onTouchStart", &ETCTouchPad::onTouchStart)
        .Add("onTouchUp", &ETCTouchPad::onTouchUp)
        .Add("OnDownUp", &ETCTouchPad::OnDownUp)
        .Add("OnDownDown", &ETCTouchPad::OnDownDown)
        .Add("OnDownLeft", &ETCTouchPad::OnDownLeft)
        .Add("OnDownRight", &ETCTouchPad::OnDownRight)
        .Add("OnPressUp", &ETCTouchPad::OnPressUp)
        .Add("OnPressDown", &ETCTouchPad::OnPressDown)
        .Add("OnPressLeft", &ETCTouchPad::OnPressLeft)
        .Add("OnPressRight", &ETCTouchPad::OnPressRight)
        .Add("axisX", &ETCTouchPad::axisX)
        .Add("axisY", &ETCTouchPad::axisY)
        .Add("PlayerSet", &ETCTouchPad::PlayerSet)
        .Add("isDPI", &ETCTouchPad::isDPI)
        .Add("PckgLnchrRef", &ETCTouchPad::PckgLnchrRef)
        .Add("PlayerIkRef", &ETCTouchPad::PlayerIkRef)
        .Add("PlayerTouchPad", &ETCTouchPad::PlayerTouchPad)
        .Add("PlayerRef", &ETCTouchPad::PlayerRef)
        .Add("TouchMoveEnd", &ETCTouchPad::TouchMoveEnd)
        .Method("GeneratePackage", &ETCTouchPad::GeneratePackage)
        .Method("LaunchPackage", &ETCTouchPad::LaunchPackage)
        .Method("LeanForward", &ETCTouchPad::LeanForward)
        .Method("LeanBack", &ETCTouchPad::LeanBack)
        .Method("LeanLeft", &ETCTouchPad::LeanLeft)
        .Method("LeanRight", &ETCTouchPad::LeanRight)
        .Method("ResetLeans", &ETCTouchPad::ResetLeans)
        .Method("MoveEnd", &ETCTouchPad::MoveEnd);
}

void ETCTouchPad::OnCreated() {
    ETCBase::OnCreated();
    // Taken once, at creation; OnEnable tests this copy and not the current visible_.
    cachedVisible = visible_;
    cachedImage = GetComponent<Image>();
}

void ETCTouchPad::OnEnable() {
    if (!cachedVisible)
        if (Image* img = cachedImage.Get()) img->color = {0, 0, 0, 0};
    if (allowSimulationStandalone && enableKeySimulation) SetVisible(visibleOnStandalone);
}

void ETCTouchPad::OnDisable() {
    // A disabled pad receives no pointer-up: unless it forgets the finger now, the next touch
    // of that pointer id (the mouse is always 0) would find the pad still held.
    previousDargObject = nullptr;
    // ClearTouch leaves isOut alone, so it is reset separately here.
    isOut = false;
    ClearTouch();
}

void ETCTouchPad::Start() {
    ETCBase::Start();
    tmpAxis = OldTmpAxis = Vector2::Zero();
    axisX.InitAxis();
    axisY.InitAxis();
}

void ETCTouchPad::UpdateControlState() {
    // The events go out before the references below are refreshed, so a handler raised in the
    // update where the rider changes still meets the old reference. The forwarding methods do
    // nothing while theirs is null.
    UpdateTouchPad();
    // The riders not chosen are hidden: follow the active one.
    if (!PckgLnchrRef || !PckgLnchrRef->sceneObject().activeInHierarchy())
        if (SceneObject* player = SceneObject::FindWithTag("Player"))
            PckgLnchrRef = links::FindComponentNamed(*player, "PackageLauncher");
    if (!PlayerIkRef || !PlayerIkRef->sceneObject().activeInHierarchy())
        if (SceneObject* body = SceneObject::FindWithTag("PlayerChild")) PlayerIkRef = body->GetComponent<PlayerIK>();
}

void ETCTouchPad::UpdateTouchPad() {
    // Keys count only while no finger holds the pad, since this block overwrites tmpAxis and
    // isOnDrag. Any deflection becomes a full step: 0.3 gives 1, -0.3 gives -1.
    if (enableKeySimulation && !isOnTouch && activated_ && visible_) {
        isOnDrag = false;
        tmpAxis = Vector2::Zero();
        float h = Input::GetAxis(axisX.inputAxis), v = Input::GetAxis(axisY.inputAxis);
        if (h != 0) {
            isOnDrag = true;
            tmpAxis.x = h > 0 ? 1.0f : -1.0f;
        }
        if (v != 0) {
            isOnDrag = true;
            tmpAxis.y = v > 0 ? 1.0f : -1.0f;
        }
    }
    // Despite its name this holds the axes' processed values from the previous update, not raw
    // input. It must be read before UpdateAxis changes them, because the move end and the
    // direction events are found by comparing old with new.
    OldTmpAxis = {axisX.axisValue, axisY.axisValue};
    const float dt = Time::deltaTime();
    axisX.UpdateAxis(tmpAxis.x, isOnDrag, dt);
    axisY.UpdateAxis(tmpAxis.y, isOnDrag, dt);

    if (axisX.axisValue != 0 || axisY.axisValue != 0) {
        using touch::ActionOn;
        // DirectionEvents runs further down, so a DownLeft or DownUp state it sets can be acted on
        // here no earlier than the next update.
        if (axisX.actionOn == ActionOn::Press ||
            (axisX.axisState == AxisState::DownLeft || axisX.axisState == AxisState::DownRight))
            axisX.DoDirectAction();
        if (axisY.actionOn == ActionOn::Press || (axisY.axisState == AxisState::DownUp || axisY.axisState == AxisState::DownDown))
            axisY.DoDirectAction();
        onMove.Raise({axisX.axisValue, axisY.axisValue});
        onMoveSpeed.Raise({axisX.axisSpeedValue, axisY.axisSpeedValue});
    } else if (OldTmpAxis.x != 0 || OldTmpAxis.y != 0) {
        // Raised once, in the update where both values have reached zero after at least one was
        // not. One axis stopping while the other still moves is no end.
        onMoveEnd.Raise();
    }
    DirectionEvents(axisX, OldTmpAxis.x, true);
    DirectionEvents(axisY, OldTmpAxis.y, false);
    tmpAxis = Vector2::Zero();  // raw input is consumed once
}

// Raises one axis's direction events. The sign of an inverted axis is flipped back first: a
// horizontal value of -3 on an inverted axis gives v = 3 and raises OnDownRight.
void ETCTouchPad::DirectionEvents(touch::ETCAxis& axis, float previous, bool horizontal) {
    const float v = (axis.invertedAxis ? -1.0f : 1.0f) * axis.axisValue;
    const AxisState downPositive = horizontal ? AxisState::DownRight : AxisState::DownUp;
    const AxisState downNegative = horizontal ? AxisState::DownLeft : AxisState::DownDown;
    const AxisState pressPositive = horizontal ? AxisState::PressRight : AxisState::PressUp;
    const AxisState pressNegative = horizontal ? AxisState::PressLeft : AxisState::PressDown;
    SceneEvent<>& onDownPositive = horizontal ? OnDownRight : OnDownUp;
    SceneEvent<>& onDownNegative = horizontal ? OnDownLeft : OnDownDown;
    SceneEvent<>& onPressPositive = horizontal ? OnPressRight : OnPressUp;
    SceneEvent<>& onPressNegative = horizontal ? OnPressLeft : OnPressDown;
    // Only a start from zero raises a Down event; later updates raise Press. Horizontal values 0,
    // 5, 8, 0 on an axis that is not inverted give OnDownRight, OnPressRight, then state None with
    // no event. A jump from 5 straight to -4 raises OnPressLeft without an OnDownLeft.
    if (previous == 0 && axis.axisValue != 0) {
        if (v > 0) {
            axis.axisState = downPositive;
            onDownPositive.Raise();
        } else if (v < 0) {
            axis.axisState = downNegative;
            onDownNegative.Raise();
        }
    } else if (axis.axisState != AxisState::None) {
        if (v > 0) {
            axis.axisState = pressPositive;
            onPressPositive.Raise();
        } else if (v < 0) {
            axis.axisState = pressNegative;
            onPressNegative.Raise();
        } else {
            // This also clears the Down state OnPointerDown puts on axisX when the finger has not
            // moved by the next update.
            axis.axisState = AxisState::None;
        }
    }
}

void ETCTouchPad::DoActionBeforeEndOfFrame() {
    axisX.DoGravity();
    axisY.DoGravity();
}

void ETCTouchPad::OnPointerDown(PointerEventData& e) {
    // A pointId of -1 means the pad is free; while one finger holds it, others are ignored.
    if (!activated_ || pointId != -1) return;
    axisX.axisState = AxisState::Down;
    tmpAxis = e.delta;
    isOut = false;
    isOnTouch = true;
    pointId = e.pointerId;
    onTouchStart.Raise();
}

// With a press at x = 100 and a first drag event at 115 whose delta is 4, this adds 115 - 4 - 100
// = 11. The last 4 is left out because OnDrag adds the event's delta itself.
void ETCTouchPad::OnBeginDrag(PointerEventData& e) {
    if (e.pointerId != pointId) return;
    onMoveStart.Raise();
    // The way the finger went before it counted as a drag is part of the swipe too.
    if (activated_ && !isOut) AddDrag(e.position - e.delta - e.pressPosition);
}

void ETCTouchPad::OnDrag(PointerEventData& e) {
    if (!activated_ || isOut || e.pointerId != pointId) return;
    isOnTouch = true;
    isOnDrag = true;
    AddDrag(e.delta);
}

// Every drag of the frame adds up: a screen that reports several moves a frame (a browser
// at a low frame rate) loses none of the finger's path.
void ETCTouchPad::AddDrag(Vector2 delta) {
    // Scales pixels to hundredths of an inch, so a swipe of one physical length counts alike on
    // different screens: 40 pixels at 200 dpi become 20.
    if (isDPI) delta = delta / Screen::dpi() * 100.0f;
    if (!axisX.enable) delta.x = 0;
    if (!axisY.enable) delta.y = 0;
    tmpAxis = tmpAxis + delta;
}

void ETCTouchPad::OnPointerUp(PointerEventData& e) {
    if (e.pointerId != pointId) return;
    isOnDrag = false;
    isOnTouch = false;
    tmpAxis = OldTmpAxis = Vector2::Zero();
    axisX.axisState = axisY.axisState = AxisState::None;
    // If either axis has inertia, neither is reset here, and onMoveEnd is left to UpdateTouchPad
    // once both values reach zero.
    if (!axisX.isEnertia && !axisY.isEnertia) {
        axisX.ResetAxis();
        axisY.ResetAxis();
        onMoveEnd.Raise();
    }
    onTouchUp.Raise();
    // The finger was pressed on another object before it slid in, and OnPointerEnter redirected
    // its events to this pad, so that object learns of the release from here.
    if (SceneObject* previous = previousDargObject.Get()) {
        previousDargObject = nullptr;
        PointerEvents::Execute<IPointerUpHandler>(previous, e, &IPointerUpHandler::OnPointerUp);
    }
    // Freed last, so the pad still counts as held while the handlers above run.
    pointId = -1;
}

void ETCTouchPad::OnPointerExit(PointerEventData& e) {
    // With isSwipeOut set, the finger keeps the pad after leaving its area; otherwise leaving
    // counts as a release.
    if (e.pointerId != pointId || isSwipeOut) return;
    isOut = true;
    OnPointerUp(e);
}

// Lets a finger pressed elsewhere take over a free, idle pad by sliding onto it.
void ETCTouchPad::OnPointerEnter(PointerEventData& e) {
    if (!isSwipeIn || axisX.axisState != AxisState::None || !activated_ || pointId != -1) return;
    SceneObject* from = e.pointerDrag ? e.pointerDrag.Get() : e.pointerPress.Get();
    // The pad never remembers itself, or OnPointerUp would forward the release back to it.
    if (from && from != &sceneObject()) previousDargObject = from;
    e.pointerDrag = &sceneObject();
    e.pointerPress = &sceneObject();
    OnPointerDown(e);
}

void ETCTouchPad::SetVisibleChanged(bool forceUnvisible) {
    float v = visible_ && !forceUnvisible ? 1.0f : 0.0f;
    // All four channels are overwritten, so a visible pad's image becomes plain white whatever
    // tint it had.
    if (Image* img = cachedImage.Get()) img->color = {v, v, v, v};
}

void ETCTouchPad::SetActivatedChanged() {
    if (!activated_) ClearTouch();
}

// Forgets the finger as OnPointerUp does, but raises no events and forwards no release.
void ETCTouchPad::ClearTouch() {
    isOnTouch = false;
    isOnDrag = false;
    tmpAxis = OldTmpAxis = Vector2::Zero();
    axisX.axisState = axisY.axisState = AxisState::None;
    if (!axisX.isEnertia && !axisY.isEnertia) {
        axisX.ResetAxis();
        axisY.ResetAxis();
    }
    pointId = -1;
}

void ETCTouchPad::GeneratePackage() {
    // Only sets a flag by name on the launcher, which this layer knows just as a Component.
    if (Component* launcher = PckgLnchrRef.Get()) links::SetField(*launcher, "StartGnrtPackg", true);
}

void ETCTouchPad::LaunchPackage() {
    if (Component* launcher = PckgLnchrRef.Get()) links::SetField(*launcher, "LaunchPackage", true);
}

void ETCTouchPad::LeanForward() {
    if (PlayerIK* ik = PlayerIkRef.Get()) ik->LeanForward();
}
void ETCTouchPad::LeanBack() {
    if (PlayerIK* ik = PlayerIkRef.Get()) ik->LeanBack();
}
// A sideways lean takes a swipe faster than 20 units in a 60th of a second: the frame's
// drag is measured against 20 scaled to the frame's real length, so the same swipe leans
// at any frame rate.
float ETCTouchPad::LeanThreshold() {
    // The cap keeps one very long frame from raising the threshold without limit.
    const float dt = std::min(Time::unscaledDeltaTime(), Time::maximumDeltaTime());
    // At 30 frames a second the factor is 2 and the threshold 40: an axis value of 30 leans in a
    // 60th of a second but not in a 30th. A zero frame time uses the plain 20.
    return kLeanSwipe * (dt > 0 ? dt / kRoadShiftFrame : 1.0f);
}
void ETCTouchPad::LeanLeft() {
    // Cleared even when the swipe is too slow to lean, so the next MoveEnd straightens the rider
    // in any case.
    TouchMoveEnd = false;
    if (PlayerIK* ik = PlayerIkRef.Get(); ik && axisX.axisValue < -LeanThreshold()) ik->LeanLeft();
}
void ETCTouchPad::LeanRight() {
    TouchMoveEnd = false;
    if (PlayerIK* ik = PlayerIkRef.Get(); ik && axisX.axisValue > LeanThreshold()) ik->LeanRight();
}
// Not gated by TouchMoveEnd, and leaves it unchanged.
void ETCTouchPad::ResetLeans() {
    if (PlayerIK* ik = PlayerIkRef.Get()) ik->ResetLean();
}
void ETCTouchPad::MoveEnd() {
    // Repeated move ends do nothing until LeanLeft or LeanRight clears the flag again; forward and
    // back leans do not clear it.
    if (TouchMoveEnd) return;
    TouchMoveEnd = true;
    if (PlayerIK* ik = PlayerIkRef.Get()) ik->ResetLftRitLean();
}
