#include "server/catalogue/Feed.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "server/catalogue/Migrations.h"

namespace catalogue {

Feed::Feed(Options options, Publish publish) : options_(std::move(options)), publish_(std::move(publish)) {}

Feed::~Feed() { Stop(); }

bool Feed::Connect(std::string* error) {
    db_ = Connection::Open(options_.conninfo, error);
    if (!db_) return false;
    if (!CheckSchema(*db_, error)) {
        db_.reset();
        return false;
    }
    // Listening before reading: a change committed in between is then both noticed and read.
    if (Result r = db_->Run("LISTEN zelk_catalogue"); !r.ok()) {
        if (error) *error = r.error();
        db_.reset();
        return false;
    }
    return true;
}

bool Feed::Start(std::string* error) {
    if (thread_.joinable()) return true;
    if (!Connect(error)) return false;
    auto first = LoadSnapshot(*db_, options_.adsFolder, cursor_, error);
    if (!first) return false;
    {
        std::lock_guard lock(mutex_);
        current_ = first;
        counters_.connected = true;
        stopping_ = false;
    }
    ChangeSet everything;
    everything.everything = true;
    if (publish_) publish_(first, everything);
    thread_ = std::thread([this] { Run(); });
    return true;
}

void Feed::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    db_.reset();
}

std::shared_ptr<const Snapshot> Feed::Current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

Feed::Counters Feed::counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

void Feed::Poke() {
    {
        std::lock_guard lock(mutex_);
        poked_ = true;
    }
    wake_.notify_all();
}

void Feed::Run() {
    // Waits in slices so a stop or a poke is seen quickly while the socket is polled.
    constexpr std::chrono::milliseconds kSlice{50};
    auto stopping = [&] {
        std::lock_guard lock(mutex_);
        return stopping_;
    };
    auto takePoke = [&] {
        std::lock_guard lock(mutex_);
        return std::exchange(poked_, false);
    };
    // Every failure counts; the log gets the first of an outage and then one every
    // kLogEvery, not one per retry.
    constexpr auto kLogEvery = std::chrono::seconds(30);
    // After an outage this long the change log may have been pruned past the cursor: the
    // catalogue is read whole again.
    constexpr auto kLongOutage = std::chrono::minutes(10);
    std::optional<std::chrono::steady_clock::time_point> downSince, lastLogged;
    auto noteError = [&](const std::string& why) {
        auto now = std::chrono::steady_clock::now();
        if (!downSince) downSince = now;
        if (!lastLogged || now - *lastLogged >= kLogEvery) {
            std::fprintf(stderr, "catalogue: %s\n", why.c_str());
            lastLogged = now;
        }
        std::lock_guard lock(mutex_);
        ++counters_.databaseErrors;
        counters_.connected = false;
    };
    // A (re)connected feed reads the log past its cursor at once: no notice reached it while
    // it was away, and a poke taken by the read that failed is not repeated.
    bool readNow = false;
    while (!stopping()) {
        if (!db_) {
            std::string why;
            if (!Connect(&why)) {
                noteError("cannot reach the database (the catalogue in memory stays in force): " + why);
                std::unique_lock lock(mutex_);
                wake_.wait_for(lock, options_.retry, [&] { return stopping_; });
                continue;
            }
            if (downSince && std::chrono::steady_clock::now() - *downSince > kLongOutage) {
                auto whole = LoadSnapshot(*db_, options_.adsFolder, cursor_, &why, Current()->generation + 1);
                if (!whole) {
                    noteError("cannot read the catalogue: " + why);
                    db_.reset();
                    continue;
                }
                ChangeSet everything;
                everything.everything = true;
                Replace(whole, everything);
            }
            if (downSince) std::fprintf(stderr, "catalogue: the database is reachable again\n");
            downSince.reset();
            lastLogged.reset();
            readNow = true;
            std::lock_guard lock(mutex_);
            counters_.connected = true;
        }
        ReleaseRetired();
        // Until a notice, a poke, the poll's end or a broken connection.
        auto until = std::chrono::steady_clock::now() + options_.poll;
        std::vector<Notification> notices;
        bool healthy = true;
        while (!std::exchange(readNow, false) && !stopping() && notices.empty() && std::chrono::steady_clock::now() < until) {
            if (takePoke()) break;
            if (!(healthy = db_->WaitNotifications(kSlice, notices))) break;
        }
        if (stopping()) break;
        if (!healthy) {
            noteError("the database connection broke: " + db_->LastError());
            db_.reset();
            continue;  // reconnect, then read what the log holds past the cursor
        }
        db_->TakeNotifications(notices);  // several notices are one read
        std::string why;
        ChangeSet changed;
        std::shared_ptr<const Snapshot> current = Current();
        auto next = Refresh(*db_, current, cursor_, &changed, &why);
        if (!next) {
            noteError("cannot read the catalogue's changes: " + why);
            if (!db_->Healthy()) db_.reset();
            continue;
        }
        downSince.reset();
        lastLogged.reset();
        if (next != current) Replace(next, changed);
    }
}

void Feed::Replace(std::shared_ptr<const Snapshot> next, const ChangeSet& changed) {
    std::shared_ptr<const Snapshot> old;
    {
        std::lock_guard lock(mutex_);
        old = std::exchange(current_, next);
        ++counters_.rebuilds;
    }
    if (publish_) publish_(std::move(next), changed);
    if (old) retired_.push_back(std::move(old));
    ReleaseRetired();
}

void Feed::ReleaseRetired() {
    // Freeing a big catalogue takes tens of milliseconds: done here, on the feed's thread, once
    // nobody else holds it, and never by a request that happened to hold the last reference.
    retired_.erase(std::remove_if(retired_.begin(), retired_.end(), [](const auto& s) { return s.use_count() == 1; }),
                   retired_.end());
}

}  // namespace catalogue
