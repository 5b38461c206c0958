#pragma once
// One axis of a touch control: turns the frame's raw input into a value, a speed value and
// a direction state, and can act directly on a linked transform.
#include <functional>
#include <string>

#include "platform/engine/core/Math.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/Reflection.h"

namespace engine {
class SceneObject;
class Transform;
class Component;
}  // namespace engine

namespace touch {

enum class AxisState { None, Down, Press, Up, DownUp, DownDown, DownLeft, DownRight, PressUp, PressDown, PressLeft, PressRight };
enum class ActionOn { Down, Press };
enum class DirectAction {
    Rotate,
    RotateLocal,
    Translate,
    TranslateLocal,
    Scale,
    Force,
    RelativeForce,
    Torque,
    RelativeTorque,
    Jump
};
enum class AxisInfluenced { X, Y, Z };

class ETCAxis {
public:
    ETCAxis() = default;
    ETCAxis(std::string axisName, std::string keyAxis) : name(std::move(axisName)), inputAxis(std::move(keyAxis)) {}

    std::string name;
    bool enable = true;
    bool invertedAxis = false;
    float speed = 1;
    float axisValue = 0;
    float axisSpeedValue = 0;
    AxisState axisState = AxisState::None;
    ActionOn actionOn = ActionOn::Press;
    bool isEnertia = false;  // the value eases toward the input instead of jumping to it
    float inertia = 5;       // higher: slower easing
    float inertiaThreshold = 0.1f;
    engine::Ref<engine::Transform> directTransform;
    DirectAction directAction = DirectAction::TranslateLocal;
    AxisInfluenced axisInfluenced = AxisInfluenced::X;
    bool autoLinkTagPlayer = false;
    std::string autoLinkTagValue = "Player";
    engine::Ref<engine::SceneObject> linkedObject;
    engine::Ref<engine::Component> linkedMovement;  // set by the game's link hook; not read here
    std::string inputAxis;                          // the engine input axis used for keyboard simulation
    float jumpForce = 8;

    // Finds the auto-link target (first call and whenever the linked object went away).
    void InitAxis();
    // Feeds one frame of raw input; `dragging` tells whether a finger or key drives it.
    void UpdateAxis(float rawValue, bool dragging, float frameTime);
    void DoDirectAction();
    void DoGravity();  // the end-of-frame step
    void ResetAxis();

    engine::Vector3 InfluencedVector() const;

    // The game can take over the translate-local action (it limits the rider to the road);
    // returning false falls back to the plain local translation.
    using TranslateLocalHook = std::function<bool(ETCAxis& axis, engine::Vector3 influence, float speedValue)>;
    static void SetTranslateLocalHook(TranslateLocalHook hook);
    // Called when an axis links to an object, so the game can keep what it needs of it.
    using LinkHook = std::function<void(ETCAxis& axis, engine::SceneObject& linked)>;
    static void SetLinkHook(LinkHook hook);

    static void Fields(engine::FieldList<ETCAxis>& f);

private:
    void Relink();
    float frameTime_ = 0;
};

}  // namespace touch

template <> struct engine::EnumNames<touch::AxisState> {
    static constexpr std::pair<touch::AxisState, const char*> entries[] = {
        {touch::AxisState::None, "None"},           {touch::AxisState::Down, "Down"},
        {touch::AxisState::Press, "Press"},         {touch::AxisState::Up, "Up"},
        {touch::AxisState::DownUp, "DownUp"},       {touch::AxisState::DownDown, "DownDown"},
        {touch::AxisState::DownLeft, "DownLeft"},   {touch::AxisState::DownRight, "DownRight"},
        {touch::AxisState::PressUp, "PressUp"},     {touch::AxisState::PressDown, "PressDown"},
        {touch::AxisState::PressLeft, "PressLeft"}, {touch::AxisState::PressRight, "PressRight"}};
};
template <> struct engine::EnumNames<touch::ActionOn> {
    static constexpr std::pair<touch::ActionOn, const char*> entries[] = {{touch::ActionOn::Down, "Down"},
                                                                          {touch::ActionOn::Press, "Press"}};
};
template <> struct engine::EnumNames<touch::DirectAction> {
    static constexpr std::pair<touch::DirectAction, const char*> entries[] = {
        {touch::DirectAction::Rotate, "Rotate"},
        {touch::DirectAction::RotateLocal, "RotateLocal"},
        {touch::DirectAction::Translate, "Translate"},
        {touch::DirectAction::TranslateLocal, "TranslateLocal"},
        {touch::DirectAction::Scale, "Scale"},
        {touch::DirectAction::Force, "Force"},
        {touch::DirectAction::RelativeForce, "RelativeForce"},
        {touch::DirectAction::Torque, "Torque"},
        {touch::DirectAction::RelativeTorque, "RelativeTorque"},
        {touch::DirectAction::Jump, "Jump"}};
};
template <> struct engine::EnumNames<touch::AxisInfluenced> {
    static constexpr std::pair<touch::AxisInfluenced, const char*> entries[] = {
        {touch::AxisInfluenced::X, "X"}, {touch::AxisInfluenced::Y, "Y"}, {touch::AxisInfluenced::Z, "Z"}};
};
