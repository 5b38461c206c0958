/*
 * Turns a JSON description of a state machine into a checked controller object, or refuses it with
 * the full list of reasons. The field tables tie JSON member names to struct members, and
 * ReadRecord fills the whole tree through them. FromJson then uses the two name lookups to prove
 * that references between parameters, states and transitions resolve, and sorts the track keys,
 * which the interpolation in Evaluate depends on. LoadFile adds the file reading and logging
 * around it, and the registered loader makes that reachable through Resources.
 */
#include "platform/engine/animation/AnimatorController.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"

namespace engine {

// The quoted names here and in the tables below are the member names used in the controller files,
// so changing one breaks existing files even though the code still compiles.
void AnimatorParameter::Fields(FieldList<AnimatorParameter>& f) {
    f.Add("name", &AnimatorParameter::name)
        .Add("type", &AnimatorParameter::type)
        .Add("defaultFloat", &AnimatorParameter::defaultFloat)
        .Add("defaultInt", &AnimatorParameter::defaultInt)
        .Add("defaultBool", &AnimatorParameter::defaultBool);
}
void AnimatorCondition::Fields(FieldList<AnimatorCondition>& f) {
    f.Add("parameter", &AnimatorCondition::parameter)
        .Add("mode", &AnimatorCondition::mode)
        .Add("threshold", &AnimatorCondition::threshold);
}
void AnimatorTransition::Fields(FieldList<AnimatorTransition>& f) {
    f.Add("to", &AnimatorTransition::to)
        .Add("hasExitTime", &AnimatorTransition::hasExitTime)
        .Add("exitTime", &AnimatorTransition::exitTime)
        .Add("canTransitionToSelf", &AnimatorTransition::canTransitionToSelf)
        .Add("duration", &AnimatorTransition::duration)
        .Add("conditions", &AnimatorTransition::conditions);
}
void AnimatorEvent::Fields(FieldList<AnimatorEvent>& f) {
    f.Add("time", &AnimatorEvent::time).Add("function", &AnimatorEvent::function);
}
void AnimatorKey::Fields(FieldList<AnimatorKey>& f) { f.Add("time", &AnimatorKey::time).Add("value", &AnimatorKey::value); }
void AnimatorFloatTrack::Fields(FieldList<AnimatorFloatTrack>& f) {
    f.Add("path", &AnimatorFloatTrack::path)
        .Add("component", &AnimatorFloatTrack::component)
        .Add("field", &AnimatorFloatTrack::field)
        .Add("keys", &AnimatorFloatTrack::keys);
}
void AnimatorState::Fields(FieldList<AnimatorState>& f) {
    f.Add("name", &AnimatorState::name)
        .Add("length", &AnimatorState::length)
        .Add("speed", &AnimatorState::speed)
        .Add("loop", &AnimatorState::loop)
        .Add("clip", &AnimatorState::clip)
        .Add("timeParameter", &AnimatorState::timeParameter)
        .Add("events", &AnimatorState::events)
        .Add("tracks", &AnimatorState::tracks)
        .Add("transitions", &AnimatorState::transitions);
}
void AnimatorLayer::Fields(FieldList<AnimatorLayer>& f) {
    f.Add("name", &AnimatorLayer::name)
        .Add("defaultState", &AnimatorLayer::defaultState)
        .Add("ikPass", &AnimatorLayer::ikPass)
        .Add("states", &AnimatorLayer::states)
        .Add("anyStateTransitions", &AnimatorLayer::anyStateTransitions);
}
void AnimatorController::Fields(FieldList<AnimatorController>& f) {
    f.Add("name", &AnimatorController::name)
        .Add("parameters", &AnimatorController::parameters)
        .Add("layers", &AnimatorController::layers);
}

// Holds the first value before the first key and the last value after the last, and is linear
// between. Keys must be in ascending time order, as FromJson leaves them. With keys (0, 0), (0.5,
// 1), (0.5, 3), (1, 5), t = 0.75 falls in the last pair and gives 3 + 2 * (0.25 / 0.5) = 4. Two
// keys at one time make a step: t = 0.5 gives 1, and anything just above it starts from 3.
float AnimatorFloatTrack::Evaluate(float t) const {
    // A track without keys passes FromJson, so this case does occur; front() and back() below need
    // at least one key.
    if (keys.empty()) return 0;
    if (t <= keys.front().time) return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i) {
        const AnimatorKey& a = keys[i - 1];
        const AnimatorKey& b = keys[i];
        if (t <= b.time) {
            float span = b.time - a.time;
            return span <= 0 ? b.value : a.value + (b.value - a.value) * ((t - a.time) / span);
        }
    }
    return keys.back().value;
}

// Returns the first match, by exact, case-sensitive comparison. The duplicate check in FromJson
// relies on getting the lowest index.
int AnimatorLayer::FindState(std::string_view n) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == n) return static_cast<int>(i);
    return -1;
}

int AnimatorController::FindParameter(std::string_view n) const {
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].name == n) return static_cast<int>(i);
    return -1;
}

namespace {
// Equality tests are for Int only: a Float parameter can be compared with Greater and Less but not
// with Equals or NotEqual. A new mode needs a case here, or the final return rejects every
// condition that uses it.
bool ConditionFits(AnimatorConditionMode mode, AnimatorParameterType type) {
    using M = AnimatorConditionMode;
    using T = AnimatorParameterType;
    switch (mode) {
        case M::If:
        case M::IfNot:
            return type == T::Bool || type == T::Trigger;
        case M::Greater:
        case M::Less:
            return type == T::Int || type == T::Float;
        case M::Equals:
        case M::NotEqual:
            return type == T::Int;
    }
    return false;
}
}  // namespace

