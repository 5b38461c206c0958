#pragma once
// The console's pages under /console: server-rendered HTML with a little script, every typed
// text escaped where it is shown, every change behind a session and its CSRF token.
#include <functional>
#include <memory>
#include <string>

#include "server/console/Sessions.h"
#include "server/console/Store.h"
#include "server/http/Routes.h"

namespace console {

struct WebOptions {
    bool https = false;                           // cookies are Secure (also when the balancer says https)
    std::string creativeBase = "/marloads/ads/";  // where the preview loads creatives from
    std::function<Seconds()> clock;               // tests pass their own; the wall clock otherwise
};

class Web {
public:
    Web(Store& store, WebOptions options);
    void Register(server::Routes& routes);
    // One request, as the route table hands it over (tests call it directly).
    server::Response Handle(const server::Request& request);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Text as HTML: & < > " ' replaced.
std::string Escape(std::string_view text);

// The parts of a multipart/form-data body: name, file name (empty for a plain field), bytes.
struct FormPart {
    std::string name, fileName, bytes;
};
bool ParseMultipart(std::string_view contentType, std::string_view body, std::vector<FormPart>& parts);

}  // namespace console
