/*
 * Serves HTTP/1.1 on one event loop per thread, with a coroutine for each connection. Start opens
 * an accepting socket per worker and then starts the threads; Accept hands each socket to a
 * Session on the same loop. A Session may first read a PROXY header, claims a place under the
 * per-address limit, then loops: read the head, find the route, read the body, take a rate token,
 * run the handler, write the reply and log it. Loop-bound state (idle streams, log buffer) stays
 * with its worker, while the connection counts and the log descriptor are shared under mutexes.
 * Stop must run its work on each loop and join the threads before the workers are destroyed.
 */
#include "server/http/HttpServer.h"

#include <unistd.h>

#include <boost/asio.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/http/ProxyHeader.h"

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
using Clock = std::chrono::steady_clock;

// With this token a failed operation hands back its error code as the first element of a tuple
// instead of throwing out of co_await, so callers must look at it.
constexpr auto kNoThrow = asio::as_tuple(use_awaitable);
// The most bytes Session buffers while it waits for a complete PROXY header: 536.
constexpr std::size_t kProxyMax = 16 + 520;
constexpr std::size_t kLogFlushBytes = 32 * 1024;

// One thread's share: its event loop, its accepting socket, its idle connections (closed on
// stop) and its access log buffer.
struct Worker {
    // Declared first so that it is destroyed last: the acceptor below refers to it. The hint of 1
    // fits the single thread that runs it.
    asio::io_context context{1};
    std::unique_ptr<tcp::acceptor> acceptor;
    // Plain pointers to streams that live in Session coroutines. A stream is in the set only while
    // its session waits for a next request, and the set is touched only on this worker's loop, so
    // it needs no lock.
    std::set<beast::tcp_stream*> idle;
    // Appended to by this worker's thread without a lock; Stop touches it only after joining that
    // thread.
    std::string log;
    std::thread thread;
};

// The time a request may take to arrive. Unlike the stream's own expiry, which closes the
// socket, this only cancels the read, so the client still hears why (408).
struct Deadline {
    asio::steady_timer timer;
    // Null once Done has run, which tells a late timer handler to leave the stream alone.
    beast::tcp_stream* stream;
    // Set before the read is cancelled, so Session can tell its own timeout (408) from other read
    // errors.
    bool fired = false;
    Deadline(asio::io_context& context, beast::tcp_stream* s) : timer(context), stream(s) {}
    // The wait handler holds a shared pointer to the object, so timer and flag outlive the
    // session's own reference until the handler has run.
    static std::shared_ptr<Deadline> Start(asio::io_context& context, beast::tcp_stream& stream,
                                           std::chrono::milliseconds after) {
        auto d = std::make_shared<Deadline>(context, &stream);
        d->timer.expires_after(after);
        d->timer.async_wait([d](const boost::system::error_code& ec) {
            if (ec || !d->stream) return;
            d->fired = true;
            boost::system::error_code ignored;
            d->stream->socket().cancel(ignored);
        });
        return d;
    }
    // Cancelling alone is not enough: a timer that has already expired may have its handler queued
    // with no error. Clearing the pointer first makes that handler return without touching a
    // stream that may be gone.
    void Done() {
        stream = nullptr;
        timer.cancel();
    }
};

}  // namespace

// Shared by all workers, and used by every Session through a plain pointer, so it must outlive the
// coroutines. Stop ensures this by destroying the workers while Impl still exists.
struct HttpServer::Impl {
    Routes routes;
    ListenOptions options;
    std::shared_ptr<Metrics> metrics;
    TokenBuckets buckets;
    std::set<std::string> proxyFrom;
    std::vector<std::unique_ptr<Worker>> workers;
    std::unique_ptr<tcp::acceptor> metricsAcceptor;
    int port = -1, metricsPort = -1;
    std::atomic<bool> stopping{false};
    // Counts running Session coroutines, metrics connections included; Stop waits on it while
    // draining.
    std::atomic<int> sessions{0};
    std::mutex mutex;
    std::map<std::string, std::size_t> connections;  // open connections per client address
    std::mutex logMutex;                             // one write at a time to the log

