/*
 * Runs HTTP transfers on libcurl's multi socket interface: libcurl tells Sockets which sockets and
 * timer to watch, and Poll reports back what has become ready. Start sets up an easy handle for a
 * request and lists it in active_, and the functions in TransferCallbacks fill the request while
 * libcurl runs. A finished transfer reaches CompleteTransfer, which either sends it on through
 * FollowRedirect or detaches it, finishes it and tells onReply. The caller owns the request
 * objects; active_ holds plain pointers to them.
 */
#include "platform/web/WebClient.h"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace web {
namespace {

CURLM* Multi(void* handle) { return static_cast<CURLM*>(handle); }

// libcurl's global setup has to come before its other calls, and the flag keeps a second client
// from repeating it.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Rounds up so that a tiny positive time does not turn into 0, which libcurl's connect timeout
// reads as "use the default": 0.0004 s gives 1 ms, not 0.
long Milliseconds(double seconds) { return seconds <= 0 ? 0 : static_cast<long>(std::ceil(seconds * 1000.0)); }

// Cuts line ends and spaces from the end only: "HTTP/1.1 404 Not Found\r\n" loses its last two
// characters.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string FormatBytes(std::size_t bytes) { return std::to_string(bytes) + " bytes"; }

struct Origin {
    std::string scheme, host, port;
};

// Scheme and host are lowered so that callers can compare with ==. An https address without a port
// yields "443", thus equal to one that spells the port out. Without all three parts there is no
// origin.
std::optional<Origin> OriginOf(const std::string& url) {
    CURLU* handle = curl_url();
    if (!handle) return std::nullopt;
    std::optional<Origin> origin;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *scheme = nullptr, *host = nullptr, *port = nullptr;
        // The chain stops at the first part that fails, leaving the later pointers null; curl_free
        // accepts null, so one cleanup path serves all cases.
        if (curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            auto lower = [](std::string text) {
                for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return text;
            };
            origin = Origin{lower(scheme), lower(host), port};
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(handle);
    return origin;
}

// Other 3xx codes, such as 304, are not followed and end as ordinary replies.
bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

bool SameOrigin(const std::string& from, const std::string& to) {
    auto a = OriginOf(from), b = OriginOf(to);
    return a && b && a->scheme == b->scheme && a->host == b->host && a->port == b->port;
}

bool IsPlainAddress(const std::string& url) {
    CURLU* handle = curl_url();
    if (!handle) return false;
    bool plain = false;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char *query = nullptr, *user = nullptr, *password = nullptr;
        // Demands the specific "not there" codes, so a part that is present and a lookup that
        // fails for another reason both count as not plain.
        plain = curl_url_get(handle, CURLUPART_QUERY, &query, 0) == CURLUE_NO_QUERY &&
                curl_url_get(handle, CURLUPART_USER, &user, 0) == CURLUE_NO_USER &&
                curl_url_get(handle, CURLUPART_PASSWORD, &password, 0) == CURLUE_NO_PASSWORD;
        curl_free(query);
        curl_free(user);
        curl_free(password);
    }
    curl_url_cleanup(handle);
    return plain;
}

// The transfer callbacks reach the request through this friend shim.
struct TransferCallbacks {
    // Returning fewer bytes than were offered makes libcurl abort the transfer, which is how a
    // refusal by Append stops a reply midway.
    static size_t Write(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<WebRequest*>(user);
        // Asks for the announced length once, before the first bytes are stored. libcurl gives -1
        // when the server named none, and expectedBytes_ then stays unknown.
        if (request->body_.empty() && request->expectedBytes_ < 0 && request->easy_) {
            curl_off_t length = -1;
            curl_easy_getinfo(request->easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
            if (length > 0) request->expectedBytes_ = length;
        }
        return request->Append(data, size * count) ? size * count : 0;
    }
    static size_t Header(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<WebRequest*>(user);
        request->NoteActivity();
        std::string line(data, size * count);
        // After a redirect the last status line is the one that counts.
        if (line.rfind("HTTP/", 0) == 0) request->statusLine_ = Trim(line);
        return size * count;
    }
    // libcurl calls this once the connection is ready and before the request is sent. From here
    // Poll's stall limit applies, and a timeout is no longer reported as a connect timeout.
    static int Prerequest(void* user, char*, char*, int, int) {
        auto* request = static_cast<WebRequest*>(user);
        request->connected_ = true;
        request->NoteActivity();
        return CURL_PREREQFUNC_OK;
    }
    // Does not count as activity: libcurl calls this even while nothing arrives, so noting it
    // would keep a silent transfer from ever stalling. A total of 0 means unknown and leaves the
    // earlier value alone.
    static int Progress(void* user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
        auto* request = static_cast<WebRequest*>(user);
        if (total > 0) request->expectedBytes_ = total;
        return 0;
    }
};

// What libcurl last asked for through its two callbacks. They run inside libcurl calls, so
// `watched` and the timer can change during any curl_multi_socket_action.
struct WebClient::Sockets {
    std::unordered_map<curl_socket_t, short> watched;  // socket -> poll() events
    bool timerSet = false;
    std::chrono::steady_clock::time_point timerAt;
    // Poll's working list, kept as a member so that its memory is reused from frame to frame.
    std::vector<pollfd> ready;

