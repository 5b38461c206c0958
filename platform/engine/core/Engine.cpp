/*
 * Runs the engine's lifetime: it sets up the process-wide state, advances one frame at a time
 * through fixed phases, and takes objects and components apart again. Step moves the clocks first,
 * then alternates component call-ins with the services' OnPhase, and leaves scene switches, queued
 * destruction and list compaction to the end of the frame. The call-in lists and the object store
 * are shared state: each entry's owner remembers its index, and removal during a frame leaves a
 * null instead of shifting the rest. That is why the loops walk by index and test for null, and
 * why Compact runs only once they are done.
 */
#include "platform/engine/core/Engine.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/EngineInternals.h"
#include "platform/engine/core/EngineTypes.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/ObjectBuilder.h"
#include "platform/engine/core/OutsideInput.h"
#include "platform/engine/core/Preferences.h"
#include "platform/engine/core/Random.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/StaticReset.h"

namespace engine {
namespace {
// The latest engine constructed; the free functions below reach their state through it.
Engine* current = nullptr;

// An empty variable counts as unset. With HOME=/home/u and no XDG_DATA_HOME, identifier "a.b"
// gives /home/u/.local/share/a.b; with neither it gives /tmp/a.b.
std::string DefaultDataPath(const std::string& identifier) {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = xdg && *xdg ? xdg : (home && *home ? std::filesystem::path(home) / ".local/share" : "/tmp");
    return (base / identifier).string();
}
}  // namespace

Engine::Engine(EngineConfig config) : config_(std::move(config)), internals_(std::make_unique<Internals>()) {
    if (current) Log::Error("a second engine was created while one is running; the new one takes over");
    // Set before the registrations and resets below, so whatever they run can already call
    // Engine::Current().
    current = this;
    // A file-size limit would otherwise end the game with its signal; ignored, the write
    // that meets it fails and is reported like a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    RegisterEngineTypes();
    StaticReset::RunAll();
    Resources::ClearCache();
    Random::Seed(config_.seed);
    // Room for the sequences of a busy scene, so starting them does not go to the heap.
    internals_->tasks.reserve(256);
    routine_detail::ReserveFrames(64u << 10);
    internals_->screenWidth = config_.screenWidth;
    internals_->screenHeight = config_.screenHeight;
    internals_->screenDpi = config_.screenDpi;
    internals_->persistentDataFolder =
        config_.persistentDataFolder.empty() ? DefaultDataPath(config_.identifier) : config_.persistentDataFolder;
    // With an error code the call reports failure instead of throwing, so the engine still starts
    // without its folder. A folder that already exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(internals_->persistentDataFolder, ec);
    if (ec) Log::Error("cannot create the data folder " + internals_->persistentDataFolder + ": " + ec.message());
    Preferences::Reload();
}

Engine::~Engine() {
    // Only roots are destroyed here, since DestroyNow takes their children along. `current` stays
    // set until the end, so OnDestroy can still use the engine.
    auto& in = *internals_;
    for (auto& o : in.objects)
        if (o && !o->transform().parent() && !o->destroying_) in.DestroyNow(*o);
    in.objects.clear();
    // KillRoutinesOf only marks a task as killed, so suspended sequences may still hold their
    // frames; they are released here.
    for (auto& t : in.tasks)
        if (t->root) t->root.destroy();
    in.tasks.clear();
    // Services go last and newest first: objects' OnDestroy may still have used them.
    while (!services_.empty()) services_.pop_back();
    // A newer engine may have taken over meanwhile; its pointer must survive the end of this one.
    if (current == this) current = nullptr;
}

Engine& Engine::Current() {
    if (!current) {
        Log::Error("no engine is running");
        std::abort();
    }
    return *current;
}

bool Engine::HasCurrent() { return current != nullptr; }

void Engine::AddService(std::type_index type, std::unique_ptr<EngineService> service) {
    // The index holds plain pointers; services_ owns the services, in the order the destructor
    // undoes.
    serviceIndex_[type] = service.get();
    services_.push_back(std::move(service));
}

void Engine::RunPhase(FramePhase phase) {
    phase_ = phase;
    // A service may create another service while it runs; index, do not iterate.
    for (size_t i = 0; i < services_.size(); ++i) services_[i]->OnPhase(phase);
}

void Engine::Step(double realDt) {
    auto& in = *internals_;
    realDt = Outside::FrameStarting(in.frame + 1, realDt);
    // Negative time becomes zero, so the clocks never run backwards.
    if (realDt < 0) realDt = 0;
    ++in.frame;
    in.realtime += realDt;
    in.unscaledTime += realDt;
    in.unscaledDeltaTime = static_cast<float>(realDt);
    // Only the scaled clock is capped. With a maximum of 0.1 and a timeScale of 0.5, a frame of
    // 0.25 s moves `time` by 0.05 but unscaledTime and realtime by 0.25.
    float clamped = std::min(static_cast<float>(realDt), in.maximumDeltaTime);
    in.deltaTime = clamped * in.timeScale;
    in.time += in.deltaTime;

    RunPhase(FramePhase::Input);
    RunPhase(FramePhase::Physics);

    phase_ = FramePhase::Update;
    // Components added from here on wait for the next frame.
    const size_t updating = in.updaters.size();
    // Runs before the update loop, so a component already listed gets its Start and its first
    // Update in the same frame.
    in.RunStarts();
    for (size_t i = 0; i < updating; ++i) {
        // Components lie apart in memory: ask for one a few places ahead (its first two
        // lines: the engine's fields and the start of its own).
        if (i + 4 < updating)
            if (const char* ahead = reinterpret_cast<const char*>(in.updaters[i + 4])) {
                __builtin_prefetch(ahead);
                __builtin_prefetch(ahead + 64);
            }
        Component* c = in.updaters[i];
        // Checked at the moment of the call, because an earlier Update may have disabled or
        // destroyed this one. started_ keeps out a component that was enabled only after the start
        // pass.
        if (c && c->enabledState_ && c->started_) c->Update();
    }
    RunPhase(FramePhase::Update);

    phase_ = FramePhase::Routines;
    in.RunRoutines(false);
    RunPhase(FramePhase::Routines);
    phase_ = FramePhase::DelayedCalls;
    in.RunDelayedCalls();
    RunPhase(FramePhase::DelayedCalls);
    RunPhase(FramePhase::Animation);
    RunPhase(FramePhase::IK);

    phase_ = FramePhase::AfterAnimation;
    const size_t afterAnimationRunning = in.afterAnimationUpdaters.size();
    for (size_t i = 0; i < afterAnimationRunning; ++i) {
        Component* c = in.afterAnimationUpdaters[i];
        // A component added during this frame's Update may already be in the list; without
        // started_ it would get AfterAnimation before its Start.
        if (c && c->enabledState_ && c->started_) c->AfterAnimation();
    }
    RunPhase(FramePhase::AfterAnimation);

    phase_ = FramePhase::EndOfFrame;
    in.RunRoutines(true);
    in.AdvanceBackgroundLoad();
    if (!in.pendingSceneLoad.empty()) {
        // Taken out and cleared before the switch, so a load requested during the switch is kept
        // for the next frame instead of being wiped.
        std::string name = std::move(in.pendingSceneLoad);
        in.pendingSceneLoad.clear();
        in.SwitchScene(name);
    }
    in.RunPendingDestroys();
    in.PrepareOneAhead();
    in.templatesBuiltThisFrame = 0;
    RunPhase(FramePhase::EndOfFrame);
    // No loop over the lists is under way here, so entries may move and slots be renumbered.
    in.Compact();

    RunPhase(FramePhase::Render);
    Outside::FrameEnded(in.frame);
}

void Engine::StepFrames(int frames, double dt) {
    for (int i = 0; i < frames; ++i) Step(dt);
}

void Engine::SetAppPaused(bool paused) {
    // Delivered only when the door lets it through; DeliverApplicationPaused skips that question.
    if (Outside::Paused(paused)) DeliverApplicationPaused(paused);
}

void Engine::DeliverApplicationPaused(bool paused) {
    appPaused_ = paused;
    auto& in = *internals_;
    // The size is read again on each turn, as a call-in may add components; those are reached in
    // this same pass if they are created by then.
    for (size_t i = 0; i < in.behaviours.size(); ++i)
        if (Component* c = in.behaviours[i]; c && c->created_) c->OnAppPaused(paused);
}

std::vector<SceneObject*> Engine::AllObjects() const {
    std::vector<SceneObject*> out;
    out.reserve(internals_->objects.size());
    // Objects destroyed since the last Compact are null here, and those being destroyed are left
    // out.
    for (const auto& o : internals_->objects)
        if (o && !o->destroying_) out.push_back(o.get());
    return out;
}

std::vector<SceneObject*> Engine::RootObjects() const {
    std::vector<SceneObject*> out;
    for (const auto& o : internals_->objects)
        if (o && !o->destroying_ && !o->transform().parent()) out.push_back(o.get());
    return out;
}

// ---- internals ---------------------------------------------------------------------------

void Engine::Internals::RegisterObject(std::unique_ptr<SceneObject> object) {
    object->sceneHandle_ = activeScene.handle;
    // Must equal the object's index in `objects`: DestroyNow frees the object through it.
    object->storeSlot_ = objects.size();
    object->creationNumber_ = ++objectsCreated;
    objects.push_back(std::move(object));
}

void Engine::Internals::AddTo(std::vector<Component*>& list, Component* c, uint32_t& slot) {
    slot = static_cast<uint32_t>(list.size());
    list.push_back(c);
}

void Engine::Internals::TakeFrom(std::vector<Component*>& list, uint32_t& slot) {
    // kNoSlot is beyond any list's size, so taking out a component that was never listed, or was
    // already taken out, does nothing. The null keeps the other indices valid for a loop in
    // progress.
    if (slot < list.size()) list[slot] = nullptr;
    slot = Component::kNoSlot;
}

void Engine::Internals::RegisterBehaviour(Component* c, uint8_t frameCallIns) {
    // While registrations are held, the component enters no list and gets no Start or Update; the
    // weak reference lets it be destroyed in the meantime.
    if (heldBehaviours) {
        heldBehaviours->emplace_back(Ref<Component>(c), frameCallIns);
        return;
    }
    AddTo(behaviours, c, c->behaviourSlot_);
    AddTo(unstarted, c, c->startSlot_);
    if (frameCallIns & kUpdateCallIn) AddTo(updaters, c, c->updateSlot_);
    if (frameCallIns & kAfterAnimationCallIn) AddTo(afterAnimationUpdaters, c, c->afterAnimationSlot_);
}

void Engine::Internals::UnregisterBehaviour(Component& c) {
    TakeFrom(behaviours, c.behaviourSlot_);
    TakeFrom(unstarted, c.startSlot_);
    TakeFrom(updaters, c.updateSlot_);
    TakeFrom(afterAnimationUpdaters, c.afterAnimationSlot_);
}

// Starts the enabled components added before this frame's start pass, in the order added;
// the disabled ones wait in the list.
void Engine::Internals::RunStarts() {
    const size_t count = unstarted.size();
    bool anyStarted = false;
    for (size_t i = 0; i < count; ++i) {
        Component* c = unstarted[i];
        if (!c || !c->enabledState_ || c->started_) continue;
        // Flag and list entry are settled before the call: Start may destroy the component, so `c`
        // is not touched afterwards.
        c->started_ = true;
        TakeFrom(unstarted, c->startSlot_);
        anyStarted = true;
        c->Start();
    }
    if (anyStarted) CompactList(unstarted, &Component::startSlot_);
}

void Engine::Internals::CompactList(std::vector<Component*>& list, uint32_t Component::*slot) {
    // Keeps the order and renumbers: in [A, null, C], C moves from slot 2 to slot 1. Must not run
    // while a loop is walking the same list.
    std::erase(list, nullptr);
    for (size_t i = 0; i < list.size(); ++i) list[i]->*slot = static_cast<uint32_t>(i);
}

void Engine::Internals::DestroyNow(SceneObject& root) {
    if (root.destroying_) return;
    // Mark the whole tree first so nothing below is destroyed twice or found again.
    std::vector<SceneObject*> tree;
    // A subtree already going (its destruction, under way, destroyed this ancestor from an
    // OnDestroy) is that destruction's to free: it only leaves this tree.
    std::vector<Transform*> leaving;
    auto collect = [&](auto& self, SceneObject& o) -> void {
        o.destroying_ = true;
        tree.push_back(&o);
        for (Transform* child : o.transform().children_) {
            if (child->sceneObject().destroying_) leaving.push_back(child);
            else self(self, child->sceneObject());
        }
    };
    // Parents land in `tree` before their children, which the freeing pass below relies on when it
    // goes in reverse.
    collect(collect, root);
    // Detached only now, because collect was still iterating the child lists that DetachChild
    // changes.
    for (Transform* t : leaving) {
        t->parent()->DetachChild(t);
        t->parent_ = nullptr;
        t->MarkWorldStale();
    }
    // Call-ins run for the whole tree before anything in it is freed, so an OnDestroy can still
    // reach its parent, children and siblings. The inner loop goes by index because a call-in may
    // add components.
    for (SceneObject* o : tree) {
        for (size_t i = 0; i < o->components_.size(); ++i) {
            Component* c = o->components_[i].get();
            if (c->destroying_) continue;
            c->destroying_ = true;
            if (c->enabledState_) c->SetEnabledState(false);
            // A component whose object was never active got no OnCreated, and so gets no OnDestroy
            // either.
            if (c->created_) c->OnDestroy();
            KillRoutinesOf(*c);
        }
    }
    if (Transform* p = root.transform().parent()) p->DetachChild(&root.transform());
    root.transform().parent_ = nullptr;
    root.transform().MarkWorldStale();
    for (SceneObject* o : tree)
        for (auto& c : o->components_) UnregisterBehaviour(*c);
    // Children first, so no parent's child list points at freed memory.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
        SceneObject* o = *it;
        o->transform().children_.clear();
        objects[o->storeSlot_].reset();
    }
    needsCompaction = true;
}

