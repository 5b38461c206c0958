// The browser's back end of the web client: the page's own HTTP stack. Plain GETs (the region
// check, creatives) go through Emscripten's fetch API, whose request object follows every
// redirect by itself; a request with a form or a query goes through the page's fetch told
// never to follow one, so its form and signature reach no other address. The browser
// delivers replies between frames; Poll() judges the timeouts. Same contract as on desktop:
// form POST in field order, the size cap, the error kinds, redirects refused alike.
#include "platform/web/WebClient.h"

#include <emscripten.h>
#include <emscripten/fetch.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>

namespace web {
namespace {

// Stops a transfer and its handlers: closing a fetch in flight leaves its request running
// and writing into the freed transfer.
// clang-format off
EM_JS(void, AbortTransfer, (unsigned id), {
    var xhr = Fetch.xhrs[id - 1];
    if (!xhr) return;
    xhr.onload = xhr.onerror = xhr.ontimeout = xhr.onprogress = xhr.onreadystatechange = null;
    xhr.abort();
});
// clang-format on

// The address the reply came from, after the redirects the browser followed.
// clang-format off
EM_JS(char*, ResponseUrlOf, (unsigned id), {
    var xhr = Fetch.xhrs[id - 1];
    var url = xhr && xhr.responseURL ? xhr.responseURL : "";
    var size = lengthBytesUTF8(url) + 1;
    var text = _malloc(size);
    stringToUTF8(url, text, size);
    return text;
});
// clang-format on

// A request with a form or a query: the page's fetch with redirects refused, its reply read
// piece by piece into the request (zelk_web_form_event), so the size cap holds as it arrives.
// clang-format off
EM_JS(void, StartFormFetch, (unsigned ticket, const char* method, const char* url, const char* body, int bodySize), {
    var events = { headers: 0, data: 1, done: 2, redirect: 3, failed: 4 };
    var controller = new AbortController();
    Module.zelkFormFetches = Module.zelkFormFetches || {};
    Module.zelkFormFetches[ticket] = controller;
    var send = function(kind, status, bytes) {
        if (!Module.zelkFormFetches[ticket]) return 0;
        var size = bytes ? bytes.length : 0;
        var data = size ? _malloc(size) : 0;
        if (size) HEAPU8.set(bytes, data);
        var going = _zelk_web_form_event(ticket, kind, status, data, size);
        if (data) _free(data);
        if (!going || kind >= events.done) delete Module.zelkFormFetches[ticket];
        return going;
    };
    var init = { method: UTF8ToString(method), redirect: "manual", credentials: "omit", cache: "no-store",
                 signal: controller.signal };
    if (bodySize >= 0) {
        init.body = HEAPU8.slice(body, body + bodySize);
        init.headers = { "Content-Type": "application/x-www-form-urlencoded" };
    }
    fetch(UTF8ToString(url), init).then(function(response) {
        if (response.type === "opaqueredirect" || (response.status >= 300 && response.status < 400)) {
            send(events.redirect, response.status, null);
            controller.abort();
            return;
        }
        if (!send(events.headers, response.status, new TextEncoder().encode(response.statusText || ""))) {
            controller.abort();
            return;
        }
        var reader = response.body.getReader();
        var pump = function() {
            return reader.read().then(function(piece) {
                if (piece.done) { send(events.done, response.status, null); return; }
                if (!send(events.data, response.status, piece.value)) { controller.abort(); return; }
                return pump();
            });
        };
        return pump();
    }).catch(function(error) {
        send(events.failed, 0, new TextEncoder().encode(String(error && error.message || error)));
    });
});
// clang-format on

// clang-format off
EM_JS(void, AbortFormFetch, (unsigned ticket), {
    var controller = Module.zelkFormFetches && Module.zelkFormFetches[ticket];
    if (!controller) return;
    delete Module.zelkFormFetches[ticket];
    controller.abort();
});
// clang-format on

// What a plain GET is: no query and no user info in its address (see WebClient.h).
bool PlainAddress(const std::string& url) {
    const auto colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string rest = url.substr(colon + 3);
    rest = rest.substr(0, rest.find('#'));
    const std::string authority = rest.substr(0, rest.find_first_of("/?"));
    return authority.find('@') == std::string::npos && rest.find('?') == std::string::npos;
}

std::string ResponseUrl(unsigned id) {
    char* text = ResponseUrlOf(id);
    std::string url = text ? text : "";
    std::free(text);
    return url;
}

struct Origin {
    std::string scheme, host, port;
};

// scheme://[user@]host[:port]/...; the scheme's own port when none is written.
std::optional<Origin> OriginOf(const std::string& url) {
    const auto colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    Origin o;
    o.scheme = url.substr(0, colon);
    std::string rest = url.substr(colon + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    std::size_t portAt = std::string::npos;
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) return std::nullopt;
        if (close + 1 < rest.size() && rest[close + 1] == ':') portAt = close + 1;
    } else {
        portAt = rest.rfind(':');
    }
    o.host = rest.substr(0, portAt);
    if (portAt != std::string::npos) o.port = rest.substr(portAt + 1);
    for (std::string* part : {&o.scheme, &o.host})
        for (char& c : *part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (o.port.empty()) o.port = o.scheme == "https" ? "443" : o.scheme == "http" ? "80" : "";
    if (o.host.empty()) return std::nullopt;
    return o;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

bool SameOrigin(const std::string& from, const std::string& to) {
    auto a = OriginOf(from), b = OriginOf(to);
    return a && b && a->scheme == b->scheme && a->host == b->host && a->port == b->port;
}

bool IsPlainAddress(const std::string& url) { return PlainAddress(url); }

// The browser watches the connections itself; replies that arrived between frames wait
// here for the next Poll, so requests finish inside the frame loop as on desktop.
struct WebClient::Sockets {
    struct Finished {
        WebRequest* request;
        RequestResult result;
        std::string error;
    };
    std::vector<Finished> finished;
};

// Callbacks find their request by number: a request may be gone before its reply arrives.
struct TransferCallbacks {
    static std::unordered_map<unsigned, WebRequest*>& InFlight() {
        static std::unordered_map<unsigned, WebRequest*> requests;
        return requests;
    }
    static WebRequest* Find(emscripten_fetch_t* fetch) {
        auto& map = InFlight();
        auto it = map.find(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(fetch->userData)));
        return it == map.end() ? nullptr : it->second;
    }
    // The transfer is over: its request finishes at the next Poll.
    static void Arrive(WebRequest& request, RequestResult result, std::string error) {
        WebClient& client = *request.client_;
        client.Detach(request);
        client.sockets_->finished.push_back({&request, result, std::move(error)});
    }
    static void Success(emscripten_fetch_t* fetch) {
        WebRequest* request = Find(fetch);
        if (!request) return;
        request->responseCode_ = fetch->status;
        // Only plain GETs come here, and the browser followed their redirects itself: one that
        // ended outside the request's origin counts only at an https address, as on desktop.
        const std::string finalUrl = ResponseUrl(fetch->id);
        if (!finalUrl.empty() && finalUrl != request->url_) {
            const auto to = OriginOf(finalUrl);
            if (!SameOrigin(request->url_, finalUrl) && !(request->plain_ && to && to->scheme == "https")) {
                Arrive(*request, RequestResult::TransportError, "Redirect refused: to another origin (" + finalUrl + ")");
                return;
            }
            request->url_ = finalUrl;
        }
        bool fits = request->Append(fetch->data, static_cast<std::size_t>(fetch->numBytes));
        if (!fits && request->overBudget_)
            Arrive(*request, RequestResult::TransportError,
                   "Replies in flight together larger than the limit of " + std::to_string(request->budget_->limit) + " bytes");
        else if (!fits)
            Arrive(*request, RequestResult::TransportError,
                   "Reply larger than the limit of " + std::to_string(request->maxBytes_) + " bytes");
        else Arrive(*request, RequestResult::Success, "");
    }
    static void Error(emscripten_fetch_t* fetch) {
        WebRequest* request = Find(fetch);
        if (!request) return;
        const int status = fetch->status;
        std::string statusText = fetch->statusText;
        if (status >= 400 && status < 600) {
            request->responseCode_ = status;
            Arrive(*request, RequestResult::HttpError,
                   "HTTP " + std::to_string(status) + (statusText.empty() ? "" : " " + statusText));
        } else {
            Arrive(*request, RequestResult::TransportError,
                   "Network error" + (statusText.empty() ? std::string() : ": " + statusText));
        }
    }
    static void Progress(emscripten_fetch_t* fetch) {
        WebRequest* request = Find(fetch);
        if (!request) return;
        request->NoteActivity();
        if (fetch->totalBytes > 0) request->expectedBytes_ = static_cast<std::int64_t>(fetch->totalBytes);
        const std::uint64_t seen = fetch->dataOffset + fetch->numBytes;
        if (fetch->totalBytes > request->maxBytes_ || seen > request->maxBytes_)
            Arrive(*request, RequestResult::TransportError,
                   "Reply larger than the limit of " + std::to_string(request->maxBytes_) + " bytes");
    }
    // The page's fetch of a request with a form; false stops it.
    static bool FormEvent(unsigned ticket, int kind, int status, const char* data, std::size_t size) {
        auto it = InFlight().find(ticket);
        if (it == InFlight().end()) return false;
        WebRequest& request = *it->second;
        request.NoteActivity();
        switch (kind) {
            case 0:  // headers
                request.connected_ = true;
                request.responseCode_ = status;
                request.statusLine_ = std::string(data, size);
                return true;
            case 1:  // a piece of the reply
                if (request.Append(data, size)) return true;
                Arrive(request, RequestResult::TransportError,
                       request.overBudget_ ? "Replies in flight together larger than the limit of " +
                                                 std::to_string(request.budget_->limit) + " bytes"
                                           : "Reply larger than the limit of " + std::to_string(request.maxBytes_) + " bytes");
                return false;
            case 2:  // the whole reply
                if (status >= 400)
                    Arrive(request, RequestResult::HttpError,
                           "HTTP " + std::to_string(status) + (request.statusLine_.empty() ? "" : " " + request.statusLine_));
                else Arrive(request, RequestResult::Success, "");
                return false;
            case 3:  // a redirect: the browser tells neither its status nor its address
                request.responseCode_ = status;
                Arrive(request, RequestResult::TransportError,
                       "Redirect refused: a request with a form or a query is not sent on (" + request.url_ + ")");
                return false;
            default:
                Arrive(request, RequestResult::TransportError,
                       "Network error" + (size ? ": " + std::string(data, size) : std::string()));
                return false;
        }
    }
    static void ReadyState(emscripten_fetch_t* fetch) {
        WebRequest* request = Find(fetch);
        if (!request) return;
        if (fetch->readyState >= 2) request->connected_ = true;  // headers are in
        request->NoteActivity();
    }
};

WebClient::WebClient(WebClientSettings settings) : settings_(std::move(settings)), sockets_(std::make_unique<Sockets>()) {}

WebClient::~WebClient() {
    std::vector<WebRequest*> open(active_);
    for (const auto& f : sockets_->finished) open.push_back(f.request);
    for (WebRequest* request : open) {
        Detach(*request);
        request->Finish(RequestResult::TransportError, "Request cancelled: the web client closed");
        request->client_ = nullptr;
    }
}

std::unique_ptr<WebRequest> WebClient::Start(std::unique_ptr<WebRequest> request, std::size_t maxReplyBytes) {
    WebRequest* r = request.get();
    r->maxBytes_ = maxReplyBytes ? maxReplyBytes : settings_.maxReplyBytes;
    r->NoteActivity();
    // Only web addresses: a setting or a server reply must not reach other schemes.
    if (r->url_.rfind("http://", 0) != 0 && r->url_.rfind("https://", 0) != 0) {
        r->Finish(RequestResult::TransportError, "Unsupported protocol: " + r->url_);
        return request;
    }
    static unsigned nextTicket = 0;
    const unsigned ticket = ++nextTicket;
    if (!r->plain_) {
        TransferCallbacks::InFlight()[ticket] = r;
        active_.push_back(r);
        const bool post = r->method_ == "POST";
        StartFormFetch(ticket, r->method_.c_str(), r->url_.c_str(), post ? r->postData_.data() : nullptr,
                       post ? static_cast<int>(r->postData_.size()) : -1);
        return request;
    }

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, r->method_.c_str(), sizeof attr.requestMethod - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.userData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(ticket));
    attr.onsuccess = &TransferCallbacks::Success;
    attr.onerror = &TransferCallbacks::Error;
    attr.onprogress = &TransferCallbacks::Progress;
    attr.onreadystatechange = &TransferCallbacks::ReadyState;
    static const char* const kFormHeaders[] = {"Content-Type", "application/x-www-form-urlencoded", nullptr};
    if (r->method_ == "POST") {
        attr.requestHeaders = kFormHeaders;
        attr.requestData = r->postData_.data();
        attr.requestDataSize = r->postData_.size();
    }
    TransferCallbacks::InFlight()[ticket] = r;
    active_.push_back(r);
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, r->url_.c_str());
    if (TransferCallbacks::InFlight().count(ticket)) r->easy_ = fetch;
    else emscripten_fetch_close(fetch);  // it failed while starting
    return request;
}

