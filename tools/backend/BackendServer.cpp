#include "tools/backend/BackendServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/storage/Sha256.h"
#include "server/replies/Replies.h"
#include "tools/backend/GuardedServer.h"

namespace backend {
namespace {

constexpr const char* kLocalHost = "127.0.0.1";
// Plain text, never markup: error texts echo what the request sent.
constexpr const char* kTextType = "text/plain; charset=UTF-8";
constexpr size_t kRequestLogLimit = 2000;
constexpr size_t kRequestLogBytes = 8 * 1024 * 1024;
constexpr const char* kControlHeader = "X-Zelkora-Dev";

const char* ContentTypeFor(const std::string& path) {
    auto ext = std::filesystem::path(path).extension().string();
    // Lower-cased first, so "A.PNG" gets the same type as "a.png".
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".mp4") return "video/mp4";
    if (ext == ".webm") return "video/webm";
    if (ext == ".json") return "application/json";
    return "application/octet-stream";
}

// A reply as the development server sends it (faults cut and pad the body it owns).
struct OwnedReply {
    int status = 200;
    std::string body;
    std::string contentType = kTextType;
};

OwnedReply Owned(const Reply& reply) { return {reply.status, *reply.body, reply.contentType}; }

std::string Base64OfHex(const std::string& hex) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1])));
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
        out.push_back(kDigits[(n >> 18) & 63]);
        out.push_back(kDigits[(n >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=');
        out.push_back(i + 2 < bytes.size() ? kDigits[n & 63] : '=');
    }
    return out;
}

// The hash sources of a page's inline <tag> elements (scripts with a src attribute load a
// file of the same origin instead).
std::string InlineHashes(const std::string& page, const std::string& tag) {
    std::string hashes;
    const std::string open = "<" + tag, close = "</" + tag + ">";
    for (size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        size_t end = page.find('>', at);
        if (end == std::string::npos) break;
        std::string attributes = page.substr(at + open.size(), end - at - open.size());
        size_t stop = page.find(close, end);
        if (stop == std::string::npos) break;
        if (attributes.find("src=") != std::string::npos) continue;
        hashes += " 'sha256-" + Base64OfHex(storage::Sha256Hex(page.substr(end + 1, stop - end - 1))) + "'";
    }
    return hashes;
}

// One part, or a few in ascending order that do not overlap, each with its start.
bool RangesAcceptable(const httplib::Ranges& ranges, size_t limit) {
    if (ranges.size() <= 1) return true;
    if (ranges.size() > limit) return false;
    std::vector<std::pair<ssize_t, ssize_t>> sorted(ranges.begin(), ranges.end());
    std::sort(sorted.begin(), sorted.end());
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i].first < 0) return false;  // a suffix: where it starts depends on the length
        bool open = sorted[i].second < 0;
        if (open && i + 1 < sorted.size()) return false;  // runs to the end, over the next one
        if (i > 0 && sorted[i].first <= sorted[i - 1].second) return false;
    }
    return true;
}

// What a logged request holds, roughly.
size_t LoggedBytes(const LoggedRequest& r) {
    size_t bytes = sizeof r + r.method.size() + r.path.size() + r.body.size();
    for (const auto& [n, v] : r.fields) bytes += sizeof(std::pair<std::string, std::string>) + n.size() + v.size();
    return bytes;
}

}  // namespace

bool IsLoopbackHost(const std::string& host, int port) {
    std::string name = host, portText;
    if (!host.empty() && host[0] == '[') {
        size_t close = host.find(']');
        if (close == std::string::npos) return false;
        name = host.substr(1, close - 1);
        std::string rest = host.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return false;
        if (!rest.empty()) portText = rest.substr(1);
    } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
        name = host.substr(0, colon);
        portText = host.substr(colon + 1);
    }
    auto given = portText.empty() ? std::optional<int>(80) : ParseInt(portText);
    if (!given || *given != port) return false;
    in_addr v4{};
    return name == "localhost" || name == "::1" ||
           (::inet_pton(AF_INET, name.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127);
}

