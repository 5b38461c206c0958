#pragma once
// Counters of zelkora-server in the Prometheus text format: requests by path and status,
// latency histograms by path, catalogue rebuilds and database errors. Lock-free counting: a
// request adds to a few atomics.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace server {

class Metrics {
public:
    // The paths counted apart; every other path counts as "other".
    static constexpr std::array<std::string_view, 9> kPaths = {"/zelk/fetchproject.php",
                                                               "/zelk/fetchadplacements.php",
                                                               "/cw/fetchServerAdIds.php",
                                                               "/marloads/scripts/fetchcpproject.php",
                                                               "/marloads/scripts/fetchcpadurl.php",
                                                               "/getconfig/pubvendors",
                                                               "/healthz",
                                                               "/console",
                                                               "other"};
    static constexpr std::array<int, 12> kStatuses = {200, 204, 304, 400, 403, 404, 405, 408, 413, 429, 431, 500};
    // Upper bounds of the latency buckets, in seconds (a reply from memory takes microseconds).
    static constexpr std::array<double, 14> kBuckets = {0.00005, 0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005,
                                                        0.01,    0.025,  0.05,    0.1,    0.25,  0.5,    1.0};

    static std::size_t PathIndex(std::string_view path);
    void CountRequest(std::string_view path, int status, double seconds);
    void CountRebuild(double seconds, bool ok);
    void CountDatabaseError() { databaseErrors_.fetch_add(1, std::memory_order_relaxed); }
    void CountRefusedConnection() { refusedConnections_.fetch_add(1, std::memory_order_relaxed); }
    void SetCatalogue(std::uint64_t projects, double builtAtUnixSeconds);

    // Counts kept elsewhere (the database feed's), added to the text at each scrape.
    void SetDatabaseErrorsSource(std::function<std::uint64_t()> source) { databaseErrorsSource_ = std::move(source); }

    std::string Text() const;

private:
    static constexpr std::size_t kStatusSlots = kStatuses.size() + 1;  // the last: any other status
    std::atomic<std::uint64_t> requests_[kPaths.size()][kStatusSlots] = {};
    std::atomic<std::uint64_t> buckets_[kPaths.size()][kBuckets.size() + 1] = {};
    std::atomic<std::uint64_t> latencyMicros_[kPaths.size()] = {};
    std::atomic<std::uint64_t> rebuilds_{0}, rebuildFailures_{0}, rebuildMicros_{0};
    std::atomic<std::uint64_t> databaseErrors_{0}, refusedConnections_{0};
    std::atomic<std::uint64_t> projects_{0};
    std::atomic<double> builtAt_{0};
    std::function<std::uint64_t()> databaseErrorsSource_;
};

}  // namespace server