void Engine::Internals::DestroyComponentNow(Component& c) {
    if (c.destroying_) return;
    SceneObject& o = c.sceneObject();
    // An object cannot exist without its Transform, so destroying that destroys the whole object.
    if (&c == &o.transform()) {
        DestroyNow(o);
        return;
    }
    c.destroying_ = true;
    if (c.enabledState_) c.SetEnabledState(false);
    if (c.created_) c.OnDestroy();
    KillRoutinesOf(c);
    UnregisterBehaviour(c);
    // Searched by address after the call-ins, which may have changed the list. Erasing frees the
    // component, so `c` must not be used after that.
    auto& list = o.components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == &c) {
            list.erase(it);
            break;
        }
    needsCompaction = true;
}

void Engine::Internals::KillRoutinesOf(const Component& component) {
    // Only marked, not freed: the destruction may have been started by one of these very routines,
    // whose frame is still running.
    for (auto& t : tasks)
        if (t->owner.Get() == &component) t->killed = true;
}

void Engine::Internals::RunDelayedCalls() { delayedCalls.Run(time); }

void Engine::Internals::RunPendingDestroys() {
    if (pendingDestroys.empty()) return;
    // Destroying may schedule more; take the due ones first. Each is looked up again just
    // before it goes: an earlier one may have taken it already (queued twice, a child of
    // an earlier one, a component of one, or destroyed by an OnDestroy).
    std::vector<Ref<Object>> due;
    for (auto& p : pendingDestroys) {
        if (p.at <= time + kTimeEpsilon) {
            if (p.target) due.push_back(p.target);
            p.target = nullptr;
        }
    }
    std::erase_if(pendingDestroys, [](const PendingDestroy& p) { return !p.target; });
    // A Destroy called from an OnDestroy here lands in pendingDestroys and waits for a later
    // frame's end, even with no delay.
    for (const Ref<Object>& target : due)
        if (Object* o = target.Get()) DestroyAtOnce(o);
}