    static int OnSocket(CURL*, curl_socket_t socket, int what, void* user, void*) {
        auto* self = static_cast<Sockets*>(user);
        if (what == CURL_POLL_REMOVE) {
            self->watched.erase(socket);
        } else {
            // CURL_POLL_INOUT has both bits set, so it sets both events. The new value replaces
            // the old one, since libcurl passes the full wish each time.
            short events = 0;
            if (what & CURL_POLL_IN) events |= POLLIN;
            if (what & CURL_POLL_OUT) events |= POLLOUT;
            self->watched[socket] = events;
        }
        return 0;
    }
    static int OnTimer(CURLM*, long milliseconds, void* user) {
        auto* self = static_cast<Sockets*>(user);
        // A negative time cancels the timer; 0 asks for a run as soon as possible. There is one
        // timer per multi handle, so a new time replaces the last.
        self->timerSet = milliseconds >= 0;
        if (self->timerSet) self->timerAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        return 0;
    }
    // Milliseconds until libcurl wants its timer run; -1 when it set none.
    long TimerDue() const {
        if (!timerSet) return -1;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(timerAt - std::chrono::steady_clock::now());
        // An overdue timer gives 0, since a negative result would read as "none set". Fractions
        // are dropped, so 0.9 ms left already counts as due.
        return std::max<long>(0, static_cast<long>(left.count()));
    }
};

// libcurl keeps the raw Sockets pointer, so that object lives on the heap and stays for the
// client's lifetime.
WebClient::WebClient(WebClientSettings settings) : settings_(std::move(settings)), sockets_(std::make_unique<Sockets>()) {
    InitCurlOnce();
    multi_ = curl_multi_init();
    curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETFUNCTION, &Sockets::OnSocket);
    curl_multi_setopt(Multi(multi_), CURLMOPT_SOCKETDATA, sockets_.get());
    curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERFUNCTION, &Sockets::OnTimer);
    curl_multi_setopt(Multi(multi_), CURLMOPT_TIMERDATA, sockets_.get());
}

WebClient::~WebClient() {
    // Walks a copy because Detach erases from active_. The requests may outlive the client, hence
    // the cleared client_. The sockets_ member is destroyed only after this body, so callbacks
    // during the multi cleanup still find it.
    for (WebRequest* request : std::vector<WebRequest*>(active_)) {
        Detach(*request);
        request->Finish(RequestResult::TransportError, "Request cancelled: the web client closed");
        request->client_ = nullptr;
    }
    curl_multi_cleanup(Multi(multi_));
}

// Hands the request back on failure too, already finished, so callers look at its result rather
// than for null.
std::unique_ptr<WebRequest> WebClient::Start(std::unique_ptr<WebRequest> request, std::size_t maxReplyBytes) {
    CURL* easy = curl_easy_init();
    if (!easy) {
        request->Finish(RequestResult::TransportError, "Could not create a transfer");
        return request;
    }
    WebRequest* r = request.get();
    r->maxBytes_ = maxReplyBytes ? maxReplyBytes : settings_.maxReplyBytes;
    r->NoteActivity();
    curl_easy_setopt(easy, CURLOPT_URL, r->url_.c_str());
    // Lets Poll get from a finished easy handle back to its request.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, r);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, r->errorBuffer_);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Only web addresses: a setting or a server reply must not reach files or other schemes.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, not by libcurl, which would post the form (and its
    // signature) to whatever host a reply names.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 makes libcurl check that the certificate names the host asked for.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caBundlePath.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, settings_.caBundlePath.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, settings_.userAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(settings_.connectTimeoutSeconds));
    // Turns a reply down by its announced length, before the body is read; CompleteTransfer words
    // this like the cap reached while receiving.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r->maxBytes_));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &TransferCallbacks::Write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, r);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &TransferCallbacks::Header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, r);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &TransferCallbacks::Prerequest);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, r);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &TransferCallbacks::Progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, r);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    if (r->method_ == "POST") {
        // libcurl does not copy the POST data, so postData_ must stay unchanged while the
        // transfer, or a repeat after 307 or 308, runs.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r->postData_.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r->postData_.data());
    }
    if (CURLMcode code = curl_multi_add_handle(Multi(multi_), easy); code != CURLM_OK) {
        // The handle never joined the multi handle, so it is freed directly; easy_ stays null and
        // the request is not listed in active_.
        curl_easy_cleanup(easy);
        r->Finish(RequestResult::TransportError, curl_multi_strerror(code));
        return request;
    }
    r->easy_ = easy;
    active_.push_back(r);
    return request;
}

