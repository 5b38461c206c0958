#pragma once
// What a handler of zelkora-server sees and answers, and the table that picks the handler of a
// request. No HTTP library shows through here: the listener turns its requests into these.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct Request {
    std::string method;                                        // "GET", "POST", ...
    std::string path;                                          // the target's path, percent-decoding left to the handler
    std::string query;                                         // after '?', without it
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;
    std::string peer;  // the client's address (from the balancer's PROXY header when behind one)

    // The first header of that lower-case name, or empty.
    std::string_view Header(std::string_view name) const;
};

struct Response {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;  // beside the content type and length
    std::string body;
    // A reply kept ready in memory is handed out without a copy; when set, it is the body.
    std::shared_ptr<const std::string> shared;
    // Answered with the kit's error text (no such project, a wrong signature) rather than what
    // was asked: the access log says so, for the console's figures. Never sent.
    bool refused = false;

    std::string_view Body() const { return shared ? std::string_view(*shared) : std::string_view(body); }
};

using Handler = std::function<Response(const Request&)>;

// Handlers run on the listener's threads at once: they must be safe to call concurrently.
class Routes {
public:
    // `pattern` is an exact path, or a prefix followed by '*'. An exact path wins over a prefix,
    // a longer prefix over a shorter one. Registering a method and pattern twice replaces it.
    void Add(std::string method, std::string pattern, Handler handler);

    // The handler of this method and path, or null; `pathKnown` tells a 405 from a 404.
    const Handler* Find(std::string_view method, std::string_view path, bool* pathKnown = nullptr) const;

private:
    struct Route {
        std::string method;
        std::string pattern;  // without the '*'
        bool prefix = false;
        Handler handler;
    };
    std::vector<Route> routes_;
};

}  // namespace server
