/*
 * Keeps the kit's replies ready in memory and hands them out over HTTP. A catalogue comes from a
 * source, or straight into Publish, becomes one replies table, and that table is swapped in
 * through an atomic shared pointer which the form and consent handlers load at the start of a
 * request. The watcher thread repeats load and publish when the source reports a change, when the
 * interval has passed, or after a failure; a failed load leaves the served table alone. A table
 * must be published before those handlers run, since they dereference the pointer.
 */
#include "server/service/KitService.h"

#include <cstdio>
#include <filesystem>
#include <map>

namespace server {
namespace {

using Clock = std::chrono::steady_clock;

class Folder : public CatalogueSource {
public:
    // The first stamp is taken before the first Load, so a file changed between the two costs an
    // extra rebuild instead of going unnoticed.
    explicit Folder(std::string folder) : folder_(std::move(folder)) { stamp_ = Stamp(); }
    std::optional<backend::Catalog> Load(std::string* error) override { return backend::Catalog::Load(folder_, error); }
    bool WaitForChange(std::chrono::milliseconds timeout) override {
        // Sleeps the whole timeout before looking, so the caller's timeout sets the polling pace
        // and also how long a stop may have to wait here.
        std::this_thread::sleep_for(timeout);
        auto now = Stamp();
        if (now == stamp_) return false;
        // Stored before the caller loads: a file written during that load differs from this stamp
        // and is reported at the next check.
        stamp_ = std::move(now);
        return true;
    }
    std::string Describe() const override { return "catalogue folder " + folder_; }

private:
    // Each JSON file's size and time of change.
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> Stamp() const {
        std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> stamp;
        // With an error code, a folder that cannot be opened gives an empty stamp instead of an
        // exception, so the loss of its JSON files counts as a change.
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, ec)) {
            if (entry.path().extension() != ".json") continue;
            std::error_code e1, e2;
            stamp[entry.path().filename().string()] = {entry.file_size(e1), entry.last_write_time(e2)};
        }
        return stamp;
    }
    std::string folder_;
    std::map<std::string, std::pair<std::uintmax_t, std::filesystem::file_time_type>> stamp_;
};

double UnixNow() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

}  // namespace

std::unique_ptr<CatalogueSource> FolderSource(std::string folder) { return std::make_unique<Folder>(std::move(folder)); }

KitService::KitService(std::unique_ptr<CatalogueSource> source, std::shared_ptr<Metrics> metrics)
    : source_(std::move(source)), metrics_(std::move(metrics)) {}

// The watcher uses this object's members, and destroying a joinable std::thread ends the process,
// so it is joined first.
KitService::~KitService() { Stop(); }

bool KitService::Rebuild(std::string* error) {
    // Without a source there is nothing to read: the answer is whether Publish has already
    // supplied a table, and `error` stays untouched.
    if (!source_) return current_.load() != nullptr;
    auto started = Clock::now();
    auto catalog = source_->Load(error);
    if (!catalog) {
        metrics_->CountRebuild(std::chrono::duration<double>(Clock::now() - started).count(), false);
        metrics_->CountDatabaseError();
        return false;
    }
    // Only the load time is passed on; Publish adds its own build time, so the rebuild metric
    // covers both.
    Publish(*catalog, std::chrono::duration<double>(Clock::now() - started).count());
    return true;
}

void KitService::Publish(const backend::Catalog& catalog, double loadSeconds, const std::set<int>* changed) {
    auto started = Clock::now();
    auto previous = current_.load();
    auto replies = previous && changed ? std::make_shared<const backend::Replies>(catalog, *previous, *changed)
                                       : std::make_shared<const backend::Replies>(catalog);
    // Stored before the generation goes up, so whoever sees the new number can already load the
    // new table. Requests still holding the old table keep it alive until they finish.
    current_.store(replies);
    generation_.fetch_add(1);
    metrics_->CountRebuild(loadSeconds + std::chrono::duration<double>(Clock::now() - started).count(), true);
    metrics_->SetCatalogue(replies->ProjectCount(), UnixNow());
}

bool KitService::LoadFirst(std::string* error) { return Rebuild(error); }

void KitService::StartWatching(std::chrono::milliseconds interval) {
    if (watcher_.joinable() || !source_) return;
    watcher_ = std::thread([this, interval] {
        auto lastBuild = Clock::now();
        bool failing = false;
        while (!stopping_.load()) {
            // Waits are cut to 250 ms so that Stop is noticed soon. With an interval of 5 s and no
            // change, about 20 such waits pass before the periodic rebuild.
            bool changed = source_->WaitForChange(std::min(interval, std::chrono::milliseconds(250)));
            if (stopping_.load()) break;
            // A failed read is tried again at the next check; the replies in memory stay.
            if (!changed && !failing && Clock::now() - lastBuild < interval) continue;
            std::string error;
            if (Rebuild(&error)) {
                if (failing) std::fprintf(stderr, "zelkora-server: catalogue read again from %s\n", source_->Describe().c_str());
                failing = false;
            } else {
                if (!failing)
                    std::fprintf(stderr, "zelkora-server: catalogue unreadable, serving the last replies: %s\n", error.c_str());
                failing = true;
            }
            // Counted from the end of the attempt, so a load slower than the interval is not
            // followed at once by another.
            lastBuild = Clock::now();
        }
    });
}

void KitService::Stop() {
    // Set before the join, or the loop would not end. It is not reset, so a watcher started after
    // Stop leaves at once.
    stopping_.store(true);
    if (watcher_.joinable()) watcher_.join();
}

void KitService::RegisterRoutes(Routes& routes) {
    for (const std::string& path : backend::Replies::PostPaths()) {
        routes.Add("POST", path, [this, path](const Request& req) {
            // This copy of the pointer keeps the table alive for the whole answer, even if Publish
            // replaces it meanwhile.
            auto replies = current_.load();
            backend::Reply reply = replies->Answer(path, backend::ParseForm(req.body));
            Response response;
            response.status = reply.status;
            response.contentType = reply.contentType;
            response.shared = std::move(reply.body);
            // What the kit asked for is JSON; its error texts are sentences.
            response.refused = !response.shared || response.shared->empty() ||
                               (response.shared->front() != '{' && response.shared->front() != '[');
            return response;
        });
    }
    routes.Add("GET", "/getconfig/pubvendors", [this](const Request&) {
        backend::Reply reply = current_.load()->ConsentRegion();
        Response response;
        response.contentType = reply.contentType;
        response.shared = std::move(reply.body);
        return response;
    });
    routes.Add("GET", "/healthz", [this](const Request&) {
        Response response;
        response.body = "ok " + std::to_string(generation_.load()) + "\n";
        return response;
    });
}

}  // namespace server