void Engine::Internals::Compact() {
    if (!needsCompaction) return;
    needsCompaction = false;
    std::erase_if(objects, [](const std::unique_ptr<SceneObject>& o) { return !o; });
    // Erasing shifted the objects, so their slots must be rewritten before the next DestroyNow
    // uses them.
    for (size_t i = 0; i < objects.size(); ++i) objects[i]->storeSlot_ = i;
    CompactList(behaviours, &Component::behaviourSlot_);
    CompactList(unstarted, &Component::startSlot_);
    CompactList(updaters, &Component::updateSlot_);
    CompactList(afterAnimationUpdaters, &Component::afterAnimationSlot_);
}

// ---- object functions ----------------------------------------------------------------------

void Destroy(Object* target, float delaySeconds) {
    if (!target) return;
    auto& in = Engine::Current().internals();
    // A negative delay counts as none. At time 10, a delay of 2.5 falls due at 12.5; while
    // timeScale is 0 the scaled clock stands still and such a target stays, whereas one without
    // delay still goes at the frame's end.
    in.pendingDestroys.push_back({Ref<Object>(target), in.time + std::max(0.0f, delaySeconds)});
}

void DestroyAtOnce(Object* target) {
    if (!target) return;
    auto& in = Engine::Current().internals();
    if (auto* o = dynamic_cast<SceneObject*>(target)) in.DestroyNow(*o);
    else if (auto* c = dynamic_cast<Component*>(target)) in.DestroyComponentNow(*c);
}

void KeepAcrossScenes(SceneObject& object) {
    Transform* root = &object.transform();
    if (root->parent()) {
        Log::Warning("KeepAcrossScenes only works for root objects: " + object.name);
        return;
    }
    // Replaces the scene handle given by RegisterObject on the root and on every descendant it has
    // at this moment.
    auto mark = [](auto& self, SceneObject& o) -> void {
        o.sceneHandle_ = builder::kPersistentScene;
        for (int i = 0; i < o.transform().childCount(); ++i) self(self, o.transform().GetChild(i)->sceneObject());
    };
    mark(mark, object);
}

}  // namespace engine
