#pragma once
// The kit's requests as routes of zelkora-server, answered from replies kept ready in memory.
// A background builder reads the catalogue and makes an immutable snapshot; a new snapshot
// replaces the old one atomically, so a request never waits on the catalogue's source.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "server/http/Metrics.h"
#include "server/http/Routes.h"
#include "server/replies/Replies.h"

namespace server {

// Where the catalogue comes from: a folder of JSON (the development catalogue) or the
// database. `Load` reads all of it; `WaitForChange` returns when it may have changed (a
// notification) or after `timeout` (the periodic check), true when something changed.
class CatalogueSource {
public:
    virtual ~CatalogueSource() = default;
    virtual std::optional<backend::Catalog> Load(std::string* error) = 0;
    virtual bool WaitForChange(std::chrono::milliseconds timeout) = 0;
    virtual std::string Describe() const = 0;
};

// The development catalogue's folder, checked for changed files every `interval`.
std::unique_ptr<CatalogueSource> FolderSource(std::string folder);

class KitService {
public:
    // `source` may be null when the catalogue is pushed in through Publish (the database's feed).
    KitService(std::unique_ptr<CatalogueSource> source, std::shared_ptr<Metrics> metrics);
    ~KitService();

    // Builds the first snapshot; false (with `error`) when the catalogue cannot be read, since
    // an instance with nothing to serve must not join the balancer.
    bool LoadFirst(std::string* error);
    // Rebuilds in the background whenever the source says the catalogue changed, and every
    // `interval` at the latest.
    void StartWatching(std::chrono::milliseconds interval);
    void Stop();

    // Adds the five form posts, the consent region endpoint and /healthz.
    void RegisterRoutes(Routes& routes);
    // The replies now served (never null after LoadFirst).
    std::shared_ptr<const backend::Replies> Current() const { return current_.load(); }
    std::uint64_t Generation() const { return generation_.load(); }

    // Rebuilds now; false when the catalogue could not be read (the old replies stay).
    bool Rebuild(std::string* error);
    // Builds the replies of `catalog` and serves them from now on (any thread). With `changed`
    // (the projects whose replies differ, those affected included) only they are built again.
    void Publish(const backend::Catalog& catalog, double loadSeconds = 0, const std::set<int>* changed = nullptr);

private:
    std::unique_ptr<CatalogueSource> source_;
    std::shared_ptr<Metrics> metrics_;
    std::atomic<std::shared_ptr<const backend::Replies>> current_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace server
