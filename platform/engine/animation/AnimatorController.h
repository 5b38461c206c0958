#pragma once
// A state machine as data (resource files "*.controller.json"):
//   {"parameters": [{"name": "ride", "type": "Bool"}, {"name": "FadeOut", "type": "Trigger"}],
//    "layers": [{"name": "Base", "defaultState": "Idle",
//      "states": [{"name": "Idle", "length": 1, "speed": 1, "loop": true,
//                  "clip": "idle", "timeParameter": "",
//                  "events": [{"time": 1, "function": "OnFadeCompleted"}],
//                  "tracks": [{"path": "", "component": "CanvasGroup", "field": "alpha",
//                              "keys": [{"time": 0, "value": 0}, {"time": 1, "value": 1}]}],
//                  "transitions": [{"to": "Ride", "hasExitTime": false, "duration": 0.25,
//                                   "conditions": [{"parameter": "ride", "mode": "If"}]}]}],
//      "anyStateTransitions": [...]}]}
// Event and key times are normalized (0 = start of the state, 1 = its end). A state that names
// a clip of the animator's model plays it and takes its length from it; a transition with a
// duration cross-fades the two states' clips for that many seconds (the new state is current
// from its start). A state with a time parameter takes its normalized time from that float
// parameter instead of the clock (a walk advanced by the distance walked).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Asset.h"
#include "platform/engine/core/Enum.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

template <> struct EnumNames<AnimatorParameterType> {
    static constexpr std::pair<AnimatorParameterType, const char*> entries[] = {
        {AnimatorParameterType::Float, "Float"},
        {AnimatorParameterType::Int, "Int"},
        {AnimatorParameterType::Bool, "Bool"},
        {AnimatorParameterType::Trigger, "Trigger"},
    };
};
template <> struct EnumNames<AnimatorConditionMode> {
    static constexpr std::pair<AnimatorConditionMode, const char*> entries[] = {
        {AnimatorConditionMode::If, "If"},           {AnimatorConditionMode::IfNot, "IfNot"},
        {AnimatorConditionMode::Greater, "Greater"}, {AnimatorConditionMode::Less, "Less"},
        {AnimatorConditionMode::Equals, "Equals"},   {AnimatorConditionMode::NotEqual, "NotEqual"},
    };
};

struct AnimatorParameter {
    std::string name;
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
    static void Fields(FieldList<AnimatorParameter>& f);
};

// If / IfNot test a bool or trigger; the others compare an int or float with threshold.
struct AnimatorCondition {
    std::string parameter;
    AnimatorConditionMode mode = AnimatorConditionMode::If;
    float threshold = 0;
    static void Fields(FieldList<AnimatorCondition>& f);
};

// Taken at once: the state changes in the frame it holds, and the pose fades over `duration`
// seconds (0: at once). With an exit time the state must have reached that
// normalized time (each loop for looping states when below 1); all conditions must hold.
struct AnimatorTransition {
    std::string to;
    bool hasExitTime = false;
    float exitTime = 1;
    bool canTransitionToSelf = false;  // any-state transitions only
    float duration = 0;                // seconds of cross-fade of the clips
    std::vector<AnimatorCondition> conditions;
    static void Fields(FieldList<AnimatorTransition>& f);
};

// Calls the method of that name on the components of the animator's object.
struct AnimatorEvent {
    float time = 0;
    std::string function;
    static void Fields(FieldList<AnimatorEvent>& f);
};

struct AnimatorKey {
    float time = 0;
    float value = 0;
    static void Fields(FieldList<AnimatorKey>& f);
};

// Drives a float field of a registered component type on the object found at `path`
// below the animator's object ("" = the object itself), linearly between keys.
struct AnimatorFloatTrack {
    std::string path;
    std::string component;
    std::string field;
    std::vector<AnimatorKey> keys;
    float Evaluate(float normalizedTime) const;
    static void Fields(FieldList<AnimatorFloatTrack>& f);
};

struct AnimatorState {
    std::string name;
    float length = 1;  // seconds at speed 1; the clip's length when the model has the clip
    float speed = 1;
    bool loop = false;
    std::string clip;           // the model's clip this state plays; empty: none
    std::string timeParameter;  // a float parameter that is this state's normalized time; empty: the clock
    std::vector<AnimatorEvent> events;
    std::vector<AnimatorFloatTrack> tracks;
    std::vector<AnimatorTransition> transitions;
    static void Fields(FieldList<AnimatorState>& f);
};

struct AnimatorLayer {
    std::string name;
    std::string defaultState;  // empty: the first state
    bool ikPass = true;        // OnIKPass is sent for this layer
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;
    int FindState(std::string_view name) const;  // -1 when missing
    static void Fields(FieldList<AnimatorLayer>& f);
};

class AnimatorController : public Asset {
public:
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;

    int FindParameter(std::string_view name) const;  // -1 when missing

    // Reads and checks a controller; null with the reasons in `error` when it is unusable.
    static std::shared_ptr<AnimatorController> FromJson(const Json& value, std::string* error = nullptr);
    static std::shared_ptr<AnimatorController> LoadFile(const std::string& filePath);
    static void Fields(FieldList<AnimatorController>& f);
};

// Lets Resources::Load<AnimatorController>("path") read "path.controller.json".
void RegisterAnimatorControllerLoader();

}  // namespace engine
