// Building the cross-promotion tables from the two start replies: `BuildAdTables` over N
// promoted projects with one promotional line and one creative record each, and reading the
// replies themselves (the project list with its members named "Id", the creative list). All
// of it runs on the main thread in one frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "crosspromo/CrossPromoTypes.h"
#include "crosspromo/MarloAds.h"
#include "kit/core/JsonHelper.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/SceneObject.h"

namespace {

using namespace Marlowood::MarloAds;

// Measures two main-thread costs of a cross-promotion start separately: reading the reply text,
// and building the service's tables from lists already read. Make produces n matching projects in
// both forms, as structs for BuildAdTables and as JSON text for the readers, so both benchmarks
// work on the same data. Service supplies an engine and a MarloAds component on which Initialize
// is not called; the tables are filled directly and emptied between iterations.
struct Replies {
    std::vector<int32_t> projects;
    std::vector<PromoText> promo;
    std::vector<CrossPromoURL> records;
    std::string projectText;   // reply 1: ids as "Id", then the promotional lines
    std::string creativeText;  // reply 2
};

Replies Make(int n) {
    Replies r;
    engine::Json ids = engine::Json::array(), lines = engine::Json::array(), creatives = engine::Json::array();
    for (int i = 0; i < n; ++i) {
        // Ids are unique and, up to the 50000 used below, run from 100000 to 149999. They all have
        // six digits, so the reply text grows evenly with n.
        const int32_t id = 100000 + i;
        r.projects.push_back(id);
        PromoText line;
        line.Project = id;
        line.PromoMessage = "Ride on";
        r.promo.push_back(line);
        CrossPromoURL record;
        record.Name = "Game " + std::to_string(i);
        record.Project = id;
        // Alternates between two types: i = 0 gives 1, i = 1 gives 2, i = 2 gives 1 again.
        record.AdType = 1 + (i % 2);
        record.FileLink = std::to_string(id) + "/icon.png";
        record.DownloadLink = "https://play.google.com/store/apps/details?id=g" + std::to_string(i);
        r.records.push_back(record);
        ids.push_back({{"Id", id}});
        lines.push_back({{"Project", id}, {"PromoMessage", line.PromoMessage}});
        creatives.push_back({{"Name", record.Name},
                             {"Project", id},
                             {"AdType", record.AdType},
                             {"FileLink", record.FileLink},
                             {"DownloadLink", record.DownloadLink}});
    }
    // Reply 1 is two JSON documents in one string with a line feed between them, and
    // ReadProjectList takes the pair in one call.
    r.projectText = engine::Json{{"Data", ids}}.dump() + "\n" + engine::Json{{"Data", lines}}.dump();
    r.creativeText = engine::Json{{"Data", creatives}}.dump();
    return r;
}

struct Service {
    // Declared before the pointer and built before the constructor's body runs, because the scene
    // object made there needs a live engine.
    engine::Engine engineInstance{engine::EngineConfig{}};
    // Points at a component of the scene object made below; nothing here deletes it.
    MarloAds* service = nullptr;
    Service() {
        RegisterCrossPromoTypes();
        engine::Log::SetMinimumLevel(engine::LogLevel::Error);
        service = engine::SceneObject::Create("Tessel")->AddComponent<MarloAds>();
    }
    // Empties the main table and the seven format lists, so that a build does not meet the entries
    // of the one before.
    void Clear() {
        MarloAds& s = *service;
        s.adData.clear();
        for (auto* list : {&s.IconAds, &s.BannerAds, &s.InterstitialAds, &s.InterstitialVideoAds, &s.VideoAds, &s.NativeAds,
                           &s.NativeVideoAds})
            list->clear();
    }
};

void BM_BuildAdTables(benchmark::State& state) {
    const Replies replies = Make(static_cast<int>(state.range(0)));
    Service s;
    for (auto _ : state) {
        // Clearing up to 50000 entries would otherwise be counted as part of the build.
        state.PauseTiming();
        s.Clear();
        state.ResumeTiming();
        s.service->BuildAdTables(replies.projects, replies.promo, replies.records);
        benchmark::DoNotOptimize(s.service->adData.data());
    }
    // Read after the loop, so it shows the size of the table left by the last build.
    state.counters["projects"] = static_cast<double>(s.service->adData.size());
}

void BM_ReadStartReplies(benchmark::State& state) {
    const Replies replies = Make(static_cast<int>(state.range(0)));
    state.counters["reply_bytes"] = static_cast<double>(replies.projectText.size() + replies.creativeText.size());
    for (auto _ : state) {
        // New vectors in each pass keep results from piling up, and make their allocation and
        // growth part of the measured cost.
        std::vector<int32_t> ids;
        std::vector<PromoText> promo;
        std::vector<CrossPromoURL> records;
        // The `||` stops at the first failure: the creative list is not read when the project list
        // fails.
        if (!MarloAds::ReadProjectList(replies.projectText, ids, promo) ||
            !MarloAds::ReadCreativeList(replies.creativeText, records)) {
            state.SkipWithError("a reply did not read");
            break;
        }
        benchmark::DoNotOptimize(records.data());
    }
}

BENCHMARK(BM_BuildAdTables)->Arg(1000)->Unit(benchmark::kMillisecond);
// Fifty times the size above, run once: comparing the two shows how the cost grows with the number
// of projects.
BENCHMARK(BM_BuildAdTables)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStartReplies)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadStartReplies)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
