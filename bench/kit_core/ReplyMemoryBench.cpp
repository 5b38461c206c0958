// Peak memory of the kit's placements request under the worst reply a hostile back end can
// send: a reply of empty records, which the parsed document blows up many times over. The
// reply is served from one prepared text on loopback; the figure is the rise of the
// process's peak resident memory (VmHWM, reset before each run) while the request is
// received and read, in MB.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "kit/core/Zelk_Initializer.h"
#include "platform/engine/core/Log.h"
#include "platform/web/WebClient.h"

namespace {

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// {"Data":[{},{},...]} of about `bytes`.
std::shared_ptr<const std::string> EmptyRecords(std::size_t bytes) {
    auto text = std::make_shared<std::string>("{\"Data\":[");
    text->reserve(bytes + 16);
    while (text->size() + 8 < bytes) *text += "{},";
    *text += "{}]}";
    return text;
}

void BM_PlacementsReplyOfEmptyRecords(benchmark::State& state) {
    engine::Log::SetMinimumLevel(engine::LogLevel::Error);
    const auto reply = EmptyRecords(static_cast<std::size_t>(state.range(0)) << 20);
    httplib::Server server;
    server.Post("/zelk/fetchadplacements.php", [reply](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(reply->size(), "text/plain", [reply](size_t offset, size_t length, httplib::DataSink& sink) {
            return sink.write(reply->data() + offset, std::min<size_t>(length, 1 << 16));
        });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/zelk/fetchadplacements.php";

    double peakMB = 0, records = 0, accepted = 0;
    for (auto _ : state) {
        web::WebClient client;  // the kit's settings: the client's own cap applies
        const long before = StatusKilobytes("VmRSS");
        ResetPeak();
        auto request = client.Post(url, web::Form());
        while (!request->IsDone()) client.WaitAndPoll(20);
        std::optional<std::vector<Marlowood::Zelkora::AdPlacements>> read;
        if (request->succeeded()) read = Marlowood::Zelkora::Zelk_Initializer::ReadPlacementsReply(request->text());
        peakMB = static_cast<double>(StatusKilobytes("VmHWM") - before) / 1024.0;
        accepted = request->succeeded() ? 1 : 0;
        records = read ? static_cast<double>(read->size()) : 0;
        if (!request->succeeded()) state.SetLabel(request->error());
    }
    state.counters["peak_MB"] = peakMB;
    state.counters["accepted"] = accepted;
    state.counters["records"] = records;
    server.stop();
    serving.join();
}

// The reply's size in MB: the old cap (64), and the largest the kit's requests take now (1).
BENCHMARK(BM_PlacementsReplyOfEmptyRecords)->Arg(64)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
