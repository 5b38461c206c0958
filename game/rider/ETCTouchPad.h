#pragma once
// A touch area of the game-play HUD. The landing-point pad aims the marker and throws; the
// rider-control pad leans the rider and shifts him within the road. Its two axes turn each
// frame's drag delta into values, direction events and direct actions.
#include "platform/engine/core/Math.h"
#include "platform/engine/core/SceneEvent.h"
#include "platform/engine/ui/PointerEvents.h"
#include "platform/touch/ETCAxis.h"
#include "platform/touch/ETCBase.h"

namespace engine {
class Image;
}
class PlayerIK;

class ETCTouchPad : public touch::ETCBase,
                    public engine::IPointerDownHandler,
                    public engine::IBeginDragHandler,
                    public engine::IDragHandler,
                    public engine::IPointerUpHandler,
                    public engine::IPointerEnterHandler,
                    public engine::IPointerExitHandler {
public:
    engine::SceneEvent<> onMoveStart;
    engine::SceneEvent<engine::Vector2> onMove;
    engine::SceneEvent<engine::Vector2> onMoveSpeed;
    engine::SceneEvent<> onMoveEnd;
    engine::SceneEvent<> onTouchStart;
    engine::SceneEvent<> onTouchUp;
    engine::SceneEvent<> OnDownUp, OnDownDown, OnDownLeft, OnDownRight;
    engine::SceneEvent<> OnPressUp, OnPressDown, OnPressLeft, OnPressRight;
    touch::ETCAxis axisX{"Horizontal", "Horizontal"};
    touch::ETCAxis axisY{"Vertical", "Vertical"};
    touch::ETCAxis PlayerSet;
    bool isDPI = false;
    engine::Ref<engine::Component> PckgLnchrRef;  // the rider's PackageLauncher
    engine::Ref<PlayerIK> PlayerIkRef;
    bool PlayerTouchPad = false;
    engine::Ref<engine::Transform> PlayerRef;
    bool TouchMoveEnd = false;

    // Bound to pad events in the scene.
    void GeneratePackage();
    void LaunchPackage();
    void LeanForward();
    void LeanBack();
    void LeanLeft();
    void LeanRight();
    void ResetLeans();
    void MoveEnd();
    // The drag of this frame that a sideways lean must pass (20 at 60 frames a second).
    static float LeanThreshold();
    static constexpr float kLeanSwipe = 20;

    void OnCreated() override;
    void OnEnable() override;
    // A pad switched off under a finger lets go of it, raising nothing (no lift happened).
    void OnDisable() override;
    void Start() override;

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnBeginDrag(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    void OnPointerEnter(engine::PointerEventData& e) override;
    void OnPointerExit(engine::PointerEventData& e) override;

    static void Fields(engine::FieldList<ETCTouchPad>& f);

protected:
    void UpdateControlState() override;
    void DoActionBeforeEndOfFrame() override;
    void SetVisibleChanged(bool forceUnvisible) override;
    void SetActivatedChanged() override;

private:
    void UpdateTouchPad();
    void DirectionEvents(touch::ETCAxis& axis, float previous, bool horizontal);
    void ClearTouch();
    void AddDrag(engine::Vector2 delta);
    engine::Ref<engine::Image> cachedImage;
    engine::Vector2 tmpAxis{};
    engine::Vector2 OldTmpAxis{};
    engine::Ref<engine::SceneObject> previousDargObject;
    bool isOut = false;
    bool isOnTouch = false;
    bool cachedVisible = true;
};