    // Members are initialised in the order they are declared, and buckets and proxyFrom read the
    // member options after it has been filled from o. Keep options declared before both.
    Impl(Routes r, ListenOptions o, std::shared_ptr<Metrics> m)
        : routes(std::move(r)),
          options(std::move(o)),
          metrics(std::move(m)),
          buckets(options.rate),
          proxyFrom(options.proxyFrom.begin(), options.proxyFrom.end()) {}

    // Takes one place for the address, or returns false with the count unchanged. With a limit of
    // 2, a third connection finds n at 2 and is refused. Only a successful call may be paired with
    // Release.
    bool Admit(const std::string& address) {
        std::lock_guard lock(mutex);
        auto& n = connections[address];
        if (n >= options.connectionsPerAddress) return false;
        ++n;
        return true;
    }
    // The entry goes when its count reaches zero, so addresses whose connections have all closed
    // do not pile up in the map.
    void Release(const std::string& address) {
        std::lock_guard lock(mutex);
        auto it = connections.find(address);
        if (it != connections.end() && --it->second == 0) connections.erase(it);
    }

    // Runs on the worker's own thread, or in Stop once that thread is joined. The lock covers the
    // whole loop because write may take only part of the data, and another worker's lines must not
    // land in the middle of one. The buffer is emptied even after a failed write, so it cannot
    // grow without bound.
    void FlushLog(Worker& w) {
        if (w.log.empty() || options.accessLogFd < 0) return;
        std::lock_guard lock(logMutex);
        const char* data = w.log.data();
        std::size_t left = w.log.size();
        while (left > 0) {
            ssize_t n = ::write(options.accessLogFd, data, left);
            if (n <= 0) break;  // a full disk drops log lines, never requests
            data += n;
            left -= static_cast<std::size_t>(n);
        }
        w.log.clear();
    }

    // One line per request; no form value but the project and platform, and the signature only
    // as the kit masks it.
    void LogRequest(Worker& w, const std::string& client, const Request& req, int status, std::size_t bytes, double seconds,
                    bool refused = false) {
        // The balancer's health checks (several a second) would drown the log; a failed one shows.
        if (options.accessLogFd < 0 || (req.path == "/healthz" && status == 200)) return;
        nlohmann::json line = {{"time", std::time(nullptr)},
                               {"client", client},
                               {"method", req.method},
                               {"path", req.path},
                               {"status", status},
                               {"bytes", bytes},
                               {"micros", static_cast<long long>(seconds * 1e6)}};
        // Session moves the body into the request only after the size, time and rate checks, so
        // requests refused by those are logged without these fields.
        if (!req.body.empty()) {
            FormPeek peek = Peek(req.body);
            if (!peek.project.empty()) line["project"] = peek.project;
            if (!peek.platform.empty()) line["platform"] = peek.platform;
            line["signature"] = peek.signature ? "***" : "-";
        }
        if (refused) line["refused"] = true;
        // A path can hold bytes that are not UTF-8, on which a plain dump would throw; they are
        // replaced instead. Line breaks inside strings come out escaped, so each request stays on
        // one line.
        w.log += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        w.log += '\n';
        if (w.log.size() >= kLogFlushBytes) FlushLog(w);
    }

    struct FormPeek {
        std::string project, platform;
        bool signature = false;
    };
    // The two fields a log line names, read without decoding the whole form; only short plain
    // values are kept (a log line is no place for what a client chose to send).
    static FormPeek Peek(std::string_view body) {
        FormPeek peek;
        // A percent-encoded value fails this test because of its '%' and is left out of the log,
        // as is one longer than 16 characters.
        auto plain = [](std::string_view v) {
            return v.size() <= 16 && v.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") ==
                                         std::string_view::npos;
        };
        std::size_t start = 0;
        // For "ProjectId=12&Platform=web&Signature=ab" this yields project "12", platform "web"
        // and signature true. The first plain, non-empty project wins, whereas a later plain
        // platform replaces an earlier one. A pair without '=' counts as a name with an empty
        // value.
        while (start < body.size()) {
            std::size_t end = body.find('&', start);
            if (end == std::string_view::npos) end = body.size();
            std::string_view pair = body.substr(start, end - start);
            std::size_t eq = pair.find('=');
            std::string_view name = pair.substr(0, eq), value = eq == std::string_view::npos ? "" : pair.substr(eq + 1);
            if ((name == "ProjectId" || name == "ProjectId1") && peek.project.empty() && plain(value)) peek.project = value;
            else if (name == "Platform" && plain(value)) peek.platform = value;
            else if (name == "Signature" && !value.empty()) peek.signature = true;
            start = end + 1;
        }
        return peek;
    }