void WebClient::Detach(WebRequest& request) {
    // A request made by Hold has no easy handle and is only unlisted. For a live one, removal from
    // the multi handle must precede the cleanup. The result is left for the caller to set with
    // Finish.
    if (request.easy_) {
        curl_multi_remove_handle(Multi(multi_), request.easy_);
        curl_easy_cleanup(request.easy_);
        request.easy_ = nullptr;
    }
    std::erase(active_, &request);
}

// True means the request has been dealt with, either sent on or ended here; on false
// CompleteTransfer goes on to treat it as a normal reply.
bool WebClient::FollowRedirect(WebRequest& request, long status) {
    char* location = nullptr;
    curl_easy_getinfo(request.easy_, CURLINFO_REDIRECT_URL, &location);
    if (!location || !*location) return false;  // a redirect status without an address: the reply
    // Copied because libcurl's string belongs to the easy handle, which `refuse` frees through
    // Detach before the text is used for the last time.
    const std::string target = location;
    auto refuse = [&](std::string why) {
        Detach(request);
        request.responseCode_ = status;
        request.Finish(RequestResult::TransportError, std::move(why));
        if (onReply) onReply(request);
        return true;
    };
    // A plain request carries nothing to leak, so it may go on to https anywhere (an upgrade
    // from http, a content host); a form, with its signature, stays within its origin.
    const auto to = OriginOf(target);
    // A plain request may go from http to https, but from https to http fails both tests. With
    // plain_ false, even http to https on the same host is refused, as the scheme differs.
    const bool plainToHttps = request.plain_ && to && to->scheme == "https";
    if (!SameOrigin(request.url_, target) && !plainToHttps)
        return refuse("Redirect refused: " + std::to_string(status) + " to another origin (" + target + ")");
    // Tested before counting: with a limit of 5, a request at 4 is sent on once more and one at 5
    // is refused.
    if (request.redirects_ >= settings_.maxRedirects)
        return refuse("Redirect refused: more than " + std::to_string(settings_.maxRedirects) + " redirects");
    CURL* easy = request.easy_;
    // A finished easy handle starts again only when removed and added anew. Its options and
    // callbacks carry over, and the request stays in active_ throughout.
    curl_multi_remove_handle(Multi(multi_), easy);
    request.url_ = target;
    request.redirects_ += 1;
    // Drops what the redirect reply brought, so the final reply starts empty and Write asks for
    // its length afresh.
    request.body_.clear();
    request.statusLine_.clear();
    request.expectedBytes_ = -1;
    curl_easy_setopt(easy, CURLOPT_URL, request.url_.c_str());
    // As browsers do: 303, and 301 or 302 after a form, go on as a plain GET; 307 and 308
    // repeat the request as it was.
    if (status == 303 || ((status == 301 || status == 302) && request.method_ == "POST")) {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        // Recorded so that a later 301 or 302 is not taken for one that follows a form.
        request.method_ = "GET";
    }
    request.NoteActivity();
    if (CURLMcode code = curl_multi_add_handle(Multi(multi_), easy); code != CURLM_OK) {
        curl_easy_cleanup(easy);
        request.easy_ = nullptr;
        std::erase(active_, &request);
        request.Finish(RequestResult::TransportError, curl_multi_strerror(code));
        if (onReply) onReply(request);
    }
    return true;
}

