// The web client's cost per frame with many downloads in flight, and its download throughput
// from the development back end on loopback beside the curl tool fetching the same files.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/web/WebClient.h"
#include "tools/backend/BackendServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A back end over the shipped catalogue plus a few large generated creatives.
struct Backend {
    fs::path folder;
    std::unique_ptr<backend::BackendServer> server;
    std::vector<std::string> catalogPaths;  // the shipped creatives
    std::vector<std::string> largePaths;    // 8 files of 8 MiB
    std::size_t catalogBytes = 0;
    std::size_t largeBytes = 0;

    Backend() {
        folder = fs::temp_directory_path() / ("zelk-webbench-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::copy(ZELK_BACKEND_CATALOG, folder, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(folder / "ads")) {
            if (!entry.is_regular_file()) continue;
            catalogPaths.push_back(fs::relative(entry.path(), folder / "ads").string());
            catalogBytes += entry.file_size();
        }
        fs::create_directories(folder / "ads" / "9000");
        std::mt19937 random(1);
        std::string block(8u << 20, '\0');
        for (int i = 0; i < 8; ++i) {
            for (auto& c : block) c = static_cast<char>(random());
            std::string name = "9000/large_" + std::to_string(i) + ".bin";
            std::ofstream(folder / "ads" / name, std::ios::binary) << block;
            largePaths.push_back(name);
            largeBytes += block.size();
        }
        std::string error;
        auto catalog = backend::Catalog::Load(folder.string(), &error);
        server = std::make_unique<backend::BackendServer>(std::move(*catalog));
        // Fifty downloads at once from this machine, past what one address may hold otherwise.
        backend::ServerLimits limits;
        limits.connectionsPerAddress = 256;
        server->SetLimits(limits);
        server->Start(0, &error);
    }
    ~Backend() {
        server.reset();
        fs::remove_all(folder);
    }
    std::string Url(const std::string& path) const { return server->baseUrl() + "/marloads/ads/" + path; }
};

Backend& Shared() {
    static Backend backend;
    return backend;
}

// Frame cost of polling N downloads that the server feeds one small piece a second:
// the usual state while creatives trickle in over a slow network.
void BM_PollDownloadsInFlight(benchmark::State& state) {
    Backend& b = Shared();
    b.server->SetFault("/marloads/ads/1002/*", backend::Fault{backend::FaultKind::Trickle, 1000, 16});
    web::WebClient client;
    std::vector<std::unique_ptr<web::WebRequest>> requests;
    for (int i = 0; i < state.range(0); ++i) requests.push_back(client.Get(b.Url("1002/interstitial_1.jpg")));
    // Let every transfer connect and get its first piece before measuring.
    auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < settle) client.WaitAndPoll(10);
    for (auto _ : state) client.Poll();
    state.counters["in_flight"] = static_cast<double>(client.inFlight());
    requests.clear();
    b.server->ClearFaults();
}
BENCHMARK(BM_PollDownloadsInFlight)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// Frame cost while 50 downloads stream as fast as loopback allows, each finished one
// replaced at once by a new one: Poll plus the replacements, per frame.
void BM_PollFiftyStreamingDownloads(benchmark::State& state) {
    Backend& b = Shared();
    web::WebClient client;
    std::vector<std::unique_ptr<web::WebRequest>> requests;
    size_t next = 0;
    auto start = [&] { return client.Get(b.Url(b.catalogPaths[next++ % b.catalogPaths.size()])); };
    for (int i = 0; i < 50; ++i) requests.push_back(start());
    double bytes = 0;
    for (auto _ : state) {
        client.Poll();
        for (auto& r : requests)
            if (r->IsDone()) {
                bytes += static_cast<double>(r->bytes().size());
                r = start();
            }
    }
    state.counters["bytes_per_second"] = benchmark::Counter(bytes, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PollFiftyStreamingDownloads)->Unit(benchmark::kMicrosecond)->UseRealTime();

const std::vector<std::string>& Files(Backend& b, int set) { return set == 0 ? b.catalogPaths : b.largePaths; }
std::size_t Bytes(Backend& b, int set) { return set == 0 ? b.catalogBytes : b.largeBytes; }

// All files of a set at once through the web client, as the game would fetch them.
void BM_WebClientDownload(benchmark::State& state) {
    Backend& b = Shared();
    const auto& files = Files(b, static_cast<int>(state.range(0)));
    web::WebClient client;
    for (auto _ : state) {
        std::vector<std::unique_ptr<web::WebRequest>> requests;
        for (const auto& f : files) requests.push_back(client.Get(b.Url(f)));
        bool busy = true;
        while (busy) {
            client.WaitAndPoll(5);
            busy = false;
            for (auto& r : requests) busy |= !r->IsDone();
        }
        for (auto& r : requests)
            if (!r->succeeded()) state.SkipWithError(r->error().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(b, static_cast<int>(state.range(0)))));
    state.SetLabel(state.range(0) == 0 ? "catalogue creatives" : "8 x 8 MiB");
}
BENCHMARK(BM_WebClientDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files with the curl tool, in parallel too; includes starting the process.
void BM_CurlToolDownload(benchmark::State& state) {
    Backend& b = Shared();
    const auto& files = Files(b, static_cast<int>(state.range(0)));
    std::vector<std::string> args = {"curl", "--silent", "--no-progress-meter", "--fail", "--parallel", "--parallel-max", "50"};
    for (const auto& f : files) {
        args.push_back(b.Url(f));
        args.push_back("-o");
        args.push_back("/dev/null");
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("curl tool not found");
            break;
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Bytes(b, static_cast<int>(state.range(0)))));
    state.SetLabel(state.range(0) == 0 ? "catalogue creatives" : "8 x 8 MiB");
}
BENCHMARK(BM_CurlToolDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
