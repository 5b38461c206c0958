/*
 * Plays animator controllers on scene objects and poses the skeleton of a bound model. A service
 * walks the enabled animators in two phases of the frame: the first advances layers, fires events,
 * writes tracks, takes transitions and samples clips into the local pose; the second gathers IK
 * goals from components on the same object and turns that pose into world and skinning matrices.
 * State tied to a controller sits in a runtime that Bound() creates and resets when the controller
 * changes. Events and call-ins may destroy or rebind the animator, so checks follow those calls.
 */
#include "platform/engine/animation/Animator.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "platform/engine/animation/JointAnchor.h"
#include "platform/engine/animation/PoseStages.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/Time.h"
#include "platform/engine/core/Transform.h"

namespace engine {

namespace {
// Runs every enabled animator in the animation phase and their IK pass after it.
class AnimationService : public EngineService {
public:
    // A second entry would update the animator twice in a pass, so a duplicate is ignored. An
    // append may move the array, which is why OnPhase() walks it by index.
    void Add(Animator* a) {
        if (std::find(animators_.begin(), animators_.end(), a) == animators_.end()) animators_.push_back(a);
    }
    void Remove(Animator* a) {
        const auto it = std::find(animators_.begin(), animators_.end(), a);
        if (it == animators_.end()) return;
        // While a pass runs its list stays in place: the place is cleared, and closed after.
        if (running_) {
            *it = nullptr;
            // Erasing in place would shift the later animators down and make the running loop skip
            // one.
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
            // Scope guard: its destructor restores the flags and closes the holes however the pass
            // is left.
            AnimationService& s;
            explicit Pass(AnimationService& service) : s(service) { s.running_ = true; }
            ~Pass() {
                s.running_ = false;
                if (s.holes_) std::erase(s.animators_, nullptr);
                s.holes_ = false;
            }
        } pass(*this);
        // Fixed before the loop, so animators appended meanwhile lie past the end. One enabled
        // during the animation pass can therefore be reached first by the IK pass.
        const size_t count = animators_.size();
        for (size_t i = 0; i < count; ++i) {
            // A speed hint: the animator four places ahead is brought into the cache while this
            // one is worked on.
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

// Position within a loop: 2.25 gives 0.25, and -0.25 gives 0.75 because floor rounds down, so
// backward play wraps too.
float Fraction(float x) { return x - std::floor(x); }
}  // namespace

// What one animator holds for its controller and model: parameter values, layer positions and
// names resolved to indices. The nested vectors run parallel to the controller's layers, states
// and tracks, so they are valid for that controller alone and Reset() rebuilds them on a swap.
struct Animator::Runtime {
    std::shared_ptr<AnimatorController> controller;
    // One slot serves all parameter types, and type tells which member counts. Triggers share b
    // with bools.
    struct Value {
        AnimatorParameterType type = AnimatorParameterType::Bool;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    std::vector<Value> values;  // by controller parameter index
    // State -1 marks a layer without states. The normalized time counts passes through the state
    // and is not wrapped: 2.5 is halfway through the third loop.
    struct Layer {
        int state = -1;
        float normalized = 0;
    };
    std::vector<Layer> layers;
    // The cached lookup of one track's field. A broken binding is skipped from then on, so a
    // faulty track does not warn again each frame.
    struct Binding {
        bool tried = false;
        bool broken = false;
        Ref<Component> target;
        const FieldInfo* field = nullptr;
    };
    std::vector<std::vector<std::vector<Binding>>> bindings;  // [layer][state][track]
    // Holds parameter names and "clip ..." keys. Reset() leaves it alone, so a controller swap
    // does not repeat old warnings.
    std::unordered_set<std::string> warned;
    ReadContext writer{"animation track", ""};
    // The state a layer fades out of while a transition with a duration runs.
    struct Fade {
        // -1 means no fade is running, which is also what a default Fade says.
        int from = -1;
        float fromNormalized = 0;
        float elapsed = 0;
        float duration = 0;
    };
    std::vector<Fade> fades;                       // by layer
    std::vector<std::vector<int>> clips;           // [layer][state]: index into the model's clips, -1 for none
    std::vector<std::vector<int>> timeParameters;  // [layer][state]: parameter index, -1 for the clock

    // The skeleton: what the model field named when it was last looked up, and what it gave.
    std::string lookedUpModel, lookedUpSkin;
    // Keeps the model data alive for the raw pointers that character_ holds into it.
    std::shared_ptr<const ModelData> model;
    int skin = -1;
    // Working space for the joints in the world, refilled by PlaceAnchors() and again by
    // FinishPose().
    std::vector<pose::JointWorld> world;
    std::vector<JointPose> scratchFrom, scratchTo;
    std::array<int, 9> boneJoints{};            // by HumanBodyBones, -1 when missing
    std::array<std::array<int, 3>, 4> limbs{};  // by AvatarIKGoal: root, mid, end; -1 when missing
    std::array<Vector3, 6> lookForward{};       // spine, chest, neck, head, eyes: local forward
    std::array<int, 6> lookJoints{};

    // Puts parameters back to their defaults and layers into their start states. The skeleton is
    // kept, since it depends on the model and skin and not on the controller.
    void Reset() {
        values.clear();
        layers.clear();
        bindings.clear();
        fades.clear();
        timeParameters.clear();
        if (controller) {
            for (const auto& p : controller->parameters) values.push_back({p.type, p.defaultFloat, p.defaultInt, p.defaultBool});
            for (const auto& layer : controller->layers) {
                // An unknown default state gives a negative index, which max() turns into the
                // first state.
                int start = layer.defaultState.empty() ? 0 : layer.FindState(layer.defaultState);
                layers.push_back({layer.states.empty() ? -1 : std::max(start, 0), 0});
                auto& perState = bindings.emplace_back();
                auto& times = timeParameters.emplace_back();
                for (const auto& st : layer.states) {
                    perState.emplace_back(st.tracks.size());
                    // A time parameter the controller does not have also ends as -1, so such a
                    // state runs on the clock.
                    times.push_back(st.timeParameter.empty() ? -1 : controller->FindParameter(st.timeParameter));
                }
            }
            fades.resize(layers.size());
        }
        FindClips();
    }

    // Which clip of the model each state plays; a state naming a clip the model lacks plays none.
    void FindClips() {
        // Depends on both controller and model, so Reset() and BindModel() each call this.
        // Clearing first leaves no indices of a former controller behind.
        clips.clear();
        if (!controller) return;
        for (const auto& layer : controller->layers) {
            auto& perState = clips.emplace_back();
            for (const auto& st : layer.states) {
                int found = -1;
                if (model && !st.clip.empty()) {
                    // The search does not stop at a match, so among clips of the same name and
                    // skin the last one counts.
                    for (size_t a = 0; a < model->animations.size(); ++a)
                        if (model->animations[a].name == st.clip && model->animations[a].skin == skin)
                            found = static_cast<int>(a);
                    std::string why = "the model has no such clip for its skin";
                    // Clips that do not fit the skin's joint count are dropped here, so
                    // SamplePose() can sample whatever index it finds.
                    if (found >= 0 &&
                        !pose::ClipFits(model->animations[found], static_cast<int>(model->skins[skin].parents.size()), &why))
                        found = -1;
                    // The key is the clip's name, so several states naming the same unplayable
                    // clip give one warning.
                    if (found < 0 && warned.insert("clip " + st.clip).second)
                        Log::Warning("animator state \"" + st.name + "\" cannot play clip \"" + st.clip + "\": " + why);
                }
                perState.push_back(found);
            }
        }
    }

    // Seconds for one pass through a state: the clip's length if it has a usable one, else the
    // authored length. Normalized time is measured against this, so binding a model can change how
    // quickly a state advances.
    float StateLength(size_t li, int state) const {
        const AnimatorState& st = controller->layers[li].states[state];
        const int clip = li < clips.size() ? clips[li][state] : -1;
        if (clip >= 0 && model->animations[clip].length > 0) return model->animations[clip].length;
        return st.length;
    }
};

// Defined here, where Runtime is complete, because destroying the unique_ptr to it needs the full
// type.
Animator::Animator() = default;
Animator::~Animator() = default;

// Changing these fields directly is enough: Bound() notices another controller, and
// FollowModelField() another model or skin at the next update.
void Animator::Fields(FieldList<Animator>& f) {
    f.Add("animatorController", &Animator::animatorController)
        .Add("speed", &Animator::speed)
        .Add("updateMode", &Animator::updateMode)
        .Add("model", &Animator::model)
        .Add("skin", &Animator::skin);
}

// Disabling keeps anchors_ as it is, and AddAnchor() ignores anchors this animator already owns,
// so switching off and on makes no duplicates.
void Animator::OnEnable() {
    Engine::Current().Service<AnimationService>().Add(this);
    // Anchors enabled before this animator was found them nowhere to register.
    for (JointAnchor* anchor : sceneObject().GetComponentsInChildren<JointAnchor>()) AddAnchor(anchor);
}

// Moves an anchor to this animator. An anchor follows one skeleton, so a former owner drops it
// first; otherwise two animators would both place it.
void Animator::AddAnchor(JointAnchor* anchor) {
    if (!anchor || anchor->owner_.Get() == this) return;
    if (Animator* other = anchor->owner_.Get()) other->RemoveAnchor(anchor);
    anchor->owner_ = this;
    // The joint index found for the former skeleton means nothing here; clearing this makes
    // PlaceAnchors() look the joint up again.
    anchor->resolvedFor_ = nullptr;
    anchors_.emplace_back(anchor);
}

// Also sweeps out refs whose anchor is gone. The anchor's own owner_ is not changed here.
void Animator::RemoveAnchor(JointAnchor* anchor) {
    std::erase_if(anchors_, [anchor](const Ref<JointAnchor>& a) { return !a || a.Get() == anchor; });
}

// Objects can be disabled while the engine is torn down, so both the engine and the service may be
// absent.
void Animator::OnDisable() {
    if (!Engine::HasCurrent()) return;
    if (auto* s = Engine::Current().FindService<AnimationService>()) s->Remove(this);
}

// The way to the runtime: created on first use, even by a getter, and reset when the controller
// field has changed. Parameters set right after a controller swap therefore land in the new
// controller's values, while those of the old one are lost.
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
// Finds a parameter by name and exact type, or returns null with one warning per name. The pointer
// goes into values, so it must not be kept across a controller change.
Animator::Runtime::Value* Find(Animator::Runtime& rt, const Animator& self, std::string_view name, AnimatorParameterType want) {
    int index = rt.controller ? rt.controller->FindParameter(name) : -1;
    // values is filled in the order of the controller's parameters, so one index serves both.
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

// As in the other setters, a failed lookup leaves everything unchanged. Values set before a
// controller is assigned are thus dropped.
void Animator::SetBool(std::string_view n, bool v) {
    if (auto* p = Find(Bound(), *this, n, AnimatorParameterType::Bool)) p->b = v;
}
// A missing parameter reads as false; the number getters give 0 in the same case.
bool Animator::GetBool(std::string_view n) const {
    auto* p = Find(Bound(), *this, n, AnimatorParameterType::Bool);
    return p && p->b;
}
// The trigger stays set across frames until a transition that names it in its conditions is taken,
// ResetTrigger() clears it, or the controller is swapped.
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
// Accepts a parameter of whatever type and logs nothing, so it can be used to probe before calling
// the typed accessors.
bool Animator::HasParameter(std::string_view n) const {
    const Runtime& rt = Bound();
    return rt.controller && rt.controller->FindParameter(n) >= 0;
}
float Animator::GetFloat(std::string_view n) const {
    auto* p = Find(Bound(), *this, n, AnimatorParameterType::Float);
    return p ? p->f : 0;
}

// ---- states --------------------------------------------------------------------------------

int Animator::layerCount() const { return static_cast<int>(Bound().layers.size()); }

// A layer out of range or without states gives a default info, without a warning. During a
// cross-fade this describes the state being entered, since Take() switches the layer at once.
AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    Runtime& rt = Bound();
    AnimatorStateInfo info;
    if (layer < 0 || layer >= static_cast<int>(rt.layers.size()) || rt.layers[layer].state < 0) return info;
    const AnimatorState& st = rt.controller->layers[layer].states[rt.layers[layer].state];
    info.name = st.name;
    // Includes completed loops, so callers wanting the place within a loop must take the fraction.
    info.normalizedTime = rt.layers[layer].normalized;
    info.length = rt.StateLength(static_cast<size_t>(layer), rt.layers[layer].state);
    info.speed = st.speed;
    info.loop = st.loop;
    return info;
}

// Read every frame by walkers: straight from the runtime, without a state info's copy.
const std::string& Animator::currentStateName(int layer) const {
    // Static, so that a reference can be returned when there is no state. Otherwise the reference
    // points into the controller and is good for no longer than that.
    static const std::string none;
    const Runtime& rt = Bound();
    if (layer < 0 || layer >= static_cast<int>(rt.layers.size()) || rt.layers[layer].state < 0) return none;
    return rt.controller->layers[layer].states[rt.layers[layer].state].name;
}
// 0 is returned both at the very start of a state and when there is no such layer or state.
float Animator::normalizedTime(int layer) const {
    const Runtime& rt = Bound();
    if (layer < 0 || layer >= static_cast<int>(rt.layers.size()) || rt.layers[layer].state < 0) return 0;
    return rt.layers[layer].normalized;
}

// Switches a layer to a state at once, without a fade. No events or tracks run here; they follow
// with the next advance.
void Animator::Play(std::string_view state, int layer, float normalizedStart) {
    Runtime& rt = Bound();
    if (layer < 0 || layer >= static_cast<int>(rt.layers.size())) {
        Log::Warning("Animator on " + name() + ": no layer " + std::to_string(layer));
        return;
    }
    // Layers exist in the runtime only when there is a controller, so passing the range check
    // above also makes this dereference valid.
    int s = rt.controller->layers[layer].FindState(state);
    if (s < 0) {
        Log::Warning("Animator on " + name() + ": no state \"" + std::string(state) + "\"");
        return;
    }
    // Starting at 0.5 skips events at or before 0.5, because the next advance looks at times after
    // its starting point. A state on a time parameter takes its time from there instead.
    rt.layers[layer] = {s, normalizedStart};
    // Ends a running fade, which would otherwise go on blending the earlier state into the new
    // one.
    rt.fades[layer] = {};
}

// The current state's share of the blend: 0.05 s into a 0.2 s fade gives 0.25. With no fade, or no
// such layer, it is 1.
float Animator::crossFadeWeight(int layer) const {
    const Runtime& rt = Bound();
    if (layer < 0 || layer >= static_cast<int>(rt.fades.size())) return 1;
    const Runtime::Fade& f = rt.fades[layer];
    return f.from < 0 || f.duration <= 0 ? 1 : Scalar::Clamp01(f.elapsed / f.duration);
}

namespace {
// A condition on an unknown parameter is false, so a transition that has one cannot be taken.
bool ConditionHolds(const AnimatorCondition& c, const AnimatorController& ctl, const Animator::Runtime& rt) {
    int p = ctl.FindParameter(c.parameter);
    if (p < 0) return false;
    const auto& v = rt.values[p];
    // Lets Greater and Less serve both number types: with a threshold of 2.5, the integer 2 is
    // below and 3 above.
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
            // The threshold is a float, so it is rounded before the integer comparison; 2.9999
            // still matches 3.
            return v.i == static_cast<int>(std::lround(c.threshold));
        case AnimatorConditionMode::NotEqual:
            return v.i != static_cast<int>(std::lround(c.threshold));
    }
    return false;
}

// Tells whether a transition's exit time allows leaving now. Both times are normalized, from the
// start and the end of this advance.
bool ExitReached(const AnimatorTransition& t, const AnimatorState& st, float before, float now) {
    if (!t.hasExitTime) return true;
    // With exit time 0.75, going from 1.7 to 1.8 takes the floor from 0 to 1 and opens the exit.
    // From 1.8 to 1.9 it stays 1, so if the conditions failed at the crossing, the next chance
    // comes one loop later.
    if (st.loop && t.exitTime < 1) {
        // Once per loop, when the loop passes the exit time.
        return now >= t.exitTime && std::floor(now - t.exitTime) > std::floor(before - t.exitTime);
    }
    // Here the exit stays open once passed, so conditions may come true later. An exit time of 2
    // on a looping state waits for two whole passes.
    return now >= t.exitTime;
}
}  // namespace

// One frame's advance of an animator: each layer's time, its events and tracks, and the
// transition it takes. An event may destroy, disable or rebind the animator: the pass stops
// then, and reads a layer's state afresh after every event.
struct Animator::UpdatePass {
    Animator& animator;
    // Compared by address in Alive(), which shows whether the animator still has the runtime this
    // pass began with.
    Runtime* rt;
    Ref<Animator> self;
    std::shared_ptr<AnimatorController> keepController;  // an event may swap the controller; keep this one alive
    const AnimatorController& ctl;

    bool Alive() const {
        // The ref must be tested first: once the object is destroyed, the animator reference may
        // not be touched.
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
                // Going from 0.4 to 2.6 with an event at 0.5: last is floor(2.1) = 2 and first is
                // floor(-0.1) + 1 = 0, so it is called three times, for 0.5, 1.5 and 2.5.
                int last = static_cast<int>(std::floor(to - e));
                // Without the lower bound, entering a state over (-0.000001, 0] would count pass
                // -1 of an event at 1 and call it at the start.
                int first = std::max(0, static_cast<int>(std::floor(from - e)) + 1);
                // Backward play gives a count of zero or less, clamped to none. The upper bound
                // limits the calls when a long frame meets a very short state.
                times = std::clamp(last - first + 1, 0, 64);
            } else {
                // Open at the start and closed at the end, so an event exactly on a frame's time
                // is called in that frame and not in the following one.
                times = (from < ev.time && ev.time <= to) ? 1 : 0;
            }
            for (int k = 0; k < times; ++k) {
                if (!animator.sceneObject().CallMethod(ev.function))
                    Log::Warning("animation event \"" + ev.function + "\" of state \"" + st.name + "\" on " + animator.name() +
                                 " has no receiver");
                // Alive() does not look at the layer's state, so after an event plays another
                // state the remaining events here are still called.
                if (!Alive()) return false;
            }
        }
        return true;
    }

