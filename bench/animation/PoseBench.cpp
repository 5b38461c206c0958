// A frame's poses for a crowd of skinned characters: clips sampled and cross-faded, the IK
// pass (four limbs, the look-at down the spine, the hips) and the skin matrices.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/support/CountingAllocator.h"
#include "platform/engine/animation/Animator.h"
#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Transform.h"
#include "tests/support/HandMadeSkeleton.h"

using namespace engine;

namespace {

// Pins hands and feet near where they are, looks ahead, bends the hips: every goal in use.
class Rig : public Component {
public:
    void OnIKPass(int) override {
        Animator* a = GetComponent<Animator>();
        const Vector3 p = transform().position();
        const Quaternion r = transform().rotation();
        const Vector3 goals[4] = {{-0.1f, 0.15f, 0.2f}, {0.1f, 0.3f, 0.1f}, {-0.35f, 1.2f, 0.3f}, {0.35f, 1.2f, 0.3f}};
        for (int g = 0; g < 4; ++g) {
            const auto goal = static_cast<AvatarIKGoal>(g);
            a->SetIKPositionWeight(goal, 1);
            a->SetIKRotationWeight(goal, 1);
            a->SetIKPosition(goal, p + r * goals[g]);
            a->SetIKRotation(goal, r);
        }
        a->SetLookAtWeight(1, 0.3f, 1, 0, 0.5f);
        a->SetLookAtPosition(p + r * Vector3{2, 1.5f, 4});
        a->SetBoneLocalRotation(HumanBodyBones::Hips, Quaternion::Euler(-20, 0, 0));
    }
};

// Two looping states that hand over to each other every half loop with a 0.3 s cross-fade,
// so a good share of the frames blend two clips.
const char* kController = R"({
  "parameters": [],
  "layers": [{"name": "Base", "states": [
    {"name": "A", "clip": "swing", "loop": true,
     "transitions": [{"to": "B", "hasExitTime": true, "exitTime": 0.5, "duration": 0.3}]},
    {"name": "B", "clip": "swing", "speed": 1.3, "loop": true,
     "transitions": [{"to": "A", "hasExitTime": true, "exitTime": 0.5, "duration": 0.3}]}]}]})";

void BM_CharacterPoses(benchmark::State& state) {
    Log::SetMinimumLevel(LogLevel::Error);
    RegisterComponent<Rig>("BenchRig");
    EngineConfig config;
    config.persistentDataFolder = (std::filesystem::temp_directory_path() / "zelk-bench").string();
    Engine engine(config);
    auto model = testsupport::HumanoidModel(4);  // 17 + 24 = 41 joints
    auto controller = AnimatorController::FromJson(Json::parse(kController));
    std::vector<Animator*> animators;
    const int characters = static_cast<int>(state.range(0));
    for (int i = 0; i < characters; ++i) {
        SceneObject* o = SceneObject::Create("Character" + std::to_string(i));
        o->transform().SetLocalPosition({static_cast<float>(i % 6) * 2, 0, static_cast<float>(i / 6) * 3});
        o->AddComponent<Rig>();
        Animator* a = o->AddComponent<Animator>();
        a->animatorController = controller;
        a->BindModel(model);
        a->Play("A", 0, static_cast<float>(i) / static_cast<float>(characters));
        animators.push_back(a);
    }
    for (int f = 0; f < 30; ++f)
        for (Animator* a : animators) {
            a->UpdateAnimation(1.0f / 60);
            a->RunIKPass();
        }
    {
        benchsupport::AllocationScope allocs(state);
        for (auto _ : state)
            for (Animator* a : animators) {
                a->UpdateAnimation(1.0f / 60);
                a->RunIKPass();
            }
    }
    state.counters["joints"] = static_cast<double>(animators[0]->characterPose().jointCount());
}
BENCHMARK(BM_CharacterPoses)->Arg(1)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace
