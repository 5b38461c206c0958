#pragma once
// Engine state shared by the engine's own translation units; not for game code.
#include <coroutine>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/core/CallbackList.h"
#include "platform/engine/core/DelayedCalls.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/OutsideInput.h"
#include "platform/engine/core/Routine.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/Template.h"

namespace engine {

struct RoutineTask {
    static void* operator new(std::size_t size) { return routine_detail::AllocateFrame(size); }
    static void operator delete(void* task, std::size_t size) noexcept { routine_detail::FreeFrame(task, size); }
    RoutineId id = 0;
    Ref<Component> owner;
    std::coroutine_handle<> root;
    std::coroutine_handle<> resumeAt;
    routine_detail::WaitRequest wait;
    double wakeAt = 0;
    int queuedFrame = 0;
    bool killed = false;
    bool running = false;
};

struct PendingDestroy {
    Ref<Object> target;
    double at = 0;
};

// Instances of one template built ahead of their Spawn, inactive, with the activity their
// root is authored with.
// Their components join the frame's lists when the instance is taken, as a fresh build's
// would then.
struct PreparedInstance {
    Ref<SceneObject> root;
    bool active = true;
    std::vector<std::pair<Ref<Component>, uint8_t>> behaviours;  // with their frame call-ins
    bool Waiting() const;
};

struct PreparedTemplate {
    Template tmpl;
    int wanted = 0;
    std::vector<PreparedInstance> ready;
    bool forNextScene = false;  // its instances go over to the next scene at the switch
};

struct Engine::Internals {
    // Objects in creation order; null entries are compacted at the end of the frame.
    std::vector<std::unique_ptr<SceneObject>> objects;
    // Non-transform components in the order they were added: all of them, those not yet
    // started, and those whose type takes Update and AfterAnimation. A destroyed one (or a
    // started one in `unstarted`) leaves a null until the list is compacted.
    std::vector<Component*> behaviours, unstarted, updaters, afterAnimationUpdaters;
    bool needsCompaction = false;

    double time = 0;
    double unscaledTime = 0;
    double realtime = 0;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float maximumDeltaTime = 1.0f / 3.0f;
    int frame = 0;

    std::vector<std::unique_ptr<RoutineTask>> tasks;
    RoutineTask* runningTask = nullptr;
    RoutineId lastRoutineId = 0;

    DelayedCallQueue delayedCalls;
    std::vector<PendingDestroy> pendingDestroys;

    Scene activeScene{"", 1};
    int lastSceneHandle = 1;
    std::string pendingSceneLoad;
    std::shared_ptr<SceneLoadOperation> backgroundLoad;
    double backgroundLoadSeconds = 0.3;
    CallbackList<const Scene&, const Scene&> activeSceneChanged;

    std::vector<std::string> openedUrls;
    bool keepAwake = false;  // the game asks the screen to stay on (riding)
    int screenWidth = 1280;
    int screenHeight = 720;
    float screenDpi = 160;
    std::string persistentDataFolder;

    // The outside world's tap (see OutsideInput.h) and the web requests numbered so far.
    OutsideTap* outsideTap = nullptr;
    uint64_t webRequests = 0;
    uint64_t objectsCreated = 0;

    std::vector<PreparedTemplate> prepared;
    int templatesBuiltThisFrame = 0;  // by Spawn
    int framesWithoutPreparing = 0;   // while one is wanted
    // While an instance is built ahead: its components wait here instead of the lists.
    std::vector<std::pair<Ref<Component>, uint8_t>>* heldBehaviours = nullptr;

    // The waits compare against the clock with this tolerance so that summed frame times
    // do not make a wait fire a frame late.
    static constexpr double kTimeEpsilon = 1e-9;

    void RegisterObject(std::unique_ptr<SceneObject> object);
    void RegisterBehaviour(Component* component, uint8_t frameCallIns);
    void UnregisterBehaviour(Component& component);
    void RunStarts();
    static void AddTo(std::vector<Component*>& list, Component* c, uint32_t& slot);
    static void TakeFrom(std::vector<Component*>& list, uint32_t& slot);
    static void CompactList(std::vector<Component*>& list, uint32_t Component::*slot);
    void DestroyNow(SceneObject& object);
    void DestroyComponentNow(Component& component);
    void KillRoutinesOf(const Component& component);
    void RunRoutines(bool endOfFrame);
    void RunDelayedCalls();
    void RunPendingDestroys();
    void AdvanceBackgroundLoad();
    void SwitchScene(const std::string& name);
    void Compact();
    // Builds at most one wanted instance ahead, in a frame that built no template already
    // (or after 30 frames that all did).
    void PrepareOneAhead();
    // A ready instance of `tmpl` placed like a fresh one, or null.
    SceneObject* TakePrepared(const Template& tmpl, Transform* parent, const Vector3* position, const Quaternion* rotation);
};

}  // namespace engine
