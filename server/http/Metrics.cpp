/*
 * Counts requests, latencies, rebuilds and errors in atomics and prints them as Prometheus text.
 * Request counts and latencies share a row index that PathIndex derives from the path, so
 * CountRequest fills the slots that Text later walks. Text takes no lock and reads each counter on
 * its own, so a scrape during traffic is not one consistent snapshot.
 */
#include "server/http/Metrics.h"

#include <cstdio>

namespace server {
namespace {

// Formats into a fixed buffer, so one call adds at most 255 characters and cuts off the rest; a
// block of several lines has to fit as a whole. snprintf returns the length it wanted, hence the
// min.
void Append(std::string& out, const char* format, auto... values) {
    char line[256];
    int n = std::snprintf(line, sizeof line, format, values...);
    if (n > 0) out.append(line, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof line - 1));
}

}  // namespace

std::size_t Metrics::PathIndex(std::string_view path) {
    // Stops short of the last entry, the catch-all returned below. "/console" matches on its first
    // eight characters, so /console/app.js counts there; the other paths must match exactly.
    for (std::size_t i = 0; i + 1 < kPaths.size(); ++i)
        if (path == kPaths[i] || (kPaths[i] == "/console" && path.substr(0, 8) == "/console")) return i;
    return kPaths.size() - 1;
}

void Metrics::CountRequest(std::string_view path, int status, double seconds) {
    std::size_t p = PathIndex(path);
    std::size_t s = kStatuses.size();
    // A status missing from the table, such as 502, leaves s one past its end, the slot Text
    // prints as "other".
    for (std::size_t i = 0; i < kStatuses.size(); ++i)
        if (kStatuses[i] == status) s = i;
    requests_[p][s].fetch_add(1, std::memory_order_relaxed);
    // Finds the first bound not below seconds: 0.0003 passes three bounds and lands at index 3
    // (0.0005). A value equal to a bound stays in its bucket, as le requires, and one above 1.0
    // goes to the extra last slot.
    std::size_t b = 0;
    while (b < kBuckets.size() && seconds > kBuckets[b]) ++b;
    buckets_[p][b].fetch_add(1, std::memory_order_relaxed);
    // Whole microseconds keep the sum an integer counter; the fraction is dropped.
    latencyMicros_[p].fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

void Metrics::CountRebuild(double seconds, bool ok) {
    (ok ? rebuilds_ : rebuildFailures_).fetch_add(1, std::memory_order_relaxed);
    // Failed rebuilds add their time too.
    rebuildMicros_.fetch_add(static_cast<std::uint64_t>(seconds * 1e6), std::memory_order_relaxed);
}

void Metrics::SetCatalogue(std::uint64_t projects, double builtAtUnixSeconds) {
    projects_.store(projects, std::memory_order_relaxed);
    builtAt_.store(builtAtUnixSeconds, std::memory_order_relaxed);
}

std::string Metrics::Text() const {
    std::string out;
    out += "# HELP zelkora_requests_total Requests answered, by path and status.\n# TYPE zelkora_requests_total counter\n";
    for (std::size_t p = 0; p < kPaths.size(); ++p)
        for (std::size_t s = 0; s < kStatusSlots; ++s) {
            std::uint64_t n = requests_[p][s].load(std::memory_order_relaxed);
            if (!n) continue;
            std::string status = s < kStatuses.size() ? std::to_string(kStatuses[s]) : "other";
            Append(out, "zelkora_requests_total{path=\"%.*s\",status=\"%s\"} %llu\n", int(kPaths[p].size()), kPaths[p].data(),
                   status.c_str(), static_cast<unsigned long long>(n));
        }
    out +=
        "# HELP zelkora_request_seconds Time from a request's first byte read to its reply written.\n"
        "# TYPE zelkora_request_seconds histogram\n";
    for (std::size_t p = 0; p < kPaths.size(); ++p) {
        std::uint64_t cumulative = 0;
        // This pass only finds paths with no requests, to leave them out of the text.
        for (std::size_t b = 0; b <= kBuckets.size(); ++b) cumulative += buckets_[p][b].load(std::memory_order_relaxed);
        if (!cumulative) continue;
        std::uint64_t running = 0;
        for (std::size_t b = 0; b <= kBuckets.size(); ++b) {
            // Slots hold separate counts but le buckets are cumulative: slots of 2, 3 and 0 print
            // as 2, 5 and 5.
            running += buckets_[p][b].load(std::memory_order_relaxed);
            if (b < kBuckets.size())
                Append(out, "zelkora_request_seconds_bucket{path=\"%.*s\",le=\"%g\"} %llu\n", int(kPaths[p].size()),
                       kPaths[p].data(), kBuckets[b], static_cast<unsigned long long>(running));
            else
                Append(out, "zelkora_request_seconds_bucket{path=\"%.*s\",le=\"+Inf\"} %llu\n", int(kPaths[p].size()),
                       kPaths[p].data(), static_cast<unsigned long long>(running));
        }
        Append(out, "zelkora_request_seconds_sum{path=\"%.*s\"} %.6f\n", int(kPaths[p].size()), kPaths[p].data(),
               latencyMicros_[p].load(std::memory_order_relaxed) / 1e6);
        // Printing running again keeps the count equal to the +Inf bucket even if requests arrive
        // meanwhile.
        Append(out, "zelkora_request_seconds_count{path=\"%.*s\"} %llu\n", int(kPaths[p].size()), kPaths[p].data(),
               static_cast<unsigned long long>(running));
    }
    Append(out,
           "# HELP zelkora_catalogue_rebuilds_total Replies rebuilt from the catalogue.\n# TYPE zelkora_catalogue_rebuilds_total "
           "counter\nzelkora_catalogue_rebuilds_total{result=\"ok\"} %llu\nzelkora_catalogue_rebuilds_total{result=\"failed\"} "
           "%llu\n",
           static_cast<unsigned long long>(rebuilds_.load()), static_cast<unsigned long long>(rebuildFailures_.load()));
    Append(out, "# TYPE zelkora_catalogue_rebuild_seconds_total counter\nzelkora_catalogue_rebuild_seconds_total %.6f\n",
           rebuildMicros_.load() / 1e6);
    // The source runs on every call of Text. It is a plain std::function, so it must be set before
    // another thread can scrape.
    Append(out,
           "# HELP zelkora_database_errors_total Failed catalogue reads and lost database connections.\n"
           "# TYPE zelkora_database_errors_total counter\nzelkora_database_errors_total %llu\n",
           static_cast<unsigned long long>(databaseErrors_.load() + (databaseErrorsSource_ ? databaseErrorsSource_() : 0)));
    Append(out,
           "# HELP zelkora_refused_connections_total Connections refused (limits, a bad PROXY header).\n"
           "# TYPE zelkora_refused_connections_total counter\nzelkora_refused_connections_total %llu\n",
           static_cast<unsigned long long>(refusedConnections_.load()));
    Append(out, "# TYPE zelkora_catalogue_projects gauge\nzelkora_catalogue_projects %llu\n",
           static_cast<unsigned long long>(projects_.load()));
    // Fixed notation keeps the full Unix time, which %g would round to six digits.
    Append(out, "# TYPE zelkora_catalogue_built_timestamp_seconds gauge\nzelkora_catalogue_built_timestamp_seconds %.3f\n",
           builtAt_.load());
    return out;
}

}  // namespace server
