#include "platform/engine/animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"

namespace engine {

namespace {
// Runs every enabled animator in the animation phase and their IK pass after it.
class AnimationService : public EngineService {
public:
    void Add(Animator* a) {
        if (std::find(animators_.begin(), animators_.end(), a) == animators_.end()) animators_.push_back(a);
    }
    void Remove(Animator* a) {
        const auto it = std::find(animators_.begin(), animators_.end(), a);
        if (it == animators_.end()) return;
        // While a pass runs its list stays in place: the place is cleared, and closed after.
        if (running_) {
            *it = nullptr;
            holes_ = true;
        } else {
            animators_.erase(it);
        }
    }

    void OnPhase(FramePhase phase) override {
        if (phase != FramePhase::Animation && phase != FramePhase::IK) return;
        // Events and call-ins may enable, disable or destroy animators while this runs; one
        // enabled during the pass waits for the next.
        struct Pass {
            AnimationService& s;
            explicit Pass(AnimationService& service) : s(service) { s.running_ = true; }
            ~Pass() {
                s.running_ = false;
                if (s.holes_) std::erase(s.animators_, nullptr);
                s.holes_ = false;
            }
        } pass(*this);
        const size_t count = animators_.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + 4 < count && animators_[i + 4]) __builtin_prefetch(animators_[i + 4]);
            Animator* a = animators_[i];
            if (!a || !a->isActiveAndEnabled()) continue;
            if (phase == FramePhase::Animation)
                a->UpdateAnimation(a->updateMode == AnimatorUpdateMode::UnscaledTime ? Time::unscaledDeltaTime()
                                                                                     : Time::deltaTime());
            else a->RunIKPass();
        }
    }

private:
    std::vector<Animator*> animators_;  // enabled ones, in the order enabled
    bool running_ = false;
    bool holes_ = false;
};

float Fraction(float x) { return x - std::floor(x); }
}  // namespace

struct Animator::Runtime {
    std::shared_ptr<AnimatorController> controller;
    struct Value {
        AnimatorParameterType type = AnimatorParameterType::Bool;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    std::vector<Value> values;  // by controller parameter index
    struct Layer {
        int state = -1;
        float normalized = 0;
    };
    std::vector<Layer> layers;
    struct Binding {
        bool tried = false;
        bool broken = false;
        Ref<Component> target;
        const FieldInfo* field = nullptr;
    };
    std::vector<std::vector<std::vector<Binding>>> bindings;  // [layer][state][track]
    std::unordered_set<std::string> warned;
    ReadContext writer{"animation track", ""};