void WebClient::Detach(WebRequest& request) {
    for (auto it = TransferCallbacks::InFlight().begin(); it != TransferCallbacks::InFlight().end(); ++it) {
        if (it->second == &request) {
            AbortFormFetch(it->first);  // nothing when it is no form's
            TransferCallbacks::InFlight().erase(it);
            break;
        }
    }
    if (auto* fetch = static_cast<emscripten_fetch_t*>(request.easy_)) {
        request.easy_ = nullptr;
        if (fetch->readyState != 4) AbortTransfer(fetch->id);
        emscripten_fetch_close(fetch);
    }
    std::erase(active_, &request);
    std::erase_if(sockets_->finished, [&](const Sockets::Finished& f) { return f.request == &request; });
}

void WebClient::CompleteTransfer(WebRequest&, int) {}

void WebClient::Poll() {
    for (auto finished = std::move(sockets_->finished); auto& f : finished) {
        f.request->Finish(f.result, std::move(f.error));
        if (onReply) onReply(*f.request);
    }
    sockets_->finished.clear();
    if (active_.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    for (WebRequest* request : std::vector<WebRequest*>(active_)) {
        const double quiet = std::chrono::duration<double>(now - request->lastActivity_).count();
        if (!request->connected_ && settings_.connectTimeoutSeconds > 0 && quiet > settings_.connectTimeoutSeconds) {
            Detach(*request);
            request->Finish(RequestResult::TransportError,
                            "Connect timeout (" + Seconds(settings_.connectTimeoutSeconds) + " s)");
            if (onReply) onReply(*request);
        } else if (request->connected_ && settings_.stallTimeoutSeconds > 0 && quiet > settings_.stallTimeoutSeconds) {
            Detach(*request);
            request->Finish(RequestResult::TransportError,
                            "No data received for " + Seconds(settings_.stallTimeoutSeconds) + " s; request abandoned");
            if (onReply) onReply(*request);
        }
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE int zelk_web_form_event(unsigned ticket, int kind, int status, const char* data, int size) {
    return TransferCallbacks::FormEvent(ticket, kind, status, data, size > 0 ? static_cast<std::size_t>(size) : 0) ? 1 : 0;
}

// The browser never blocks: replies arrive between frames.
void WebClient::WaitAndPoll(int) { Poll(); }

}  // namespace web