bool IsLoopbackOrigin(const std::string& origin, int port) {
    const std::string scheme = "http://";
    return origin.rfind(scheme, 0) == 0 && IsLoopbackHost(origin.substr(scheme.size()), port);
}

constexpr const char* kWorkerSecurityPolicy = "default-src 'none'; connect-src 'self'";

std::string PageSecurityPolicy(const std::string& page) {
    // Its own scripts and module, its inline script and style by hash, images and videos of its
    // own origin (creatives, decoded frames), and requests to its own origin only.
    return "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'" + InlineHashes(page, "script") + "; style-src 'self'" +
           InlineHashes(page, "style") +
           "; img-src 'self' data: blob:; media-src 'self' blob:; connect-src 'self'; worker-src 'self'; manifest-src 'self'; "
           "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

struct BackendServer::Impl {
    Catalog catalog;
    backend::Replies replies{catalog};
    GuardedServer server;
    std::set<std::string> postPaths;  // the routes a body may be sent to
    std::thread thread;
    int port = -1;
    std::string host = kLocalHost;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::string, Fault> faults;
    // Oldest first, within kRequestLogLimit entries and kRequestLogBytes.
    std::deque<std::shared_ptr<const LoggedRequest>> requests;
    size_t requestBytes = 0;
    // Goes up by one for each garbage reply, so the replies differ from each other but come out
    // the same in every run.
    unsigned garbageSeed = 1;

    explicit Impl(Catalog c) : catalog(std::move(c)) {}

    // Sleeps unless the server stops first; false when it stopped.
    bool SleepFor(int milliseconds) {
        // wait_for gives up the mutex while it sleeps, so other requests carry on. The caller must
        // not hold the mutex already. The predicate covers early wake-ups and a stop that came
        // before the wait began.
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return stopping; });
    }

    std::optional<Fault> FaultFor(const std::string& path) const {
        std::lock_guard lock(mutex);
        if (auto it = faults.find(path); it != faults.end()) return it->second;
        std::optional<Fault> best;
        size_t bestLength = 0;
        for (const auto& [pattern, fault] : faults) {
            if (pattern.empty() || pattern.back() != '*') continue;
            std::string prefix = pattern.substr(0, pattern.size() - 1);
            if (path.rfind(prefix, 0) == 0 && (!best || prefix.size() >= bestLength)) {
                best = fault;
                bestLength = prefix.size();
            }
        }
        return best;
    }

    void Log(const httplib::Request& req, const std::vector<std::pair<std::string, std::string>>& fields) {
        std::lock_guard lock(mutex);
        auto entry = std::make_shared<const LoggedRequest>(LoggedRequest{req.method, req.path, req.body, fields});
        size_t bytes = LoggedBytes(*entry);
        while (!requests.empty() && (requests.size() >= kRequestLogLimit || requestBytes + bytes > kRequestLogBytes)) {
            requestBytes -= LoggedBytes(*requests.front());
            requests.pop_front();
        }
        if (bytes > kRequestLogBytes) return;  // never: bodies are capped far below
        requestBytes += bytes;
        requests.push_back(std::move(entry));
    }

    // Closes the connection a request came in on, so the client gets no reply at all.
    void DropConnection(const httplib::Request& req) {
        // The handler is given no socket, so the process's open descriptors are searched for the
        // one whose two ends match the request.
        DIR* dir = ::opendir("/proc/self/fd");
        if (!dir) return;
        while (dirent* entry = ::readdir(dir)) {
            // Also skips the "." and ".." entries, which are not numbers.
            auto fd = ParseInt(entry->d_name);
            if (!fd) continue;
            sockaddr_in peer{}, local{};
            socklen_t peerLength = sizeof peer, localLength = sizeof local;
            // Ordinary files and the listening socket have no peer, so getpeername fails on them
            // and they are passed over.
            if (::getpeername(*fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 || peer.sin_family != AF_INET ||
                ::getsockname(*fd, reinterpret_cast<sockaddr*>(&local), &localLength) != 0)
                continue;
            char address[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
            // The local port matters when the client lives in the same process. With a client on
            // port 50000 and the server on 8080, the server's end has peer 50000 and local 8080,
            // and the client's end has them reversed. The socket is shut down, not closed, because
            // the library still owns the descriptor and closes it itself.
            if (ntohs(peer.sin_port) == req.remote_port && ntohs(local.sin_port) == port && req.remote_addr == address) {
                ::shutdown(*fd, SHUT_RDWR);
                break;
            }
        }
        ::closedir(dir);
    }

    void Send(const httplib::Request& /*req*/, httplib::Response& res, OwnedReply reply, const std::optional<Fault>& fault) {
        // Left to the library when it is a success: 206 for a part (it cuts the ranges out).
        res.status = reply.status == 200 ? -1 : reply.status;
        if (!fault) {
            res.set_content(std::move(reply.body), reply.contentType);
            return;
        }
        auto body = std::make_shared<std::string>(std::move(reply.body));
        switch (fault->kind) {
            case FaultKind::Truncate:
                res.set_content_provider(body->size(), reply.contentType, [body](size_t offset, size_t, httplib::DataSink& sink) {
                    size_t half = body->size() / 2;
                    if (offset < half) sink.write(body->data() + offset, half - offset);
                    return offset < half ? true : false;
                });
                return;
            case FaultKind::Trickle: {
                const int interval = fault->milliseconds;
                const size_t piece = std::max<size_t>(1, fault->bytes);
                res.set_content_provider(body->size(), reply.contentType,
                                         [this, body, interval, piece](size_t offset, size_t length, httplib::DataSink& sink) {
                                             if (offset > 0 && !SleepFor(interval)) return false;
                                             return sink.write(body->data() + offset, std::min(piece, length));
                                         });
                return;
            }
            case FaultKind::Oversize: {
                const size_t total = fault->bytes;
                auto filler = std::make_shared<std::string>(64 * 1024, 'x');
                auto write = [total, filler](size_t offset, httplib::DataSink& sink) {
                    size_t n = std::min(filler->size(), total - offset);
                    return sink.write(filler->data(), n);
                };
                if (fault->chunked) {
                    res.set_chunked_content_provider("application/octet-stream",
                                                     [total, write](size_t offset, httplib::DataSink& sink) {
                                                         if (offset >= total) {
                                                             sink.done();
                                                             return true;
                                                         }
                                                         return write(offset, sink);
                                                     });
                } else {
                    res.set_content_provider(
                        total, "application/octet-stream",
                        [write](size_t offset, size_t, httplib::DataSink& sink) { return write(offset, sink); });
                }
                return;
            }
            default:
                res.set_content(std::move(*body), reply.contentType);
                return;
        }
    }

    // Every route: log, apply the path's fault, answer.
    template <class Handler> void Serve(const httplib::Request& req, httplib::Response& res, Handler&& handler) {
        auto fields = ParseForm(req.body);
        Log(req, fields);
        std::optional<Fault> fault = FaultFor(req.path);
        if (fault) {
            switch (fault->kind) {
                case FaultKind::Delay:
                    if (!SleepFor(fault->milliseconds)) return;
                    fault.reset();
                    break;
                case FaultKind::ServerError:
                    res.status = 500;
                    res.set_content("Internal Server Error", "text/plain");
                    return;
                case FaultKind::Drop:
                    DropConnection(req);
                    return;
                case FaultKind::Redirect:
                    res.status = fault->status;
                    res.set_header("Location", fault->location);
                    res.set_content("Moved", "text/plain");
                    return;
                case FaultKind::Garbage: {
                    std::string noise(fault->bytes, '\0');
                    std::mt19937 random;
                    {
                        std::lock_guard lock(mutex);
                        random.seed(garbageSeed++);
                    }
                    for (char& c : noise) c = static_cast<char>(random() & 0xff);
                    res.set_content(std::move(noise), "application/octet-stream");
                    return;
                }
                default:
                    break;
            }
        }
        Send(req, res, handler(fields), fault);
    }

    OwnedReply ConsentRegion() { return Owned(replies.ConsentRegion()); }

    OwnedReply Creative(const std::string& relative) {
        if (!IsSafeRelativePath(relative)) return {404, "Not Found", "text/plain"};
        std::ifstream in(catalog.adsFolder + "/" + relative, std::ios::binary);
        if (!in || std::filesystem::is_directory(catalog.adsFolder + "/" + relative)) return {404, "Not Found", "text/plain"};
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return {200, std::move(bytes), ContentTypeFor(relative)};
    }

    // --- development controls (not part of the kit's protocol) -------------------------

    // Served to the machine's own peers only: with --host another machine may reach the
    // game's routes, but not read the requests made or break the replies. A page of another
    // site runs on this machine too: it cannot send the control header without asking first
    // (which is never granted), and a name of its own resolved to this machine (rebinding)
    // shows in Host.
    bool Refused(const httplib::Request& req, httplib::Response& res) const {
        const char* why = nullptr;
        if (!IsLoopbackPeer(req.remote_addr)) why = "development controls answer this machine only";
        else if (req.get_header_value(kControlHeader) != "1")
            why = "development controls answer requests with the header X-Zelkora-Dev: 1 only";
        else if (!IsLoopbackHost(req.get_header_value("Host"), port))
            why = "development controls answer a loopback Host with this server's port only";
        else if (req.has_header("Origin") && !IsLoopbackOrigin(req.get_header_value("Origin"), port))
            why = "development controls answer no page of another origin";
        if (!why) return false;
        std::fprintf(stderr, "zelkora-backend: %s %s from %s refused: %s\n", req.method.c_str(), req.path.c_str(),
                     req.remote_addr.c_str(), why);
        res.status = 403;
        res.set_content(why, kTextType);
        return true;
    }

    void Controls() {
        postPaths.insert("/_dev/fault");
        postPaths.insert("/_dev/clear-faults");
        server.Post("/_dev/fault", [this](const httplib::Request& req, httplib::Response& res) {
            if (Refused(req, res)) return;
            auto fields = ParseForm(req.body);
            FieldSet f(fields);
            const std::string* path = f.Find("path");
            const std::string* faultText = f.Find("fault");
            std::string error;
            std::optional<Fault> fault = faultText ? ParseFault(*faultText, &error) : std::nullopt;
            if (!path || !fault) {
                res.status = 400;
                res.set_content(path ? error : "path and fault expected", "text/plain");
                return;
            }
            std::lock_guard lock(mutex);
            faults[*path] = *fault;
            res.set_content("ok", "text/plain");
        });
        server.Post("/_dev/clear-faults", [this](const httplib::Request& req, httplib::Response& res) {
            if (Refused(req, res)) return;
            std::lock_guard lock(mutex);
            faults.clear();
            res.set_content("ok", "text/plain");
        });
        server.Get("/_dev/requests", [this](const httplib::Request& req, httplib::Response& res) {
            if (Refused(req, res)) return;
            // A line at a time: as JSON, a body of control bytes takes six times its size.
            std::shared_ptr<const std::vector<std::shared_ptr<const LoggedRequest>>> snapshot;
            {
                std::lock_guard lock(mutex);
                snapshot =
                    std::make_shared<const std::vector<std::shared_ptr<const LoggedRequest>>>(requests.begin(), requests.end());
            }
            res.set_chunked_content_provider(
                "application/x-ndjson", [snapshot, next = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                    if (next == snapshot->size()) {
                        sink.done();
                        return true;
                    }
                    const LoggedRequest& r = *(*snapshot)[next++];
                    Json fieldList = Json::array();
                    for (const auto& [n, v] : r.fields) fieldList.push_back({n, v});
                    std::string line = Json{{"method", r.method}, {"path", r.path}, {"body", r.body}, {"fields", fieldList}}.dump(
                                           -1, ' ', false, Json::error_handler_t::replace) +
                                       "\n";
                    return sink.write(line.data(), line.size());
                });
        });
    }

    // Before any route: what no route may be asked. Each refusal comes before the body is
    // read, and the unread body ends the connection: read as the next request, a body a page
    // of another site posted would reach the controls with headers of its choosing.
    httplib::Server::HandlerResponse Screen(const httplib::Request& req, httplib::Response& res) {
        auto refuse = [&](int status, const char* text) {
            res.status = status;
            if (text) res.set_content(text, kTextType);
            GuardedServer::CloseAfterReply(res);
            return httplib::Server::HandlerResponse::Handled;
        };
        // A decoded NUL ends the name a file is opened by: "/zelkora.html%00.png" would open
        // the page and name it an image.
        if (req.path.find('\0') != std::string::npos) return refuse(400, "a path holds no NUL byte");
        // A body to no route would hold a worker while it comes.
        if (req.method != "GET" && req.method != "HEAD" && !(req.method == "POST" && postPaths.count(req.path))) {
            if (req.method == "POST") return refuse(404, "no such route");
            res.set_header("Allow", "GET, HEAD, POST");
            return refuse(405, "method not served");
        }
        // Every part of a file is put together in memory: a few parts that do not overlap
        // (fifty of "0-" made a reply fifty times the module).
        if (!RangesAcceptable(req.ranges, server.limits().ranges)) return refuse(416, nullptr);
        return httplib::Server::HandlerResponse::Unhandled;
    }

    void Routes() {
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) { return Screen(req, res); });
        for (const std::string& path : backend::Replies::PostPaths()) {
            postPaths.insert(path);
            server.Post(path, [this, path](const httplib::Request& req, httplib::Response& res) {
                Serve(req, res, [&](const FormFields& fields) { return Owned(replies.Answer(path, fields)); });
            });
        }
        server.Get("/getconfig/pubvendors", [this](const httplib::Request& req, httplib::Response& res) {
            Serve(req, res, [&](const FormFields&) { return ConsentRegion(); });
        });
        server.Get(R"(/marloads/ads/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            std::string relative = req.matches[1];
            Serve(req, res, [&](const FormFields&) { return Creative(relative); });
        });
        Controls();
    }
};