    void Reset() {
        values.clear();
        layers.clear();
        bindings.clear();
        if (!controller) return;
        for (const auto& p : controller->parameters) values.push_back({p.type, p.defaultFloat, p.defaultInt, p.defaultBool});
        for (const auto& layer : controller->layers) {
            int start = layer.defaultState.empty() ? 0 : layer.FindState(layer.defaultState);
            layers.push_back({layer.states.empty() ? -1 : std::max(start, 0), 0});
            auto& perState = bindings.emplace_back();
            for (const auto& st : layer.states) perState.emplace_back(st.tracks.size());
        }
    }
};

Animator::Animator() = default;
Animator::~Animator() = default;

void Animator::Fields(FieldList<Animator>& f) {
    f.Add("animatorController", &Animator::animatorController)
        .Add("speed", &Animator::speed)
        .Add("updateMode", &Animator::updateMode)
        .Add("model", &Animator::model)
        .Add("skin", &Animator::skin);
}

void Animator::OnEnable() { Engine::Current().Service<AnimationService>().Add(this); }

void Animator::OnDisable() {
    if (!Engine::HasCurrent()) return;
    if (auto* s = Engine::Current().FindService<AnimationService>()) s->Remove(this);
}

Animator::Runtime& Animator::Bound() const {
    if (!runtime_) runtime_ = std::make_unique<Runtime>();
    if (runtime_->controller != animatorController) {
        runtime_->controller = animatorController;
        runtime_->Reset();
    }
    return *runtime_;
}

// ---- parameters ----------------------------------------------------------------------------

namespace {
Animator::Runtime::Value* Find(Animator::Runtime& rt, const Animator& self, std::string_view name, AnimatorParameterType want) {
    int index = rt.controller ? rt.controller->FindParameter(name) : -1;
    if (index >= 0 && rt.values[index].type == want) return &rt.values[index];
    std::string key = std::string(name);
    if (rt.warned.insert(key).second) {
        std::string why = !rt.controller ? "has no controller"
                          : index < 0    ? "has no parameter \"" + key + "\""
                                         : "parameter \"" + key + "\" is not a " + EnumToString(want);
        Log::Warning("Animator on " + self.name() + " " + why);
    }
    return nullptr;
}
}  // namespace

void Animator::SetBool(std::string_view n, bool v) {
    if (auto* p = Find(Bound(), *this, n, AnimatorParameterType::Bool)) p->b = v;
}
bool Animator::GetBool(std::string_view n) const {
    auto* p = Find(Bound(), *this, n, AnimatorParameterType::Bool);
    return p && p->b;
}
void Animator::SetTrigger(std::string_view n) {
    if (auto* p = Find(Bound(), *this, n, AnimatorParameterType::Trigger)) p->b = true;
}
void Animator::ResetTrigger(std::string_view n) {
    if (auto* p = Find(Bound(), *this, n, AnimatorParameterType::Trigger)) p->b = false;
}
void Animator::SetInteger(std::string_view n, int v) {
    if (auto* p = Find(Bound(), *this, n, AnimatorParameterType::Int)) p->i = v;
}
int Animator::GetInteger(std::string_view n) const {
    auto* p = Find(Bound(), *this, n, AnimatorParameterType::Int);
    return p ? p->i : 0;
}
void Animator::SetFloat(std::string_view n, float v) {
    if (auto* p = Find(Bound(), *this, n, AnimatorParameterType::Float)) p->f = v;
}
float Animator::GetFloat(std::string_view n) const {
    auto* p = Find(Bound(), *this, n, AnimatorParameterType::Float);
    return p ? p->f : 0;
}

// ---- states --------------------------------------------------------------------------------

int Animator::layerCount() const { return static_cast<int>(Bound().layers.size()); }

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    Runtime& rt = Bound();
    AnimatorStateInfo info;
    if (layer < 0 || layer >= static_cast<int>(rt.layers.size()) || rt.layers[layer].state < 0) return info;
    const AnimatorState& st = rt.controller->layers[layer].states[rt.layers[layer].state];
    info.name = st.name;
    info.normalizedTime = rt.layers[layer].normalized;
    info.length = st.length;
    info.speed = st.speed;
    info.loop = st.loop;
    return info;
}

// Read every frame by walkers: straight from the runtime, without a state info's copy.
const std::string& Animator::currentStateName(int layer) const {
    static const std::string none;
    const Runtime& rt = Bound();
    if (layer < 0 || layer >= static_cast<int>(rt.layers.size()) || rt.layers[layer].state < 0) return none;
    return rt.controller->layers[layer].states[rt.layers[layer].state].name;
}
float Animator::normalizedTime(int layer) const {
    const Runtime& rt = Bound();
    if (layer < 0 || layer >= static_cast<int>(rt.layers.size()) || rt.layers[layer].state < 0) return 0;
    return rt.layers[layer].normalized;
}

void Animator::Play(std::string_view state, int layer, float normalizedStart) {
    Runtime& rt = Bound();
    if (layer < 0 || layer >= static_cast<int>(rt.layers.size())) {
        Log::Warning("Animator on " + name() + ": no layer " + std::to_string(layer));
        return;
    }
    int s = rt.controller->layers[layer].FindState(state);
    if (s < 0) {
        Log::Warning("Animator on " + name() + ": no state \"" + std::string(state) + "\"");
        return;
    }
    rt.layers[layer] = {s, normalizedStart};
}

namespace {
bool ConditionHolds(const AnimatorCondition& c, const AnimatorController& ctl, const Animator::Runtime& rt) {
    int p = ctl.FindParameter(c.parameter);
    if (p < 0) return false;
    const auto& v = rt.values[p];
    float number = v.type == AnimatorParameterType::Int ? static_cast<float>(v.i) : v.f;
    switch (c.mode) {
        case AnimatorConditionMode::If:
            return v.b;
        case AnimatorConditionMode::IfNot:
            return !v.b;
        case AnimatorConditionMode::Greater:
            return number > c.threshold;
        case AnimatorConditionMode::Less:
            return number < c.threshold;
        case AnimatorConditionMode::Equals:
            return v.i == static_cast<int>(std::lround(c.threshold));
        case AnimatorConditionMode::NotEqual:
            return v.i != static_cast<int>(std::lround(c.threshold));
    }
    return false;
}

bool ExitReached(const AnimatorTransition& t, const AnimatorState& st, float before, float now) {
    if (!t.hasExitTime) return true;
    if (st.loop && t.exitTime < 1) {
        // Once per loop, when the loop passes the exit time.
        return now >= t.exitTime && std::floor(now - t.exitTime) > std::floor(before - t.exitTime);
    }
    return now >= t.exitTime;
}
}  // namespace

// One frame's advance of an animator: each layer's time, its events and tracks, and the
// transition it takes. An event may destroy, disable or rebind the animator: the pass stops
// then, and reads a layer's state afresh after every event.
struct Animator::UpdatePass {
    Animator& animator;
    Runtime* rt;
    Ref<Animator> self;
    std::shared_ptr<AnimatorController> keepController;  // an event may swap the controller; keep this one alive
    const AnimatorController& ctl;

    bool Alive() const {
        return self.Get() && !animator.sceneObject().isDestroying() && animator.runtime_.get() == rt &&
               animator.animatorController == keepController;
    }
    Runtime::Layer& LayerState(size_t li) const { return rt->layers[li]; }

    // Calls the events whose time lies in (from, to]; false once the animator changed under it.
    bool FireEvents(const AnimatorState& st, float from, float to) {
        for (const auto& ev : st.events) {
            int times = 0;
            if (st.loop) {
                // Passes of k + time for k = 0, 1, ...: an event at 1 ends each loop, never starts one.
                float e = std::clamp(ev.time, 0.0f, 1.0f);
                int last = static_cast<int>(std::floor(to - e));
                int first = std::max(0, static_cast<int>(std::floor(from - e)) + 1);
                times = std::clamp(last - first + 1, 0, 64);
            } else {
                times = (from < ev.time && ev.time <= to) ? 1 : 0;
            }
            for (int k = 0; k < times; ++k) {
                if (!animator.sceneObject().CallMethod(ev.function))
                    Log::Warning("animation event \"" + ev.function + "\" of state \"" + st.name + "\" on " + animator.name() +
                                 " has no receiver");
                if (!Alive()) return false;
            }
        }
        return true;
    }

    // Finds the component field a track writes; false (and a warning, once) when there is none.
    bool Bind(Runtime::Binding& b, const AnimatorState& playing, const AnimatorFloatTrack& track) {
        b.tried = true;
        SceneObject* holder = &animator.sceneObject();
        if (!track.path.empty()) {
            Transform* found = animator.transform().Find(track.path);
            holder = found ? &found->sceneObject() : nullptr;
        }
        const ComponentType* type = FindComponentType(track.component);
        Component* target = nullptr;
        if (holder && type)
            for (const auto& c : holder->components())
                if (ComponentTypeOf(*c) == type) {
                    target = c.get();
                    break;
                }
        const FieldInfo* field = nullptr;
        if (type)
            for (const auto& fi : type->fields)
                if (fi.name == track.field) field = &fi;
        if (!target || !field) {
            b.broken = true;
            Log::Warning("animation track of state \"" + playing.name + "\" on " + animator.name() + ": no " + track.component +
                         "." + track.field + " at \"" + track.path + "\"");
            return false;
        }
        b.target = target;
        b.field = field;
        return true;
    }