    template <class Body> static void SecurityHeaders(http::response<Body>& res) {
        // No reply is to be read as another type than it names, and none may run anything.
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Content-Security-Policy", "default-src 'none'; frame-ancestors 'none'; sandbox");
    }

    // Sends a short plain-text reply. The text is taken by value so that it lives in the coroutine
    // while the write is suspended. A write error is dropped here; a caller that goes on with the
    // connection meets it at the next read.
    awaitable<void> WriteSimple(beast::tcp_stream& stream, int status, std::string text, bool close, const char* allow = nullptr,
                                int retryAfter = 0) {
        http::response<http::string_body> res{static_cast<http::status>(status), 11};
        res.set(http::field::content_type, "text/plain; charset=UTF-8");
        if (allow) res.set(http::field::allow, allow);
        if (retryAfter) res.set(http::field::retry_after, std::to_string(retryAfter));
        SecurityHeaders(res);
        res.body() = std::move(text);
        res.keep_alive(!close);
        res.prepare_payload();
        // Bounds the write, so a client that does not read cannot hold the session open.
        stream.expires_after(options.arrival);
        co_await http::async_write(stream, res, kNoThrow);
    }

    // Runs one connection from accept to close. The socket comes by value because the coroutine
    // outlives the accept loop's turn that spawned it. Each co_return closes the connection, and
    // the guards below undo the counts on every way out.
    awaitable<void> Session(Worker& w, tcp::socket socket, bool metricsOnly) {
        sessions.fetch_add(1);
        // Lowers the count even when the coroutine is destroyed while suspended, as happens to
        // sessions left over after Stop's drain time.
        struct Leave {
            Impl* impl;
            ~Leave() { impl->sessions.fetch_sub(1); }
        } leave{this};
        boost::system::error_code ec;
        // This fails when the client has already gone, and then there is nobody to answer.
        auto remote = socket.remote_endpoint(ec);
        if (ec) co_return;
        std::string peer = remote.address().to_string();
        if (remote.address().is_v6() && remote.address().to_v6().is_v4_mapped())
            peer = asio::ip::make_address_v4(asio::ip::v4_mapped, remote.address().to_v6()).to_string();
        beast::tcp_stream stream(std::move(socket));
        beast::flat_buffer buffer;
        std::string client = peer;

        // Only peers listed in proxyFrom may name another client address. Bytes from any other
        // peer go straight to the HTTP parser, so a PROXY header from them is not honoured.
        if (!metricsOnly && proxyFrom.count(peer)) {
            // Set once, before the loop, so it limits the whole header and not each read.
            stream.expires_after(options.arrival);
            for (;;) {
                // The space asked for is never zero: a buffer that is full and still incomplete
                // was refused in the previous round.
                auto [error, n] = co_await stream.async_read_some(buffer.prepare(kProxyMax - buffer.size()), kNoThrow);
                if (error) co_return;
                buffer.commit(n);
                auto data = buffer.data();
                ProxyHeader h = ParseProxyHeader({static_cast<const char*>(data.data()), data.size()});
                if (h.state == ProxyHeader::State::Bad ||
                    (h.state == ProxyHeader::State::NeedMore && buffer.size() >= kProxyMax)) {
                    std::fprintf(stderr, "zelkora-server: connection from %s refused: %s\n", peer.c_str(),
                                 h.error.empty() ? "PROXY header too long" : h.error.c_str());
                    metrics->CountRefusedConnection();
                    co_return;
                }
                if (h.state == ProxyHeader::State::Done) {
                    // Only the header is removed. Request bytes that came in the same read stay in
                    // the buffer, and the request loop starts with them.
                    buffer.consume(h.length);
                    if (!h.client.empty()) client = h.client;
                    break;
                }
            }
        }
        // Comes after the PROXY header so that the limit applies to the client it names; otherwise
        // everyone behind one balancer would share a single count.
        if (!Admit(client)) {
            metrics->CountRefusedConnection();
            co_await WriteSimple(stream, 503, "too many connections from one address", true);
            co_return;
        }
        // Created only after Admit succeeded, so a refused connection never gives back a place it
        // did not take.
        struct Held {
            Impl* impl;
            std::string address;
            ~Held() { impl->Release(address); }
        } held{this, client};

        // The flag is looked at between requests, so one that is already under way when the server
        // stops still gets its reply.
        while (!stopping.load(std::memory_order_relaxed)) {
            // Bytes left from the previous read mean the next request has already begun to arrive.
            // Waiting here would then stall on data that is in the buffer, and would expose the
            // connection to being closed as idle.
            if (buffer.size() == 0) {
                // Between requests: idle, and closed at once when the server stops.
                w.idle.insert(&stream);
                stream.expires_after(options.idle);
                auto [error, n] = co_await stream.async_read_some(buffer.prepare(4096), kNoThrow);
                // Must come before the error check: returning with the stream still in the set
                // would leave Stop a dangling pointer.
                w.idle.erase(&stream);
                if (error) co_return;
                buffer.commit(n);
            }
            // The request's clock starts once its first bytes are there, so idle time between
            // requests is not counted.
            auto first = Clock::now();
            // Lifts the idle expiry, which would close the socket and leave no way to send the
            // 408; Deadline takes over.
            stream.expires_never();
            auto deadline = Deadline::Start(w.context, stream, options.arrival);
            // Ends the deadline on each return and continue below, so its timer cannot cancel a
            // later request on this connection or reach a destroyed stream.
            struct EndDeadline {
                std::shared_ptr<Deadline> d;
                ~EndDeadline() { d->Done(); }
            } endDeadline{deadline};
            http::request_parser<http::string_body> parser;
            parser.header_limit(static_cast<std::uint32_t>(options.headBytes));
            // The body's size is checked once the route is known (a body to no route is a 404).
            parser.body_limit(boost::none);
            auto [headError, headBytes] = co_await http::async_read_header(stream, buffer, parser, kNoThrow);
            (void)headBytes;
            if (headError) {
                if (headError == http::error::header_limit) co_await WriteSimple(stream, 431, "request head too large", true);
                else if (deadline->fired) co_await WriteSimple(stream, 408, "request took too long to arrive", true);
                else if (headError != http::error::end_of_stream && headError != asio::error::eof &&
                         headError != asio::error::connection_reset)
                    co_await WriteSimple(stream, 400, "malformed request", true);
                co_return;
            }
            auto& head = parser.get();
            Request req;
            req.method = std::string(head.method_string());
            // "/a?b=1" gives path "/a" and query "b=1"; without a '?' the whole target is the
            // path. Nothing is percent-decoded here.
            std::string_view target = head.target();
            std::size_t question = target.find('?');
            req.path = std::string(target.substr(0, question));
            if (question != std::string_view::npos) req.query = std::string(target.substr(question + 1));
            req.peer = client;
            std::size_t lines = 0;
            for (const auto& field : head) {
                // With a limit of 100, the 101st line ends the copying and leaves lines at 101,
                // which the check below turns into a 431.
                if (++lines > options.headLines) break;
                std::string name(field.name_string());
                // Header names are case-insensitive in HTTP; lower case gives handlers one
                // spelling to look for.
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                req.headers.emplace_back(std::move(name), std::string(field.value()));
            }
            // Decides whether a refusal must close the connection: unread body bytes would
            // otherwise be parsed as the next request.
            bool hasBody = parser.content_length().value_or(0) > 0 || parser.chunked();
            if (lines > options.headLines) {
                co_await WriteSimple(stream, 431, "too many header lines", true);
                co_return;
            }
            const Handler* handler = nullptr;
            bool known = false;
            if (metricsOnly) {
                static const Handler metricsHandler = [this](const Request&) {
                    Response r;
                    r.contentType = "text/plain; version=0.0.4; charset=utf-8";
                    r.body = metrics->Text();
                    return r;
                };
                known = req.path == "/metrics";
                if (known && (req.method == "GET" || req.method == "HEAD")) handler = &metricsHandler;
            } else {
                // HEAD is looked up as GET and loses its body when the reply is written. known
                // separates a path served under other methods (405) from an unknown one (404).
                handler = routes.Find(req.method == "HEAD" ? "GET" : req.method, req.path, &known);
            }
            // Refused before the body is read; an unread body ends the connection.
            auto refuse = [&](int status, std::string text, const char* allow = nullptr, int retryAfter = 0) -> awaitable<bool> {
                // Counts, logs and sends the refusal, then returns true when the connection must
                // end. It works on references to this coroutine's locals, so it has to be awaited
                // in place.
                double seconds = std::chrono::duration<double>(Clock::now() - first).count();
                if (!metricsOnly) metrics->CountRequest(req.path, status, seconds);
                LogRequest(w, client, req, status, text.size(), seconds);
                co_await WriteSimple(stream, status, std::move(text), hasBody || !head.keep_alive(), allow, retryAfter);
                co_return hasBody || !head.keep_alive();
            };
            if (req.path.find('\0') != std::string::npos) {
                co_await refuse(400, "a path holds no NUL byte");
                co_return;
            }
            if (!handler) {
                bool close =
                    known ? co_await refuse(405, "method not served", "GET, HEAD, POST") : co_await refuse(404, "no such route");
                if (close) co_return;
                continue;
            }
            // Judged by the declared length, before any of the body is read. A chunked body
            // declares none, counts as 0 here, and is stopped by the parser's limit while it is
            // being read.
            if (parser.content_length().value_or(0) > options.bodyBytes) {
                co_await refuse(413, "request body too large");
                co_return;
            }
            parser.body_limit(options.bodyBytes);
            // A request without a body is already complete after its head, and a further read is
            // skipped.
            if (!parser.is_done()) {
                auto [bodyError, bodyBytes] = co_await http::async_read(stream, buffer, parser, kNoThrow);
                (void)bodyBytes;
                if (bodyError) {
                    if (bodyError == http::error::body_limit) co_await refuse(413, "request body too large");
                    else if (deadline->fired) co_await refuse(408, "request took too long to arrive");
                    else if (bodyError != asio::error::eof && bodyError != asio::error::connection_reset &&
                             bodyError != http::error::partial_message)
                        co_await refuse(400, "malformed request body");
                    co_return;
                }
            }
            // The request has arrived, so the handler's time does not count against the deadline,
            // and an expiry can no longer cancel the write of the reply.
            deadline->Done();
            // Health checks and metrics are the balancer's and the machine's own: never limited.
            // The body (within its limit) is read first, so the connection stays usable.
            if (!metricsOnly && req.path != "/healthz" && !buckets.Take(client)) {
                // The body has been read by now, so refuse must not treat it as unread and close
                // the connection.
                hasBody = false;
                if (co_await refuse(429, "too many requests from one address", nullptr, buckets.RetryAfter())) co_return;
                continue;
            }
            // Only the body is moved out; head still refers to the parser's message, and its
            // keep_alive is needed further down.
            req.body = std::move(parser.get().body());
            Response response;
            try {
                response = (*handler)(req);
            } catch (const std::exception& e) {
                // A handler's fault costs its request, never the server.
                std::fprintf(stderr, "zelkora-server: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
                // Starts from a fresh response so that nothing half-built by the handler is sent.
                response = Response{};
                response.status = 500;
                response.body = "internal error";
            }
            http::response<http::span_body<const char>> res{static_cast<http::status>(response.status), 11};
            res.set(http::field::content_type, response.contentType);
            // The defaults first: a handler may name a policy of its own (the console's pages).
            SecurityHeaders(res);
            for (const auto& [name, value] : response.headers) res.set(name, value);
            std::string_view body = response.Body();
            // The length stated is that of the body a GET would have had, while no body is sent.
            // prepare_payload is skipped for HEAD below because it would set the length from the
            // now empty body.
            if (req.method == "HEAD") {
                res.content_length(body.size());
                body = {};
            }
            // The reply only points at the bytes, so response must stay alive and unchanged until
            // the write has finished.
            res.body() = boost::span<const char>(body.data(), body.size());
            res.keep_alive(head.keep_alive());
            if (req.method != "HEAD") res.prepare_payload();
            http::response_serializer<http::span_body<const char>> serializer(res);
            if (req.method == "HEAD") serializer.split(true);
            stream.expires_after(options.idle);  // a client that never reads its reply lets go in time
            auto [writeError, written] = co_await http::async_write(stream, serializer, kNoThrow);
            double seconds = std::chrono::duration<double>(Clock::now() - first).count();
            if (!metricsOnly) metrics->CountRequest(req.path, response.status, seconds);
            LogRequest(w, client, req, response.status, written, seconds, response.refused);
            if (writeError || !head.keep_alive()) co_return;
        }
    }

    // One such loop runs per accepting socket. Sessions are spawned on the same worker's context,
    // which is what lets them use its idle set and log buffer without locks.
    awaitable<void> Accept(Worker& w, tcp::acceptor& acceptor, bool metricsOnly) {
        while (!stopping.load()) {
            auto [error, socket] = co_await acceptor.async_accept(kNoThrow);
            if (error) {
                // Stop closes the acceptor, which ends the pending accept with operation_aborted.
                if (error == asio::error::operation_aborted || stopping.load()) co_return;
                continue;  // out of descriptors for a moment: keep accepting
            }
            // Sends small replies without waiting to gather more data. A failure to set the option
            // is ignored, as the connection works without it.
            socket.set_option(tcp::no_delay(true), error);
            asio::co_spawn(w.context, Session(w, std::move(socket), metricsOnly), asio::detached);
        }
    }

    // Bounds how long a line waits on a quiet worker to about a second; a busy one also flushes
    // whenever its buffer reaches kLogFlushBytes. Lines written after the last turn are left to
    // Stop.
    awaitable<void> FlushLoop(Worker& w) {
        asio::steady_timer timer(w.context);
        while (!stopping.load()) {
            timer.expires_after(std::chrono::seconds(1));
            co_await timer.async_wait(kNoThrow);
            FlushLog(w);
        }
    }
};

HttpServer::HttpServer(Routes routes, ListenOptions options, std::shared_ptr<Metrics> metrics)
    : impl_(std::make_unique<Impl>(std::move(routes), std::move(options), std::move(metrics))) {}

// The threads must be joined before Impl goes. After an earlier Stop this call returns at once;
// otherwise it ends without waiting for sessions to drain.
HttpServer::~HttpServer() { Stop(std::chrono::milliseconds(0)); }

// Returns the bound port, or -1 with the reason in error when one is given. A call on a running
// server just returns its port. An object serves for one start and one stop, since stopping is
// never cleared.
int HttpServer::Start(std::string* error) {
    auto& impl = *impl_;
    if (!impl.workers.empty()) return impl.port;
    // hardware_concurrency may report 0 when it cannot tell, hence the minimum of one thread
    // below.
    int threads = impl.options.threads > 0 ? impl.options.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = std::max(1, threads);
    try {
        auto address = asio::ip::make_address(impl.options.address);
        int port = impl.options.port;
        for (int i = 0; i < threads; ++i) {
            auto w = std::make_unique<Worker>();
            // Every thread accepts on its own socket of the same port; the kernel spreads the
            // connections over them.
            w->acceptor = std::make_unique<tcp::acceptor>(w->context);
            tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
            w->acceptor->open(endpoint.protocol());
            w->acceptor->set_option(asio::socket_base::reuse_address(true));
            // SO_REUSEPORT has to be set before bind and on every one of the sockets, the first
            // included, or the second worker's bind to the same port fails.
            int yes = 1;
            ::setsockopt(w->acceptor->native_handle(), SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
            w->acceptor->bind(endpoint);
            w->acceptor->listen(4096);
            // With port 0 the kernel picks one at the first bind. If that is 41000, the remaining
            // workers bind 41000 as well instead of each getting a port of its own.
            port = w->acceptor->local_endpoint().port();
            impl.workers.push_back(std::move(w));
        }
        impl.port = port;
        // A negative port turns the metrics listener off; 0 lets the kernel choose, and
        // metricsPort() then tells which.
        if (impl.options.metricsPort >= 0) {
            // Loopback only, whatever the main address: the figures are the operator's.
            auto& w = *impl.workers.front();
            tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(impl.options.metricsPort));
            impl.metricsAcceptor = std::make_unique<tcp::acceptor>(w.context);
            impl.metricsAcceptor->open(endpoint.protocol());
            impl.metricsAcceptor->set_option(asio::socket_base::reuse_address(true));
            impl.metricsAcceptor->bind(endpoint);
            impl.metricsAcceptor->listen(64);
            impl.metricsPort = impl.metricsAcceptor->local_endpoint().port();
        }
    } catch (const std::exception& e) {
        if (error)
            *error = "cannot listen on " + impl.options.address + ":" + std::to_string(impl.options.port) + ": " + e.what();
        // The metrics acceptor uses the first worker's context, so it goes before the workers. No
        // thread has been started yet, so there is nothing to join.
        impl.metricsAcceptor.reset();
        impl.workers.clear();
        return -1;
    }
    // Threads start only after every socket is listening. The coroutines are spawned before run()
    // is called, because a context without work would return from it immediately.
    for (std::size_t i = 0; i < impl.workers.size(); ++i) {
        Worker& w = *impl.workers[i];
        asio::co_spawn(w.context, impl.Accept(w, *w.acceptor, false), asio::detached);
        asio::co_spawn(w.context, impl.FlushLoop(w), asio::detached);
        if (i == 0 && impl.metricsAcceptor)
            asio::co_spawn(w.context, impl.Accept(w, *impl.metricsAcceptor, true), asio::detached);
        // The reference stays valid because the vector owns each Worker through a pointer and is
        // not changed until Stop has joined the threads.
        w.thread = std::thread([&w] { w.context.run(); });
    }
    return impl.port;
}

// Stops accepting, gives running requests up to drain to finish, then halts the loops. It must not
// be called from a worker's thread, which would be joining itself.
void HttpServer::Stop(std::chrono::milliseconds drain) {
    auto& impl = *impl_;
    // The exchange lets one caller through; a second call, even from another thread, returns
    // without waiting for the first.
    if (impl.workers.empty() || impl.stopping.exchange(true)) return;
    for (auto& w : impl.workers) {
        // Sockets and the idle set belong to the worker's loop, so the closing is posted there
        // instead of being done from this thread. A closed stream's session resumes in a later
        // turn, so it does not erase itself from the set during the loop below.
        asio::post(w->context, [&impl, w = w.get(), first = w.get() == impl.workers.front().get()] {
            boost::system::error_code ignored;
            w->acceptor->close(ignored);
            if (first && impl.metricsAcceptor) impl.metricsAcceptor->close(ignored);
            // Idle connections close now; a request in progress finishes first.
            for (auto* stream : w->idle) stream->socket().close(ignored);
        });
    }
    auto deadline = Clock::now() + drain;
    while (impl.sessions.load() > 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // All loops are told to stop before the first join, so they wind down side by side. A handler
    // that is still running is not interrupted; join waits for it to return.
    for (auto& w : impl.workers) w->context.stop();
    for (auto& w : impl.workers) {
        if (w->thread.joinable()) w->thread.join();
        // The thread has ended, so its buffer can be read here, and the lines since the last flush
        // are kept.
        impl.FlushLog(*w);
    }
    // The metrics socket lives on the first worker's loop: it goes before that loop does.
    impl.metricsAcceptor.reset();
    // Destroying the contexts also destroys sessions that are still suspended, and their guards
    // update sessions and connections in Impl, which therefore has to be alive here.
    impl.workers.clear();
}

// Holds -1 until Start has bound the sockets.
int HttpServer::port() const { return impl_->port; }
int HttpServer::metricsPort() const { return impl_->metricsPort; }

}  // namespace server