void WebClient::CompleteTransfer(WebRequest& request, int curlCode) {
    long status = 0;
    // Has to be read before Detach frees the handle.
    curl_easy_getinfo(request.easy_, CURLINFO_RESPONSE_CODE, &status);
    request.responseCode_ = status;
    const CURLcode code = static_cast<CURLcode>(curlCode);
    // A redirect that is followed returns without onReply, so listeners hear only of the final
    // outcome.
    if (code == CURLE_OK && !request.overCap_ && !request.overBudget_ && IsRedirect(status) && FollowRedirect(request, status))
        return;
    std::string detail = request.errorBuffer_[0] ? request.errorBuffer_ : curl_easy_strerror(code);
    Detach(request);

    // The budget and cap flags come before the curl code: a refused write reaches libcurl as a
    // mere write error, which would hide the real reason.
    if (request.overBudget_) {
        request.Finish(RequestResult::TransportError,
                       "Replies in flight together larger than the limit of " + FormatBytes(request.budget_->limit));
    } else if (request.overCap_ || code == CURLE_FILESIZE_EXCEEDED) {
        request.Finish(RequestResult::TransportError, "Reply larger than the limit of " + FormatBytes(request.maxBytes_));
    } else if (code == CURLE_OPERATION_TIMEDOUT && !request.connected_) {
        // Prerequest has not run, so the time went on connecting. "%g" prints 30.0 as "30".
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", settings_.connectTimeoutSeconds);
        request.Finish(RequestResult::TransportError, std::string("Connect timeout (") + seconds + " s): " + detail);
    } else if (code != CURLE_OK) {
        request.Finish(RequestResult::TransportError, detail);
    } else if (status >= 400) {
        // The transfer itself succeeded, so the reply's body stays available beside the error.
        std::string line = request.statusLine_.empty() ? "HTTP error " + std::to_string(status) : request.statusLine_;
        request.Finish(RequestResult::HttpError, line);
    } else {
        // Also reached by a redirect status that named no address.
        request.Finish(RequestResult::Success, "");
    }
    if (onReply) onReply(request);
}

void WebClient::Poll() {
    if (active_.empty()) return;
    int running = 0;
    Sockets& sockets = *sockets_;
    sockets.ready.clear();
    // Works from a snapshot, because the socket actions below can call OnSocket and change
    // `watched` during the walk.
    for (const auto& [socket, events] : sockets.watched) sockets.ready.push_back({socket, events, 0});
    if (!sockets.ready.empty() && ::poll(sockets.ready.data(), sockets.ready.size(), 0) > 0) {
        for (const pollfd& p : sockets.ready) {
            if (p.revents == 0 || (p.revents & POLLNVAL)) continue;
            int flags = 0;
            // A hang-up is passed on as readable, so that libcurl reads up to the end and notices
            // the close itself.
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) flags |= CURL_CSELECT_IN;
            if (p.revents & POLLOUT) flags |= CURL_CSELECT_OUT;
            if (p.revents & POLLERR) flags |= CURL_CSELECT_ERR;
            curl_multi_socket_action(Multi(multi_), p.fd, flags, &running);
        }
    }
    // Adding a transfer makes libcurl set a short timer, so this step is what gets a new request
    // going before it has a socket. The flag is cleared first because the action may set the next
    // timer, which clearing afterwards would lose.
    if (sockets.TimerDue() == 0) {
        sockets.timerSet = false;
        curl_multi_socket_action(Multi(multi_), CURL_SOCKET_TIMEOUT, 0, &running);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(Multi(multi_), &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        WebRequest* request = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&request));
        // The result is taken out before the call, since the message is no longer valid once its
        // handle is removed.
        if (request) CompleteTransfer(*request, message->data.result);
    }
    // Stalls are judged after the transfers have read what was waiting for them, so a
    // slow frame is not mistaken for a silent server.
    if (settings_.stallTimeoutSeconds <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    const auto limit = std::chrono::duration<double>(settings_.stallTimeoutSeconds);
    // A copy again, as Detach erases from active_ and onReply may start new requests.
    for (WebRequest* request : std::vector<WebRequest*>(active_)) {
        // Requests still connecting are left to the connect timeout, and held ones have no
        // transfer to mark them connected.
        if (!request->connected_ || now - request->lastActivity_ <= limit) continue;
        Detach(*request);
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", settings_.stallTimeoutSeconds);
        request->Finish(RequestResult::TransportError, std::string("No data received for ") + seconds + " s; request abandoned");
        if (onReply) onReply(*request);
    }
}

void WebClient::WaitAndPoll(int maxMilliseconds) {
    if (active_.empty()) return;
    long wait = maxMilliseconds;
    // The earlier of the two limits wins: 100 ms allowed with a timer due in 20 waits 20, and a
    // timer already due skips the wait.
    if (long due = sockets_->TimerDue(); due >= 0) wait = std::min(wait, due);
    std::vector<pollfd> fds;
    for (const auto& [socket, events] : sockets_->watched) fds.push_back({socket, events, 0});
    // The result is not used, because Poll checks the sockets again itself. With no sockets this
    // simply sleeps for the time.
    if (wait > 0) ::poll(fds.data(), fds.size(), static_cast<int>(wait));
    Poll();
}

}  // namespace web