BackendServer::BackendServer(Catalog catalog) : impl_(std::make_unique<Impl>(std::move(catalog))) {
    impl_->Routes();
    // Faults that sleep hold a worker each; keep plenty so other requests still flow.
    impl_->server.new_task_queue = [] { return new httplib::ThreadPool(96); };
    // Headers and body go out in separate writes; without this each small reply waits for
    // the client's delayed acknowledgement (40 ms).
    impl_->server.set_tcp_nodelay(true);
    impl_->server.set_keep_alive_max_count(1000);
    // Stopping waits for idle kept-alive connections up to this long.
    impl_->server.set_keep_alive_timeout(2);
    impl_->server.set_read_timeout(5, 0);
    impl_->server.set_payload_max_length(1024 * 1024);
    // No reply is to be read as another type than it names (a text as a page, say), and none
    // but the game's page may run anything; the page's files say what it may.
    impl_->server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                       {"Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'; sandbox"}});
}

BackendServer::~BackendServer() { Stop(); }

bool BackendServer::ServeFiles(const std::string& folder, std::string* error) {
    auto& server = impl_->server;
    // A build system's folder holds its makefiles, flags (the build machine's paths) and
    // libraries; the page's files have a folder of their own.
    for (const char* name : {"CMakeCache.txt", "CMakeFiles", "Makefile", "build.ninja", "cmake_install.cmake"}) {
        std::error_code ignored;
        if (std::filesystem::exists(std::filesystem::path(folder) / name, ignored)) {
            if (error)
                *error = "will not serve " + folder + ": it is a build folder (it has " + name +
                         "); serve the folder the page is built into";
            return false;
        }
    }
    server.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
    server.set_file_extension_and_mimetype_mapping("data", "application/octet-stream");
    server.set_file_extension_and_mimetype_mapping("js", "text/javascript");
    if (!server.set_mount_point("/", folder)) {
        if (error) *error = "cannot serve files from " + folder + ": not a folder";
        return false;
    }
    // The page gets the policy of its own contents in place of the one for every other reply.
    server.set_file_request_handler([](const httplib::Request& req, httplib::Response& res) {
        // The page's service worker (the browser names its fetch) runs under the policy of its
        // script: it fetches the game's files from this origin and nothing else.
        if (req.get_header_value("Service-Worker") == "script") {
            res.headers.erase("Content-Security-Policy");
            res.set_header("Content-Security-Policy", kWorkerSecurityPolicy);
            return;
        }
        if (res.get_header_value("Content-Type").rfind("text/html", 0) != 0) return;
        res.headers.erase("Content-Security-Policy");
        res.set_header("Content-Security-Policy", PageSecurityPolicy(res.body));
    });
    return true;
}