    // Finds the component field a track writes; false (and a warning, once) when there is none.
    bool Bind(Runtime::Binding& b, const AnimatorState& playing, const AnimatorFloatTrack& track) {
        b.tried = true;
        SceneObject* holder = &animator.sceneObject();
        // An empty path means the animator's own object; others are looked up from its transform.
        if (!track.path.empty()) {
            Transform* found = animator.transform().Find(track.path);
            holder = found ? &found->sceneObject() : nullptr;
        }
        const ComponentType* type = FindComponentType(track.component);
        Component* target = nullptr;
        // Takes the first component whose registered type is this very one; a different type
        // derived from it does not match.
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
            // Final until Reset() builds new bindings: an object or component that appears later
            // is not picked up.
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
        // Loops wrap, so a normalized time of 2.25 reads the track at 0.25. Other states hold
        // their end value once past 1.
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
            // Goes through the field's own JSON reader, so the value is converted to the field's
            // type there, and a refusal shows up in the error count.
            b.field->read(target, Json(track.Evaluate(t)), rt->writer);
            if (rt->writer.errors != errorsBefore) b.broken = true;  // not a number field
        }
    }

    // The first of `list` whose exit time in `st` came between `before` and `now` and whose
    // conditions hold; one from any state skips the current state unless it may enter itself.
    const AnimatorTransition* FirstReady(const std::vector<AnimatorTransition>& list, const AnimatorLayer& layer,
                                         const AnimatorState& st, int current, bool fromAnyState, float before, float now) const {
        // List order is priority: a later transition is not considered once an earlier one is
        // ready.
        for (const auto& t : list) {
            // Without this, a transition from any state whose conditions stay true would restart
            // its own target on each advance.
            if (fromAnyState && layer.FindState(t.to) == current && !t.canTransitionToSelf) continue;
            if (!ExitReached(t, st, before, now)) continue;
            // all_of is true for an empty list, so a transition without conditions goes on its
            // exit time alone.
            if (std::all_of(t.conditions.begin(), t.conditions.end(),
                            [&](const AnimatorCondition& c) { return ConditionHolds(c, ctl, *rt); }))
                return &t;
        }
        return nullptr;
    }

