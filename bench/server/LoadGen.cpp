// zelk-loadgen: an HTTP/1.1 load generator for the server figures. At a fixed rate (--rate) it
// is open-loop: request k is due at start + k/rate whatever came back, goes out on its
// connection at once (pipelined behind any still waiting), and its latency counts from when it
// was due, so a stall shows in the tail instead of slowing the generator. Without --rate each
// connection keeps --depth requests in flight (a peak figure). Connections are spread over
// several source addresses (--sources 127.0.0.2-127.0.0.201) so a per-address limit is not
// what is measured. Prints one JSON object; --series FILE writes counts per 100 ms.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string host = "127.0.0.1";
    int port = 0;
    double rate = 0;  // requests a second in all; 0: as fast as replies come
    double seconds = 10;
    int connections = 64;
    int threads = 4;
    int depth = 1;
    std::vector<std::string> sources;
    std::string requestsFile;  // one request a line: METHOD PATH [BODY] (or "GET PATH range=A-B")
    std::string series;
};

std::vector<std::string> Requests(const Options& o) {
    std::vector<std::string> out;
    std::ifstream in(o.requestsFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream parts(line);
        std::string method, path, rest;
        parts >> method >> path;
        std::getline(parts, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        std::string r = method + " " + path + " HTTP/1.1\r\nHost: bench\r\n";
        if (method == "POST") {
            r += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(rest.size()) +
                 "\r\n\r\n" + rest;
        } else {
            if (rest.rfind("range=", 0) == 0) r += "Range: bytes=" + rest.substr(6) + "\r\n";
            r += "\r\n";
        }
        out.push_back(r);
    }
    return out;
}

std::vector<std::string> Sources(const std::string& spec) {
    // "127.0.0.2-127.0.0.201" or a single address
    std::vector<std::string> out;
    auto dash = spec.find('-');
    if (dash == std::string::npos) return {spec};
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    in_addr x{}, y{};
    inet_pton(AF_INET, a.c_str(), &x);
    inet_pton(AF_INET, b.c_str(), &y);
    for (uint32_t v = ntohl(x.s_addr); v <= ntohl(y.s_addr); ++v) {
        in_addr z{htonl(v)};
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &z, text, sizeof text);
        out.push_back(text);
    }
    return out;
}

struct Stats {
    uint64_t sent = 0, ok = 0, non2xx = 0, failed = 0, bytes = 0;
    std::vector<uint32_t> micros;  // latency of each answered request
    std::map<int, uint64_t> statuses;
    std::map<int64_t, std::pair<uint64_t, uint64_t>> series;  // 100 ms slot -> ok, failed
};

constexpr size_t kMaxInFlight = 256;

struct Conn {
    int fd = -1;
    std::string source;
    std::string out;                    // bytes not yet written
    std::string in;                     // bytes not yet parsed
    std::deque<Clock::time_point> due;  // of the requests in flight
    size_t next = 0;                    // request cycle position (closed loop)
};

class Worker {
public:
    Worker(const Options& o, const std::vector<std::string>& reqs, int index, int conns, Clock::time_point start)
        : o_(o), reqs_(reqs), index_(index), start_(start) {
        epoll_ = epoll_create1(0);
        for (int i = 0; i < conns; ++i) {
            Conn c;
            c.source = o.sources.empty() ? "" : o.sources[(index * conns + i) % o.sources.size()];
            c.next = static_cast<size_t>(index * 7919 + i * 104729) % reqs.size();
            conns_.push_back(std::move(c));
        }
    }
    Stats stats;

