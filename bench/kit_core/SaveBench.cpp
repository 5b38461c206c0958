// The save file with 50 riders: a whole save, a whole load, and the parts of a save (the
// digest and text alone, the atomic replace with its flush alone).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "bench/support/CountingAllocator.h"
#include "kit/core/KitCoreTypes.h"
#include "kit/core/SaveData.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/storage/Files.h"

using Marlowood::Zelkora::PlayerData;
using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::Zelk_SaveSystem;

namespace {

constexpr int kRiders = 50;

std::unique_ptr<engine::Engine> StartEngine() {
    RegisterKitCoreTypes();
    engine::Log::SetMinimumLevel(engine::LogLevel::Error);
    engine::EngineConfig c;
    c.persistentDataFolder = (std::filesystem::temp_directory_path() / "zelk-bench-save").string();
    std::filesystem::create_directories(c.persistentDataFolder);
    auto engine = std::make_unique<engine::Engine>(c);
    std::vector<PlayerData> riders;
    for (int i = 0; i < kRiders; ++i) riders.emplace_back(i % 3 == 0);
    SaveData::Instance = std::make_shared<SaveData>(12, 2, 48250, riders, 3, 17);
    SaveData::Instance->MusicVolume = 0.3f;
    return engine;
}

void BM_SaveProgress(benchmark::State& state) {
    auto engine = StartEngine();
    benchsupport::AllocationScope allocs(state);
    for (auto _ : state) {
        ++SaveData::Instance->Coins;
        benchmark::DoNotOptimize(Zelk_SaveSystem::SaveProgress());
    }
}
BENCHMARK(BM_SaveProgress)->Unit(benchmark::kMicrosecond);

// What a save costs before it touches the disk: digest text, SHA-256, file text.
void BM_SaveTextAndDigest(benchmark::State& state) {
    auto engine = StartEngine();
    benchsupport::AllocationScope allocs(state);
    for (auto _ : state) {
        ++SaveData::Instance->Coins;
        SaveData::Instance->hashOfSaveData = Zelk_SaveSystem::HashGenerator(Zelk_SaveSystem::SaveObjectJSON());
        benchmark::DoNotOptimize(Zelk_SaveSystem::ToSaveText(*SaveData::Instance));
    }
}
BENCHMARK(BM_SaveTextAndDigest)->Unit(benchmark::kMicrosecond);

// The disk part of a save: temporary file, flush to disk, rename.
void BM_AtomicReplaceWithFlush(benchmark::State& state) {
    auto engine = StartEngine();
    const std::string text = Zelk_SaveSystem::ToSaveText(*SaveData::Instance);
    const std::string path = Zelk_SaveSystem::GetSavePath();
    for (auto _ : state) benchmark::DoNotOptimize(storage::WriteFileAtomic(path, text));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_AtomicReplaceWithFlush)->Unit(benchmark::kMicrosecond);

void BM_LoadProgress(benchmark::State& state) {
    auto engine = StartEngine();
    Zelk_SaveSystem::SaveProgress();
    benchsupport::AllocationScope allocs(state);
    for (auto _ : state) {
        SaveData::Instance = std::make_shared<SaveData>();
        Zelk_SaveSystem::LoadProgress();
        if (SaveData::Instance->PlayersData.size() != kRiders) state.SkipWithError("the save did not verify");
    }
}
BENCHMARK(BM_LoadProgress)->Unit(benchmark::kMicrosecond);

}  // namespace