    // Writes the float tracks of a layer's state at its current time.
    void ApplyTracks(size_t li) {
        const Runtime::Layer& state = LayerState(li);
        const AnimatorState& playing = ctl.layers[li].states[state.state];
        float t = playing.loop ? Fraction(state.normalized) : std::clamp(state.normalized, 0.0f, 1.0f);
        auto& bindings = rt->bindings[li][state.state];
        for (size_t k = 0; k < playing.tracks.size(); ++k) {
            const AnimatorFloatTrack& track = playing.tracks[k];
            Runtime::Binding& b = bindings[k];
            if (b.broken) continue;
            if (b.tried && !b.target) b.tried = false;  // the target went away: look again
            if (!b.tried && !Bind(b, playing, track)) continue;
            Component* target = b.target.Get();
            if (!target) continue;
            int errorsBefore = rt->writer.errors;
            b.field->read(target, Json(track.Evaluate(t)), rt->writer);
            if (rt->writer.errors != errorsBefore) b.broken = true;  // not a number field
        }
    }

    // The first of `list` whose exit time in `st` came between `before` and `now` and whose
    // conditions hold; one from any state skips the current state unless it may enter itself.
    const AnimatorTransition* FirstReady(const std::vector<AnimatorTransition>& list, const AnimatorLayer& layer,
                                         const AnimatorState& st, int current, bool fromAnyState, float before, float now) const {
        for (const auto& t : list) {
            if (fromAnyState && layer.FindState(t.to) == current && !t.canTransitionToSelf) continue;
            if (!ExitReached(t, st, before, now)) continue;
            if (std::all_of(t.conditions.begin(), t.conditions.end(),
                            [&](const AnimatorCondition& c) { return ConditionHolds(c, ctl, *rt); }))
                return &t;
        }
        return nullptr;
    }

    // Enters the transition's state: its triggers are used up, its start events fire.
    bool Take(size_t li, const AnimatorTransition& taken) {
        const AnimatorLayer& layer = ctl.layers[li];
        for (const auto& c : taken.conditions) {
            int p = ctl.FindParameter(c.parameter);
            if (p >= 0 && rt->values[p].type == AnimatorParameterType::Trigger) rt->values[p].b = false;
        }
        Runtime::Layer& state = LayerState(li);
        state.state = layer.FindState(taken.to);
        state.normalized = 0;
        if (!FireEvents(layer.states[state.state], -1e-6f, 0)) return false;
        ApplyTracks(li);
        return true;
    }

    // Advances one layer by dt; false once the animator changed under it.
    bool AdvanceLayer(size_t li, float dt) {
        const AnimatorLayer& layer = ctl.layers[li];
        const int playing = LayerState(li).state;
        if (playing < 0) return true;
        const AnimatorState& st = layer.states[playing];
        float before = LayerState(li).normalized;
        float rate = st.length > 0 ? st.speed * animator.speed / st.length : 0;
        float now = st.length > 0 ? before + dt * rate : std::max(before, 1.0f);
        // Events at the very start fire on the first advance out of 0.
        float from = before <= 0 ? -1e-6f : before;
        LayerState(li).normalized = now;
        if (!FireEvents(st, from, now)) return false;
        ApplyTracks(li);  // the state's last pose before it may be left

        // An event may have switched the state; the exit times still count in the one that played.
        const int current = LayerState(li).state;
        const AnimatorTransition* taken = FirstReady(layer.anyStateTransitions, layer, st, current, true, before, now);
        if (!taken) taken = FirstReady(st.transitions, layer, st, current, false, before, now);
        return !taken || Take(li, *taken);
    }
};

void Animator::UpdateAnimation(float dt) {
    Runtime* rt = &Bound();
    if (!rt->controller) return;
    UpdatePass pass{*this, rt, Ref<Animator>(this), rt->controller, *rt->controller};
    for (size_t li = 0; li < pass.ctl.layers.size(); ++li)
        if (!pass.AdvanceLayer(li, dt)) return;
}

// ---- inverse kinematics --------------------------------------------------------------------

void Animator::RunIKPass() {
    Runtime& rt = Bound();
    if (!rt.controller) return;
    if (!(sceneObject().componentCallIns() & kIKPassCallIn)) {  // nobody here sets goals
        pose_ = IKPose{};
        pose_.frame = Time::frameCount();
        return;
    }
    building_ = IKPose{};
    inIK_ = true;
    Ref<Animator> self(this);
    // Every animator runs this every frame: reuse one list rather than allocate one each
    // time (a call-in that runs another animator's pass finds the spare taken and makes its own).
    static std::vector<Ref<Component>> spare;
    std::vector<Ref<Component>> receivers;
    receivers.swap(spare);
    for (size_t li = 0; li < rt.controller->layers.size(); ++li) {
        if (!rt.controller->layers[li].ikPass) continue;
        receivers.clear();
        for (const auto& c : sceneObject().components()) receivers.emplace_back(c.get());
        for (auto& r : receivers)
            if (Component* c = r.Get(); c && c->isActiveAndEnabled()) c->OnIKPass(static_cast<int>(li));
        if (!self.Get()) break;
    }
    receivers.clear();
    spare.swap(receivers);
    if (!self.Get()) return;
    inIK_ = false;
    pose_ = building_;
    pose_.frame = Time::frameCount();
}

namespace {
int GoalIndex(AvatarIKGoal g) { return std::clamp(static_cast<int>(g), 0, 3); }
}  // namespace

void Animator::SetIKPosition(AvatarIKGoal g, Vector3 p) { (inIK_ ? building_ : pose_).goals[GoalIndex(g)].position = p; }
void Animator::SetIKRotation(AvatarIKGoal g, Quaternion q) {
    (inIK_ ? building_ : pose_).goals[GoalIndex(g)].rotation = q.Normalized();
}
void Animator::SetIKPositionWeight(AvatarIKGoal g, float w) {
    (inIK_ ? building_ : pose_).goals[GoalIndex(g)].positionWeight = Scalar::Clamp01(w);
}
void Animator::SetIKRotationWeight(AvatarIKGoal g, float w) {
    (inIK_ ? building_ : pose_).goals[GoalIndex(g)].rotationWeight = Scalar::Clamp01(w);
}
Vector3 Animator::GetIKPosition(AvatarIKGoal g) const { return (inIK_ ? building_ : pose_).goals[GoalIndex(g)].position; }
Quaternion Animator::GetIKRotation(AvatarIKGoal g) const { return (inIK_ ? building_ : pose_).goals[GoalIndex(g)].rotation; }

void Animator::SetLookAtWeight(float weight, float body, float head, float eyes, float clamp) {
    LookAtPose& l = (inIK_ ? building_ : pose_).lookAt;
    l.weight = Scalar::Clamp01(weight);
    l.bodyWeight = Scalar::Clamp01(body);
    l.headWeight = Scalar::Clamp01(head);
    l.eyesWeight = Scalar::Clamp01(eyes);
    l.clampWeight = Scalar::Clamp01(clamp);
}
void Animator::SetLookAtPosition(Vector3 p) { (inIK_ ? building_ : pose_).lookAt.position = p; }

const char* BoneName(HumanBodyBones bone) {
    switch (bone) {
        case HumanBodyBones::Hips:
            return "Hips";
        case HumanBodyBones::Spine:
            return "Spine";
        case HumanBodyBones::Chest:
            return "Chest";
        case HumanBodyBones::Neck:
            return "Neck";
        case HumanBodyBones::Head:
            return "Head";
        case HumanBodyBones::LeftHand:
            return "LeftHand";
        case HumanBodyBones::RightHand:
            return "RightHand";
        case HumanBodyBones::LeftFoot:
            return "LeftFoot";
        case HumanBodyBones::RightFoot:
            return "RightFoot";
    }
    return "Bone";
}

namespace {
Transform* FindDescendant(Transform& root, std::string_view name) {
    for (int i = 0; i < root.childCount(); ++i) {
        Transform* c = root.GetChild(i);
        if (c->sceneObject().name == name) return c;
    }
    for (int i = 0; i < root.childCount(); ++i)
        if (Transform* found = FindDescendant(*root.GetChild(i), name)) return found;
    return nullptr;
}
}  // namespace

Transform* Animator::GetBoneTransform(HumanBodyBones bone) {
    size_t index = static_cast<size_t>(bone);
    if (index >= bones_.size()) return nullptr;
    if (Transform* cached = bones_[index].Get()) return cached;
    Transform* found = FindDescendant(transform(), BoneName(bone));
    if (!found) found = &SceneObject::Create(BoneName(bone), &sceneObject())->transform();
    bones_[index] = found;
    return found;
}

}  // namespace engine