    // Enters the transition's state: its triggers are used up, its start events fire.
    bool Take(size_t li, const AnimatorTransition& taken) {
        const AnimatorLayer& layer = ctl.layers[li];
        // Cleared before the start events, so a trigger set again by an event is kept. The values
        // are shared between layers, so a layer advanced later no longer sees the used trigger.
        for (const auto& c : taken.conditions) {
            int p = ctl.FindParameter(c.parameter);
            if (p >= 0 && rt->values[p].type == AnimatorParameterType::Trigger) rt->values[p].b = false;
        }
        Runtime::Layer& state = LayerState(li);
        Runtime::Fade& fade = rt->fades[li];
        // Must come before the layer is overwritten, as it records the state and time being left.
        // A fade already running is replaced, and the state it was leaving drops out.
        fade = taken.duration > 0 ? Runtime::Fade{state.state, state.normalized, 0, taken.duration} : Runtime::Fade{};
        state.state = layer.FindState(taken.to);
        // A state on a time parameter starts where the parameter is.
        const int p = rt->timeParameters[li][state.state];
        state.normalized = p >= 0 ? rt->values[p].f : 0;
        if (!FireEvents(layer.states[state.state], -1e-6f, 0)) return false;
        // The old state's tracks have already written this frame; this lets the new state's values
        // win at once.
        ApplyTracks(li);
        return true;
    }