    void Run() {
        for (size_t i = 0; i < conns_.size(); ++i) Open(i);
        std::this_thread::sleep_until(start_);
        auto end = start_ + std::chrono::microseconds(static_cast<int64_t>(o_.seconds * 1e6));
        double perThread = o_.rate / o_.threads;
        uint64_t issued = 0;
        size_t rr = 0;
        size_t cursor = static_cast<size_t>(index_) * 131;
        if (o_.rate <= 0)
            for (size_t i = 0; i < conns_.size(); ++i)
                for (int d = 0; d < o_.depth; ++d) Issue(i, Clock::now(), conns_[i].next++);
        epoll_event events[256];
        while (true) {
            auto now = Clock::now();
            if (now >= end) break;
            if (perThread > 0) {
                // Every request now due goes out, each on the next connection in turn.
                double elapsed = std::max(0.0, std::chrono::duration<double>(now - start_).count());
                uint64_t dueCount = static_cast<uint64_t>(elapsed * perThread);
                while (issued < dueCount) {
                    auto due = start_ + std::chrono::nanoseconds(static_cast<int64_t>(issued / perThread * 1e9));
                    Issue(rr++ % conns_.size(), due, cursor++);
                    ++issued;
                }
            }
            // Sleep until the next request is due (at most 10 ms), not spin: the generator
            // shares the machine with what it measures.
            timespec wait{0, 10'000'000};
            if (perThread > 0) {
                double nextDue = (issued + 1) / perThread - std::chrono::duration<double>(Clock::now() - start_).count();
                long nanos = std::clamp(static_cast<long>(nextDue * 1e9), 0L, 10'000'000L);
                wait = {0, nanos};
            }
            int n = epoll_pwait2(epoll_, events, 256, &wait, nullptr);
            for (int k = 0; k < n; ++k) {
                size_t i = events[k].data.u64;
                if (events[k].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) Read(i);
                if (i < conns_.size() && conns_[i].fd >= 0 && (events[k].events & EPOLLOUT)) Flush(i);
            }
        }
        // Whatever is still in flight when time is up is neither counted as answered nor failed.
        for (auto& c : conns_)
            if (c.fd >= 0) close(c.fd);
    }

private:
    void Open(size_t i) {
        Conn& c = conns_[i];
        c.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        int yes = 1;
        setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        if (!c.source.empty()) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            inet_pton(AF_INET, c.source.c_str(), &local.sin_addr);
            bind(c.fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(o_.port));
        inet_pton(AF_INET, o_.host.c_str(), &addr.sin_addr);
        connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLOUT | EPOLLET;
        ev.data.u64 = i;
        epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &ev);
        c.in.clear();
        c.out.clear();
    }
    void Issue(size_t i, Clock::time_point due, size_t which) {
        Conn& c = conns_[i];
        // Bounded memory: a connection this far behind counts its new requests as failed.
        if (c.due.size() >= kMaxInFlight) {
            ++stats.sent;
            ++stats.failed;
            stats.series[Slot(due)].second++;
            return;
        }
        c.out += reqs_[which % reqs_.size()];
        c.due.push_back(due);
        ++stats.sent;
        Flush(i);
    }
    void Flush(size_t i) {
        Conn& c = conns_[i];
        while (!c.out.empty()) {
            ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
            if (n < 0 && (errno == EAGAIN || errno == EINPROGRESS)) return;
            if (n <= 0) return Fail(i);
            c.out.erase(0, static_cast<size_t>(n));
        }
    }
    void Fail(size_t i) {
        // The connection broke: every request in flight on it failed; open it again.
        Conn& c = conns_[i];
        auto now = Clock::now();
        for (size_t k = 0; k < c.due.size(); ++k) {
            ++stats.failed;
            stats.series[Slot(now)].second++;
        }
        size_t lost = c.due.size();
        c.due.clear();
        epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
        Open(i);
        if (o_.rate <= 0)
            for (size_t k = 0; k < std::max<size_t>(lost, 1); ++k) Issue(i, Clock::now(), c.next++);
    }
    int64_t Slot(Clock::time_point t) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t - start_).count() / 100;
    }
    void Read(size_t i) {
        Conn& c = conns_[i];
        char buffer[65536];
        while (true) {
            ssize_t n = recv(c.fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EAGAIN) break;
            if (n <= 0) return Fail(i);
            c.in.append(buffer, static_cast<size_t>(n));
            stats.bytes += static_cast<uint64_t>(n);
        }
        while (true) {
            size_t head = c.in.find("\r\n\r\n");
            if (head == std::string::npos) return;
            int status = std::atoi(c.in.c_str() + 9);
            size_t length = 0;
            // Header names in any case.
            std::string lower = c.in.substr(0, head);
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            size_t at = lower.find("\r\ncontent-length:");
            if (at != std::string::npos) length = std::strtoul(lower.c_str() + at + 17, nullptr, 10);
            if (c.in.size() < head + 4 + length) return;
            bool closing = lower.find("\r\nconnection: close") != std::string::npos;
            c.in.erase(0, head + 4 + length);
            if (c.due.empty()) continue;
            auto now = Clock::now();
            auto due = c.due.front();
            c.due.pop_front();
            stats.statuses[status]++;
            if (status >= 200 && status < 300) {
                ++stats.ok;
                stats.series[Slot(now)].first++;
            } else {
                ++stats.non2xx;
                stats.series[Slot(now)].second++;
            }
            stats.micros.push_back(
                static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now - due).count()));
            if (o_.rate <= 0) Issue(i, Clock::now(), c.next++);
            if (closing) return Fail(i);
        }
    }

    const Options& o_;
    const std::vector<std::string>& reqs_;
    int index_;
    Clock::time_point start_;
    int epoll_;
    std::vector<Conn> conns_;
};

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--target") {
            auto colon = v.rfind(':');
            o.host = v.substr(0, colon);
            o.port = std::atoi(v.c_str() + colon + 1);
        } else if (a == "--rate") o.rate = std::atof(v.c_str());
        else if (a == "--seconds") o.seconds = std::atof(v.c_str());
        else if (a == "--connections") o.connections = std::atoi(v.c_str());
        else if (a == "--threads") o.threads = std::atoi(v.c_str());
        else if (a == "--depth") o.depth = std::atoi(v.c_str());
        else if (a == "--sources") o.sources = Sources(v);
        else if (a == "--requests") o.requestsFile = v;
        else if (a == "--series") o.series = v;
        else {
            std::fprintf(stderr, "zelk-loadgen: unknown %s\n", a.c_str());
            return 2;
        }
    }
    auto reqs = Requests(o);
    if (reqs.empty() || o.port == 0) {
        std::fprintf(stderr,
                     "usage: zelk-loadgen --target HOST:PORT --requests FILE [--rate R] [--seconds S] [--connections C] "
                     "[--threads T] [--depth D] [--sources A-B] [--series FILE]\n");
        return 2;
    }
    o.seconds = std::min(o.seconds, 120.0);  // bounded, whatever was asked
    auto start = Clock::now() + std::chrono::milliseconds(200);
    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < o.threads; ++t)
        workers.push_back(std::make_unique<Worker>(o, reqs, t, std::max(1, o.connections / o.threads), start));
    std::vector<std::thread> threads;
    for (auto& w : workers) threads.emplace_back([&w] { w->Run(); });
    for (auto& t : threads) t.join();
    Stats all;
    for (auto& w : workers) {
        all.sent += w->stats.sent;
        all.ok += w->stats.ok;
        all.non2xx += w->stats.non2xx;
        all.failed += w->stats.failed;
        all.bytes += w->stats.bytes;
        all.micros.insert(all.micros.end(), w->stats.micros.begin(), w->stats.micros.end());
        for (auto& [s, n] : w->stats.statuses) all.statuses[s] += n;
        for (auto& [slot, p] : w->stats.series) {
            all.series[slot].first += p.first;
            all.series[slot].second += p.second;
        }
    }
    std::sort(all.micros.begin(), all.micros.end());
    auto pct = [&](double p) {
        if (all.micros.empty()) return 0.0;
        size_t k = std::min(all.micros.size() - 1, static_cast<size_t>(std::ceil(p * all.micros.size())) - 1);
        return all.micros[k] / 1000.0;
    };
    std::string statuses;
    for (auto& [s, n] : all.statuses)
        statuses += (statuses.empty() ? "" : ",") + std::string("\"") + std::to_string(s) + "\":" + std::to_string(n);
    std::printf(
        "{\"seconds\":%.1f,\"rate\":%.0f,\"connections\":%d,\"sources\":%zu,\"sent\":%llu,\"ok\":%llu,\"non2xx\":%llu,"
        "\"failed\":%llu,\"rps\":%.0f,\"bytes_per_s\":%.0f,\"p50_ms\":%.3f,\"p90_ms\":%.3f,\"p99_ms\":%.3f,\"p999_ms\":%.3f,"
        "\"max_ms\":%.3f,\"statuses\":{%s}}\n",
        o.seconds, o.rate, o.connections, o.sources.size(), (unsigned long long)all.sent, (unsigned long long)all.ok,
        (unsigned long long)all.non2xx, (unsigned long long)all.failed, (all.ok + all.non2xx) / o.seconds, all.bytes / o.seconds,
        pct(0.5), pct(0.9), pct(0.99), pct(0.999), all.micros.empty() ? 0.0 : all.micros.back() / 1000.0, statuses.c_str());
    if (!o.series.empty()) {
        std::ofstream out(o.series);
        for (auto& [slot, p] : all.series) out << slot * 100 << " " << p.first << " " << p.second << "\n";
    }
    return 0;
}
