// The replies of a whole catalogue built from its snapshot: what an instance does at start and
// after each change (10,000 projects, 1,000,000 creatives, as in catalogue.sh).
#include <benchmark/benchmark.h>

#include "server/replies/Replies.h"

namespace {

backend::Catalog MakeCatalog(int projects, int creativesPerProject) {
    backend::Catalog c;
    for (int p = 0; p < projects; ++p) {
        backend::Project project;
        project.id = 100000 + p;
        project.name = "Game " + std::to_string(p);
        project.signature = "MWSIG-" + std::to_string(p % 100);
        project.platforms = {"Google", "Apple"};
        project.record = {{"ShowAds", true}, {"ShowCrossPromo", true}};
        project.storeLinks = {{"Google", "https://play.example/" + std::to_string(p)}};
        c.projects.push_back(project);
        c.placements[project.id] = backend::Json::array({{{"Placement", "MainMenu"}, {"PlacementType", "Network"}, {"Use", 0}}});
        std::vector<int> promoted;
        for (int k = 1; k <= 10; ++k) promoted.push_back(100000 + (p + k) % projects);
        c.promotions[project.id] = promoted;
        c.promoLines.push_back({project.id, "Play game " + std::to_string(p)});
        for (int k = 0; k < creativesPerProject; ++k)
            c.creatives.push_back({project.id, 1 + k % 7, std::to_string(project.id) + "/" + std::to_string(k) + ".png"});
    }
    return c;
}

void BM_RepliesOfWholeCatalogue(benchmark::State& state) {
    auto catalog = MakeCatalog(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        backend::Replies replies(catalog);
        benchmark::DoNotOptimize(replies.ProjectCount());
    }
}
BENCHMARK(BM_RepliesOfWholeCatalogue)->Args({10000, 100})->Args({1000, 10})->Unit(benchmark::kMillisecond)->Iterations(2);

// One project edited: its replies and those of the ten projects promoting it are built again,
// every other project's are shared with the replies before the edit.
void BM_RepliesAfterOneEdit(benchmark::State& state) {
    auto catalog = MakeCatalog(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    backend::Replies before(catalog);
    std::set<int> changed;
    for (int k = 0; k <= 10; ++k) changed.insert(100000 + (state.range(0) - k) % state.range(0));
    catalog.projects[0].name = "Edited";
    for (auto _ : state) {
        backend::Replies after(catalog, before, changed);
        benchmark::DoNotOptimize(after.ProjectCount());
    }
}
BENCHMARK(BM_RepliesAfterOneEdit)->Args({10000, 100})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