    // The state a layer fades out of keeps playing until the fade ends.
    void AdvanceFade(size_t li, float dt) {
        Runtime::Fade& fade = rt->fades[li];
        if (fade.from < 0) return;
        // Fades follow the animator's speed but not the state's: at speed 2 a 0.2 s fade takes 0.1
        // s, and at speed 0 it stands still.
        fade.elapsed += dt * animator.speed;
        if (fade.elapsed >= fade.duration) {
            fade = {};
            return;
        }
        const AnimatorState& from = ctl.layers[li].states[fade.from];
        const float length = rt->StateLength(li, fade.from);
        // Moves the time used for sampling the clip; the events and tracks of the state being left
        // do not run during the fade.
        if (const int p = rt->timeParameters[li][fade.from]; p >= 0) fade.fromNormalized = rt->values[p].f;
        else if (length > 0) fade.fromNormalized += dt * from.speed * animator.speed / length;
    }

    // Advances one layer by dt; false once the animator changed under it.
    bool AdvanceLayer(size_t li, float dt) {
        const AnimatorLayer& layer = ctl.layers[li];
        const int playing = LayerState(li).state;
        // A layer without states has nothing to do, which is not a reason to stop the other
        // layers.
        if (playing < 0) return true;
        const AnimatorState& st = layer.states[playing];
        // Before the transitions are checked, so a fade begun in this advance starts with nothing
        // elapsed.
        AdvanceFade(li, dt);
        float before = LayerState(li).normalized;
        const float length = rt->StateLength(li, playing);
        float rate = length > 0 ? st.speed * animator.speed / length : 0;
        // With a length of 2 s and speeds of 1, a dt of 0.1 adds 0.05. A state without length
        // counts as finished at once, so exit times up to 1 can be met.
        float now = length > 0 ? before + dt * rate : std::max(before, 1.0f);
        // The parameter replaces the clock entirely, so the time may jump or run backward with it.
        if (const int p = rt->timeParameters[li][playing]; p >= 0) now = rt->values[p].f;
        // Events at the very start fire on the first advance out of 0.
        float from = before <= 0 ? -1e-6f : before;
        // Stored before the events: they then read the new time, and a Play() made by one of them
        // is not overwritten.
        LayerState(li).normalized = now;
        if (!FireEvents(st, from, now)) return false;
        ApplyTracks(li);  // the state's last pose before it may be left

        // An event may have switched the state; the exit times still count in the one that played.
        const int current = LayerState(li).state;
        // Transitions from any state take precedence over those of the playing state.
        const AnimatorTransition* taken = FirstReady(layer.anyStateTransitions, layer, st, current, true, before, now);
        if (!taken) taken = FirstReady(st.transitions, layer, st, current, false, before, now);
        return !taken || Take(li, *taken);
    }
};

void Animator::UpdateAnimation(float dt) {
    Runtime* rt = &Bound();
    // Comes before the layers advance, because the length of a state may come from the model's
    // clip.
    FollowModelField(*rt);
    // Without a controller the skeleton still gets its rest pose below, and the anchors still
    // follow it.
    if (rt->controller) {
        UpdatePass pass{*this, rt, Ref<Animator>(this), rt->controller, *rt->controller};
        // A false result may mean the animator no longer exists, so the function returns without
        // touching any member, and the pose is not sampled.
        for (size_t li = 0; li < pass.ctl.layers.size(); ++li)
            if (!pass.AdvanceLayer(li, dt)) return;
    }
    SamplePose(*rt);
}

// ---- the skeleton --------------------------------------------------------------------------

namespace {
// Seconds into a clip: for a 2 s clip, 2.25 gives 0.5 when looping, while 1.3 without looping
// holds the end at 2.
float ClipSeconds(const AnimatorState& st, float normalized, const AnimationData& clip) {
    const float t = st.loop ? Fraction(normalized) : std::clamp(normalized, 0.0f, 1.0f);
    return t * clip.length;
}

// A linear search in which the first match wins. Callers keep the index rather than search each
// frame.
int JointNamed(const SkinData& skin, std::string_view name) {
    for (size_t i = 0; i < skin.jointNames.size(); ++i)
        if (skin.jointNames[i] == name) return static_cast<int>(i);
    return -1;
}

// Why a skin cannot be posed, or null.
const char* SkinFault(const SkinData& skin) {
    const size_t n = skin.parents.size();
    if (n == 0) return "it has no joints";
    // The joint arrays are sized by parents and indexed with the same numbers, so all these lists
    // must agree.
    if (skin.jointNames.size() != n || skin.restPose.size() != n || skin.inverseBind.size() != n)
        return "its joint lists differ in length";
    // Requires each parent to stand before its children, with -1 for a root, so that world poses
    // can be composed in one forward walk.
    for (size_t i = 0; i < n; ++i)
        if (skin.parents[i] >= static_cast<int>(i) || skin.parents[i] < -1) return "a joint comes before its parent";
    return nullptr;
}
}  // namespace

void Animator::FollowModelField(Runtime& rt) {
    if (rt.lookedUpModel == model && rt.lookedUpSkin == skin) return;
    // Noted before loading, so a model that fails to load is not tried again on each update, but
    // when one of the fields changes.
    rt.lookedUpModel = model;
    rt.lookedUpSkin = skin;
    if (model.empty()) {
        BindModel(nullptr);
        return;
    }
    auto asset = Resources::Load<ModelAsset>(model);
    if (!asset) {
        Log::Error("Animator on " + name() + ": model \"" + model + "\" cannot be loaded; it keeps no skeleton");
        BindModel(nullptr);
        return;
    }
    // The pointer addresses the data inside the asset but shares ownership of the whole asset,
    // keeping it loaded while bound.
    BindModel(std::shared_ptr<const ModelData>(asset, &asset->data), skin);
}

// Binds a skin of the given model, the first one when no name is given, or unbinds when data is
// null. The old skeleton is dropped before the checks, so a refused skin leaves none bound.
// Returns whether there is one afterwards.
bool Animator::BindModel(std::shared_ptr<const ModelData> data, std::string_view skinName) {
    Runtime& rt = Bound();
    // Marks the current fields as dealt with; otherwise the next FollowModelField() could replace
    // a model bound from code.
    rt.lookedUpModel = model;
    rt.lookedUpSkin = skin;
    rt.model.reset();
    rt.skin = -1;
    character_ = CharacterPose{};
    if (data) {
        int found = -1;
        for (size_t i = 0; i < data->skins.size(); ++i)
            if (skinName.empty() || data->skins[i].name == skinName) {
                found = static_cast<int>(i);
                break;
            }
        // The order matters: found is tested before it is used as an index into the skins.
        const char* fault = data->skins.empty() ? "it has no skin"
                            : found < 0         ? "it has no such skin"
                                                : SkinFault(data->skins[found]);
        if (fault) {
            Log::Error("Animator on " + name() + ": skin \"" + std::string(skinName) +
                       "\" of its model cannot be posed: " + fault);
            data.reset();
        } else {
            rt.model = data;
            rt.skin = found;
        }
    }
    if (rt.model) {
        const SkinData& s = rt.model->skins[rt.skin];
        const size_t n = s.parents.size();
        // These point into the data that rt.model owns, so both must be replaced together.
        character_.model_ = rt.model.get();
        character_.skin_ = &s;
        character_.skinIndex_ = rt.skin;
        character_.local_ = s.restPose;
        // Sized once here, so the work done each frame can overwrite entries without allocating.
        character_.world_.assign(n, Matrix4{});
        character_.worldRotation_.assign(n, Quaternion::Identity());
        character_.skinMatrices_.assign(n, Matrix4{});
        rt.world.assign(n, pose::JointWorld{});
        rt.scratchFrom.assign(n, JointPose{});
        rt.scratchTo.assign(n, JointPose{});
        for (size_t b = 0; b < rt.boneJoints.size(); ++b)
            rt.boneJoints[b] = JointNamed(s, BoneName(static_cast<HumanBodyBones>(b)));
        // The rest pose in the character's own space tells each looking joint's forward axis.
        pose::ComposeWorld(s.parents, s.restPose, pose::JointWorld{}, rt.world);
        // The order is shared with the goals in FinishPose(), which also takes the first two as
        // legs.
        const HumanBodyBones ends[4] = {HumanBodyBones::LeftFoot, HumanBodyBones::RightFoot, HumanBodyBones::LeftHand,
                                        HumanBodyBones::RightHand};
        for (int g = 0; g < 4; ++g) {
            const int end = rt.boneJoints[static_cast<size_t>(ends[g])];
            // The middle and root joints are the parent and grandparent of the foot or hand, so
            // knees and elbows need no set names. A limb with fewer than two joints above its end
            // is left out.
            const int mid = end >= 0 ? s.parents[end] : -1;
            const int root = mid >= 0 ? s.parents[mid] : -1;
            rt.limbs[g] = root >= 0 ? std::array<int, 3>{root, mid, end} : std::array<int, 3>{-1, -1, -1};
        }
        // FinishPose() lists its weights in this same order.
        const char* looking[6] = {"Spine", "Chest", "Neck", "Head", "LeftEye", "RightEye"};
        for (int k = 0; k < 6; ++k) {
            const int j = JointNamed(s, looking[k]);
            rt.lookJoints[k] = j;
            // Undoing the joint's rest rotation expresses the character's forward in the joint's
            // own axes. The joint's later rotation then carries it to where the joint really
            // faces.
            rt.lookForward[k] = j >= 0 ? Quaternion::Inverse(rt.world[j].rotation) * Vector3::Forward() : Vector3::Forward();
        }
    } else {
        rt.world.clear();
    }
    // Clip indices belong to one model and skin, so they are found anew, also after a failure,
    // when all become -1.
    rt.FindClips();
    return rt.model != nullptr;
}

// The clips of each layer's state, cross-faded with the state it leaves, over the rest pose;
// a later layer's clips replace the joints they animate.
void Animator::SamplePose(Runtime& rt) {
    if (!rt.model) return;
    const SkinData& s = rt.model->skins[rt.skin];
    std::vector<JointPose>& pose = character_.local_;
    // Starting over from the rest pose clears last frame's IK corrections, and joints without a
    // clip return to rest.
    std::copy(s.restPose.begin(), s.restPose.end(), pose.begin());
    // Scope guard that places the anchors on each way out from here, including the return without
    // a controller.
    struct Placed {
        Animator& self;
        Runtime& rt;
        ~Placed() { self.PlaceAnchors(rt); }
    } placed{*this, rt};
    if (!rt.controller) return;
    for (size_t li = 0; li < rt.layers.size(); ++li) {
        const int state = rt.layers[li].state;
        if (state < 0) continue;
        const Runtime::Fade& fade = rt.fades[li];
        const int clip = rt.clips[li][state];
        const int fromClip = fade.from >= 0 ? rt.clips[li][fade.from] : -1;
        // With no clip on either side the layer leaves the pose of the earlier layers alone.
        if (clip < 0 && fromClip < 0) continue;
        const auto& states = rt.controller->layers[li].states;
        // Begins with the earlier layers' result, so joints this clip does not animate keep it.
        std::copy(pose.begin(), pose.end(), rt.scratchTo.begin());
        if (clip >= 0) {
            const AnimationData& a = rt.model->animations[clip];
            pose::SampleClip(a, ClipSeconds(states[state], rt.layers[li].normalized, a), rt.scratchTo);
        }
        // When the state being left has no clip, its side of the blend is the earlier layers'
        // pose, so this layer's clip fades in over them.
        if (fade.from >= 0 && fade.duration > 0) {
            std::copy(pose.begin(), pose.end(), rt.scratchFrom.begin());
            if (fromClip >= 0) {
                const AnimationData& a = rt.model->animations[fromClip];
                pose::SampleClip(a, ClipSeconds(states[fade.from], fade.fromNormalized, a), rt.scratchFrom);
            }
            // AdvanceFade() ends a fade when elapsed reaches duration, so the ratio stays below 1.
            // In the frame a transition is taken it is 0.
            pose::Blend(rt.scratchFrom, rt.scratchTo, fade.elapsed / fade.duration, pose);
        } else {
            std::copy(rt.scratchTo.begin(), rt.scratchTo.end(), pose.begin());
        }
    }
}

// Each anchor onto its joint as the clips left it.
void Animator::PlaceAnchors(Runtime& rt) {
    if (anchors_.empty() || !rt.model) return;
    const SkinData& s = rt.model->skins[rt.skin];
    const Transform& t = transform();
    // Runs before the IK pass, so components that set goals there can read anchors already placed
    // for this frame.
    pose::ComposeWorld(s.parents, character_.local_, {t.position(), t.rotation(), t.lossyScale()}, rt.world);
    for (const Ref<JointAnchor>& ref : anchors_) {
        JointAnchor* anchor = ref.Get();
        if (!anchor || !anchor->isActiveAndEnabled()) continue;
        // The index is looked up once per skin; a missing joint is remembered as negative and
        // skipped below.
        if (anchor->resolvedFor_ != &s) {
            anchor->resolvedFor_ = &s;
            anchor->index_ = JointNamed(s, anchor->joint);
            if (anchor->index_ < 0 && !anchor->warned_) {
                anchor->warned_ = true;
                Log::Warning("JointAnchor on " + anchor->name() + ": the skeleton of " + name() + " has no joint \"" +
                             anchor->joint + "\"");
            }
        }
        if (anchor->index_ < 0) continue;
        const pose::JointWorld& w = rt.world[anchor->index_];
        // The joint's scale is not passed on to the anchor.
        anchor->transform().SetPositionAndRotation(w.position, w.rotation);
    }
}

// The IK pass's corrections on the sampled pose, in the world: the bones set outright (the
// hips), the look-at down the spine to the head and eyes, then the limbs; then the matrices.
void Animator::FinishPose(Runtime& rt) {
    if (!rt.model) return;
    const SkinData& s = rt.model->skins[rt.skin];
    std::span<const int> parents = s.parents;
    std::vector<JointPose>& local = character_.local_;
    const Transform& t = transform();
    const pose::JointWorld root{t.position(), t.rotation(), t.lossyScale()};
    // Set bones replace the sampled rotation before the world pose is composed, so the look-at and
    // the limbs build on them.
    for (size_t b = 0; b < pose_.bones.size(); ++b)
        if (pose_.bones[b].set && rt.boneJoints[b] >= 0) local[rt.boneJoints[b]].rotation = pose_.bones[b].localRotation;
    // The steps below work on the local and world poses side by side, so the two have to agree
    // first.
    pose::ComposeWorld(parents, local, root, rt.world);

    const LookAtPose& look = pose_.lookAt;
    if (look.weight > 0) {
        // clampWeight 0 lets a joint turn all the way, 1 not at all, 0.5 a quarter turn.
        const float limit = (1 - look.clampWeight) * 180.0f;
        // Counts which of spine and chest exist, to split the body weight: 0.6 gives 0.3 each with
        // both, or 0.6 to a single one. The test for zero below avoids dividing by it.
        const int body = (rt.lookJoints[0] >= 0) + (rt.lookJoints[1] >= 0);
        const float shares[6] = {body ? look.bodyWeight / body : 0,
                                 body ? look.bodyWeight / body : 0,
                                 0,
                                 look.headWeight,
                                 look.eyesWeight,
                                 look.eyesWeight};
        // From the spine outward, so the head and eyes aim from where the body's turn has already
        // carried them.
        for (int k = 0; k < 6; ++k)
            if (rt.lookJoints[k] >= 0 && shares[k] > 0)
                pose::AimJoint(parents, local, root, rt.world, rt.lookJoints[k], rt.lookForward[k], look.position,
                               look.weight * shares[k], limit);
    }
    for (int g = 0; g < 4; ++g) {
        const IKGoalPose& goal = pose_.goals[g];
        const auto& limb = rt.limbs[g];
        // Skips limbs the skeleton lacks and goals without weight, leaving those limbs as sampled.
        if (limb[0] < 0 || (goal.positionWeight <= 0 && goal.rotationWeight <= 0)) continue;
        // Knees go forward, elbows back and down when a straight limb has to bend.
        const Vector3 hint = root.rotation * (g < 2 ? Vector3{0, 0, 1} : Vector3{0, -0.5f, -1});
        // The rotation goal is the end joint's world rotation, as a model's grip or pedal gives it.
        const pose::LimbGoal limbGoal{goal.position, goal.rotation, goal.positionWeight, goal.rotationWeight};
        pose::SolveTwoBone(parents, local, root, rt.world, limb[0], limb[1], limb[2], limbGoal, hint);
    }
    // Copied out after all corrections, so the matrices and rotations show the final pose.
    for (size_t i = 0; i < rt.world.size(); ++i) {
        character_.world_[i] = pose::ToMatrix(rt.world[i]);
        character_.worldRotation_[i] = rt.world[i].rotation;
    }
    pose::SkinMatrices(rt.world, s.inverseBind, character_.skinMatrices_);
    // Stamps the pose with its frame, which lets it be told from one of an earlier frame.
    character_.frame_ = Time::frameCount();
}

// ---- inverse kinematics --------------------------------------------------------------------

void Animator::RunIKPass() {
    Runtime& rt = Bound();
    // There are no layers to call in for, but goals set from outside the pass stay in pose_ and
    // are applied.
    if (!rt.controller) {
        FinishPose(rt);
        return;
    }
    if (!(sceneObject().componentCallIns() & kIKPassCallIn)) {  // nobody here sets goals
        // Goals do not outlast their frame here: even those set from outside the pass are dropped.
        pose_ = IKPose{};
        pose_.frame = Time::frameCount();
        FinishPose(rt);
        return;
    }
    // While inIK_ is set, the setters and getters work on this fresh draft. A goal not set again
    // in this pass is therefore gone, and pose_ changes in one step at the end.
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
        // A copy made of refs, because a call-in may add or destroy components; destroyed ones
        // then read as null and are passed over.
        for (const auto& c : sceneObject().components()) receivers.emplace_back(c.get());
        for (auto& r : receivers)
            if (Component* c = r.Get(); c && c->isActiveAndEnabled()) c->OnIKPass(static_cast<int>(li));
        // The runtime died with the animator, so the loop may not look at its layers again.
        if (!self.Get()) break;
    }
    // Emptied before it is handed back, so the spare keeps its capacity but no refs. It is static,
    // so this is valid even if the animator is gone.
    receivers.clear();
    spare.swap(receivers);
    if (!self.Get()) return;
    inIK_ = false;
    pose_ = building_;
    pose_.frame = Time::frameCount();
    FinishPose(rt);
}