// Takes effect at the next Start. Call it while the server is stopped, as the host is read without
// a lock.
void BackendServer::SetListenAddress(std::string address) { impl_->host = std::move(address); }

void BackendServer::SetLimits(const ServerLimits& limits) { impl_->server.SetLimits(limits); }

// Returns the bound port, or -1 with `error` set. If the server is already running it returns the
// current port and ignores the argument.
int BackendServer::Start(int port, std::string* error) {
    if (impl_->thread.joinable()) return impl_->port;
    // The library listens with a backlog of 5; a burst of connections (twenty downloads at
    // once) would then wait for TCP's one-second retry. Note the socket to widen it.
    int listener = -1;
    // The callback runs inside the bind call below, while `listener` is still alive. It refers to
    // a local variable, so each Start installs a new one before binding.
    impl_->server.set_socket_options([&listener](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        listener = sock;
    });
    const std::string& host = impl_->host;
    // With port 0 the system picks a free port and the library returns its number. Binding to a
    // given port only reports success, so the number asked for is used.
    int bound = port == 0 ? impl_->server.bind_to_any_port(host) : (impl_->server.bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
        if (error) *error = "cannot bind " + host + ":" + std::to_string(port);
        return -1;
    }
    impl_->port = bound;
    if (listener >= 0) ::listen(listener, 1024);  // Linux takes a new backlog on a second listen
    {
        std::lock_guard lock(impl_->mutex);
        // Reset before the thread starts; left true from an earlier Stop, it would cut every delay
        // short.
        impl_->stopping = false;
    }
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    // A stop before the accept loop runs would be lost; wait until it does.
    while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

// Does nothing if the server is not running, so the destructor may follow an explicit Stop. Do not
// call it from a handler: the join waits for the workers, which would include the caller.
void BackendServer::Stop() {
    if (!impl_->thread.joinable()) return;
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the mutex so that a worker about to sleep either sees the flag or is already
        // waiting when the wake-up comes. Without the wake-up, the join would last as long as the
        // longest delay still running.
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->server.stop();
    impl_->thread.join();
}

int BackendServer::port() const { return impl_->port; }

// Meaningful only after a successful Start; before that the port is -1.
std::string BackendServer::baseUrl() const { return "http://" + impl_->host + ":" + std::to_string(impl_->port); }

// The pattern is an exact path, or a prefix ending in '*'. It may be changed while the server
// runs; requests that have already looked up their fault are not affected.
void BackendServer::SetFault(const std::string& pathPattern, Fault fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[pathPattern] = fault;
}

void BackendServer::ClearFault(const std::string& pathPattern) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.erase(pathPattern);
}

void BackendServer::ClearFaults() {
    std::lock_guard lock(impl_->mutex);
    impl_->faults.clear();
}

std::vector<LoggedRequest> BackendServer::Requests() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<LoggedRequest> copy;
    for (const auto& r : impl_->requests) copy.push_back(*r);
    return copy;
}

void BackendServer::ClearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
    impl_->requestBytes = 0;
}

bool IsLoopbackPeer(const std::string& address) {
    // 127.0.0.0/8, ::1, and IPv4 loopback seen through an IPv6 socket.
    return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

}  // namespace backend