// Problems are gathered rather than returned one at a time, so one load reports them all. Any
// single problem makes the result null.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(const Json& value, std::string* error) {
    auto controller = std::make_shared<AnimatorController>();
    std::vector<std::string> problems;
    ReadContext ctx{"animator controller", ""};
    if (!ReadRecord(value, *controller, ctx)) problems.push_back("not a JSON object");
    else if (ctx.errors) problems.push_back("some members have the wrong kind");
    if (controller->layers.empty()) problems.push_back("no layers");
    for (size_t p = 0; p < controller->parameters.size(); ++p) {
        const auto& name = controller->parameters[p].name;
        // The lookup yields the first index of a name, so a later copy finds an index other than
        // its own. With "ride" at 0 and 2, only p = 2 is reported.
        if (name.empty()) problems.push_back("a parameter has no name");
        else if (controller->FindParameter(name) != static_cast<int>(p)) problems.push_back("parameter \"" + name + "\" twice");
    }
    // Shared by state and any-state transitions; `where` is the prefix that tells them apart in
    // the message. The target is looked up in the same layer, so a transition cannot lead into
    // another one.
    auto checkTransition = [&](const AnimatorLayer& layer, const AnimatorTransition& t, const std::string& where) {
        if (layer.FindState(t.to) < 0) problems.push_back(where + ": no state \"" + t.to + "\"");
        if (!t.hasExitTime && t.conditions.empty()) problems.push_back(where + ": neither an exit time nor a condition");
        // Written as a negated >= so that NaN, which fails every comparison, is rejected too; 0 is
        // allowed. The length check below works the same way.
        if (!(t.duration >= 0)) problems.push_back(where + ": negative duration");
        for (const auto& c : t.conditions) {
            int p = controller->FindParameter(c.parameter);
            if (p < 0) problems.push_back(where + ": no parameter \"" + c.parameter + "\"");
            else if (!ConditionFits(c.mode, controller->parameters[p].type))
                problems.push_back(where + ": condition " + EnumToString(c.mode) + " does not fit \"" + c.parameter + "\"");
        }
    };
    for (const auto& layer : controller->layers) {
        std::string ln = "layer \"" + layer.name + "\"";
        if (layer.states.empty()) problems.push_back(ln + " has no states");
        // An empty default is accepted because it stands for the first state, which is why a layer
        // without states is reported separately.
        if (!layer.defaultState.empty() && layer.FindState(layer.defaultState) < 0)
            problems.push_back(ln + ": no default state \"" + layer.defaultState + "\"");
        for (size_t s = 0; s < layer.states.size(); ++s) {
            const auto& st = layer.states[s];
            std::string sn = ln + " state \"" + st.name + "\"";
            if (layer.FindState(st.name) != static_cast<int>(s)) problems.push_back(sn + " twice");
            if (!(st.length >= 0)) problems.push_back(sn + ": negative length");
            if (!st.timeParameter.empty()) {
                // Only the time parameter is checked, not the clip: clips belong to the animator's
                // model, which is not known here.
                int p = controller->FindParameter(st.timeParameter);
                if (p < 0 || controller->parameters[p].type != AnimatorParameterType::Float)
                    problems.push_back(sn + ": time parameter \"" + st.timeParameter + "\" is not a Float parameter");
            }
            for (const auto& t : st.transitions) checkTransition(layer, t, sn + " transition");
            // An empty path is legal, since it means the animator's own object.
            for (const auto& track : st.tracks)
                if (track.component.empty() || track.field.empty()) problems.push_back(sn + ": a track names no component field");
        }
        for (const auto& t : layer.anyStateTransitions) checkTransition(layer, t, ln + " any-state transition");
    }
    if (!problems.empty()) {
        std::string text;
        // Gives a single line such as "no layers; a parameter has no name".
        for (const auto& p : problems) text += (text.empty() ? "" : "; ") + p;
        if (error) *error = text;
        return nullptr;
    }
    // Puts the keys in the order Evaluate needs. The sort is stable so that keys with equal times
    // keep their file order, which decides the direction of a step.
    for (auto& layer : controller->layers)
        for (auto& st : layer.states)
            for (auto& track : st.tracks)
                std::stable_sort(track.keys.begin(), track.keys.end(),
                                 [](const AnimatorKey& a, const AnimatorKey& b) { return a.time < b.time; });
    return controller;
}

std::shared_ptr<AnimatorController> AnimatorController::LoadFile(const std::string& filePath) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) {
        Log::Error("animator controller cannot be read: " + filePath);
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns parse exceptions off; bad text, an empty file included, comes back
    // as a discarded value and is tested below.
    Json value = Json::parse(text.str(), nullptr, false);
    if (value.is_discarded()) {
        Log::Error("animator controller is not valid JSON: " + filePath);
        return nullptr;
    }
    std::string error;
    auto controller = FromJson(value, &error);
    if (!controller) Log::Error("animator controller " + filePath + " is unusable: " + error);
    return controller;
}

// Must run before the first controller is loaded through Resources. A failed load has already been
// logged by LoadFile and is passed on as null.
void RegisterAnimatorControllerLoader() {
    Resources::RegisterLoader(
        typeid(AnimatorController), {".controller.json"},
        [](const std::string& file) -> std::shared_ptr<Asset> { return AnimatorController::LoadFile(file); });
}

}  // namespace engine
