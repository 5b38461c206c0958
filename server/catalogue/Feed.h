#pragma once
// Keeps an instance's catalogue current: loads it whole at start, then wakes on the
// database's notice of a change (LISTEN) or every `poll` at the latest (a notice can be lost
// with its connection), reads the change log and publishes a rebuilt snapshot. While the
// database cannot be reached the last snapshot stays in force and the feed reconnects.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/catalogue/Snapshot.h"

namespace catalogue {

class Feed {
public:
    struct Options {
        std::string conninfo;
        std::string adsFolder;  // the catalogue's creative folder
        std::chrono::milliseconds poll{1000};
        std::chrono::milliseconds retry{250};  // between attempts to reconnect
    };
    // Called on the feed's thread with each new snapshot and what it rebuilt.
    using Publish = std::function<void(std::shared_ptr<const Snapshot>, const ChangeSet&)>;

    struct Counters {
        uint64_t rebuilds = 0;
        uint64_t databaseErrors = 0;
        bool connected = false;
    };

    Feed(Options options, Publish publish);
    ~Feed();
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    // Connects, checks the schema against the one this program knows, and loads the first
    // snapshot (published before this returns). False with `error` set when any of it fails;
    // an instance then does not start.
    bool Start(std::string* error);
    void Stop();

    std::shared_ptr<const Snapshot> Current() const;
    Counters counters() const;
    // Wakes the feed now, as a notice would (tests, and a signal to re-read).
    void Poke();

private:
    void Run();
    bool Connect(std::string* error);
    void Replace(std::shared_ptr<const Snapshot> next, const ChangeSet& changed);
    void ReleaseRetired();

    Options options_;
    Publish publish_;
    std::unique_ptr<Connection> db_;
    ChangeCursor cursor_;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool poked_ = false;
    std::shared_ptr<const Snapshot> current_;
    Counters counters_;
    std::vector<std::shared_ptr<const Snapshot>> retired_;  // replaced, maybe still read; the feed's thread only
};

}  // namespace catalogue
