// Start of cross-promotion against the development back end on loopback: from Initialize
// to every format ready, with an empty cache (cold) and with a fresh one (warm). The
// counters tell the creative bytes fetched, the frames stepped and the engine seconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "crosspromo/CrossPromoTypes.h"
#include "crosspromo/MarloAds.h"
#include "crosspromo/MarloAdsHost.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneObject.h"
#include "tools/backend/BackendServer.h"

namespace {

using Marlowood::MarloAds::MarloAds;
using Marlowood::Shared::AdTypes;

// Times a whole cross-promotion start against a local back end. StartCrossPromo loads the
// catalogue, starts one server and empties a data folder for each iteration; a warm run first
// fills it with an extra start. StartOnce then builds a new engine on that folder, steps it until
// AllReady holds or twenty seconds pass, and reads the server's request log for the download
// counters. The time reported is the steady-clock span StartOnce takes itself, handed over as
// manual time.
class EveryFormatHost final : public Marlowood::MarloAds::MarloAdsHost {
public:
    bool CanShowAd() override { return true; }
    void ResetAdTimer() override {}
    void CrossPromoAdDisplayed(AdTypes, const std::string&) override {}
    void CrossPromoAdClicked(AdTypes, const std::string&) override {}
    // Rewarded is refused here, and AllReady matches this by waiting on seven flags, none of them
    // for rewarded.
    bool IsFormatEnabled(AdTypes t) override { return t != AdTypes::REWARDED; }
};

bool AllReady(const MarloAds& s) {
    return s.isIconAdReady && s.isBannerAdReady && s.isInterstitialAdReady && s.isInterstitialVideoAdReady && s.isVideoAdReady &&
           s.isNativeAdReady && s.isNativeVideoAdReady;
}

// The byte and download counts are doubles so that Report's averages keep their fraction; frames
// is an int and is converted there before the division. `ready` stays false when a start ran into
// the deadline.
struct Run {
    double seconds = 0;
    int frames = 0;
    double bytes = 0;
    double downloads = 0;
    bool ready = false;
};

// One start on `dataDir`; the engine steps at 60 frames per second of engine time.
Run StartOnce(const std::string& dataDir, backend::BackendServer& server) {
    engine::EngineConfig config;
    config.persistentDataFolder = dataDir;
    // Each call has its own engine, so a warm start shares the data folder with the start that
    // filled it, not the engine.
    engine::Engine engineInstance(config);
    using Marlowood::Shared::SharedUtils;
    SharedUtils::ProjectID = 1001;
    SharedUtils::Signature = "MWSIG-7f3a9c2e5b8d4016a2c7e9f1b3d5a8c04e61";
    SharedUtils::SetBackendURL(server.baseUrl());
    // Emptied before each start, or a warm run would also count the downloads of the start that
    // filled its cache.
    server.ClearRequests();

    MarloAds* service = engine::SceneObject::Create("Tessel")->AddComponent<MarloAds>();
    Run run;
    // The clock starts after the engine and the component exist, so their construction is not part
    // of the measured time.
    const auto start = std::chrono::steady_clock::now();
    service->Initialize();
    // Replies arrive on the server's threads: give them a moment between frames.
    const auto deadline = start + std::chrono::seconds(20);
    // The deadline runs on the real clock, not on engine time, so a start that never gets ready
    // still ends.
    while (!AllReady(*service) && std::chrono::steady_clock::now() < deadline) {
        // Engine time is separate from real time: 120 passes are 2 s for the engine, however long
        // they took on the clock.
        engineInstance.Step(1.0 / 60.0);
        ++run.frames;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // Asked again instead of looking at the deadline: a start that gets ready in its very last
    // step still counts.
    run.ready = AllReady(*service);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const auto& r : server.Requests()) {
        // Just GET requests count as creative downloads; the others are dropped before their path
        // is looked up as a file.
        if (r.method != "GET") continue;
        run.downloads += 1;
        // "/marloads/ads/100/icon.png" becomes "100/icon.png", the file's place under the
        // catalogue's ads folder. The size is then read from disk, not from the reply.
        const std::string relative = r.path.substr(std::string("/marloads/ads/").size());
        run.bytes += static_cast<double>(std::filesystem::file_size(std::string(ZELK_BACKEND_CATALOG) + "/ads/" + relative));
    }
    return run;
}

void Report(benchmark::State& state, const Run& total, int runs) {
    state.counters["bytes_fetched"] = total.bytes / runs;
    state.counters["downloads"] = total.downloads / runs;
    state.counters["frames"] = static_cast<double>(total.frames) / runs;
    // 300 frames over 5 runs give 300 / 60 / 5 = 1 second of engine time per run.
    state.counters["engine_s"] = total.frames / 60.0 / runs;
}

void StartCrossPromo(benchmark::State& state, bool warm) {
    RegisterCrossPromoTypes();
    engine::Log::SetMinimumLevel(engine::LogLevel::Error);
    // Static because Install is given its address: the host has to outlive this call.
    static EveryFormatHost host;
    Marlowood::MarloAds::MarloAdsHost::Install(&host);
    std::string error;
    auto catalog = backend::Catalog::Load(ZELK_BACKEND_CATALOG, &error);
    if (!catalog) {
        state.SkipWithError(error.c_str());
        return;
    }
    backend::BackendServer server(std::move(*catalog));
    if (server.Start(0, &error) < 0) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The process id keeps two benchmark processes apart, since the loop below deletes the whole
    // folder.
    const auto dir = std::filesystem::temp_directory_path() / ("zelk-bench-crosspromo-" + std::to_string(::getpid()));
    Run total;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Warm runs empty the folder too, so each iteration's cache comes from its own filling
        // start and not from an earlier iteration.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (warm) StartOnce(dir.string(), server);  // fills the cache
        state.ResumeTiming();
        Run run = StartOnce(dir.string(), server);
        // A timed-out start ends the benchmark before its figures reach the totals, so it cannot
        // distort the averages.
        if (!run.ready) {
            state.SkipWithError("not every format became ready");
            break;
        }
        state.SetIterationTime(run.seconds);
        total.seconds += run.seconds;
        total.frames += run.frames;
        total.bytes += run.bytes;
        total.downloads += run.downloads;
        ++runs;
    }
    Report(state, total, runs);
    std::filesystem::remove_all(dir);
    server.Stop();
}

void BM_ColdStart(benchmark::State& state) { StartCrossPromo(state, false); }
void BM_WarmStart(benchmark::State& state) { StartCrossPromo(state, true); }

// UseManualTime makes the value from SetIterationTime the one reported. The count is pinned at
// five because one iteration is a complete start, and two when warm.
BENCHMARK(BM_ColdStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WarmStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