namespace {
// Keeps the index within the four goals; a value outside lands on the nearest one.
int GoalIndex(AvatarIKGoal g) { return std::clamp(static_cast<int>(g), 0, 3); }
}  // namespace

// A world position. It has no effect until the goal's position weight is above 0.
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
// Reads the same side the setters write to, so a call-in sees what was set earlier in this pass.
Vector3 Animator::GetIKPosition(AvatarIKGoal g) const { return (inIK_ ? building_ : pose_).goals[GoalIndex(g)].position; }
Quaternion Animator::GetIKRotation(AvatarIKGoal g) const { return (inIK_ ? building_ : pose_).goals[GoalIndex(g)].rotation; }

// The weights are limited to 0..1, which keeps the turning limit in FinishPose() between 0 and 180
// degrees.
void Animator::SetLookAtWeight(float weight, float body, float head, float eyes, float clamp) {
    LookAtPose& l = (inIK_ ? building_ : pose_).lookAt;
    l.weight = Scalar::Clamp01(weight);
    l.bodyWeight = Scalar::Clamp01(body);
    l.headWeight = Scalar::Clamp01(head);
    l.eyesWeight = Scalar::Clamp01(eyes);
    l.clampWeight = Scalar::Clamp01(clamp);
}
void Animator::SetLookAtPosition(Vector3 p) { (inIK_ ? building_ : pose_).lookAt.position = p; }
// Replaces the joint's sampled local rotation rather than blending with it. A bone out of range is
// ignored, unlike a goal, which is clamped.
void Animator::SetBoneLocalRotation(HumanBodyBones bone, Quaternion q) {
    auto& bones = (inIK_ ? building_ : pose_).bones;
    const size_t index = static_cast<size_t>(bone);
    if (index < bones.size()) bones[index] = {q.Normalized(), true};
}

// These names are matched exactly, against the skin's joints in BindModel() and against child
// objects in GetBoneTransform().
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
// Checks direct children before going deeper, but then finishes one branch before the next:
// A/X/Head is found ahead of B/Head. The root itself is not compared.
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

// Gives a scene object for a bone, not a joint of the skin. Null comes back for a bone out of
// range.
Transform* Animator::GetBoneTransform(HumanBodyBones bone) {
    size_t index = static_cast<size_t>(bone);
    if (index >= bones_.size()) return nullptr;
    // The cached ref reads as null once its object is destroyed, which leads to a new search.
    if (Transform* cached = bones_[index].Get()) return cached;
    Transform* found = FindDescendant(transform(), BoneName(bone));
    // A missing object is created below the animator, so callers have something to attach to, and
    // the next call finds it in the cache.
    if (!found) found = &SceneObject::Create(BoneName(bone), &sceneObject())->transform();
    bones_[index] = found;
    return found;
}

}  // namespace engine
