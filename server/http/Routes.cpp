/*
 * Keeps handlers in one flat list and picks one per request by scanning all of it. Find takes no
 * lock and returns a pointer into that list, so every Add has to be over before threads start
 * looking up.
 */
#include "server/http/Routes.h"

#include <cctype>

namespace server {

std::string_view Request::Header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

void Routes::Add(std::string method, std::string pattern, Handler handler) {
    Route route;
    route.prefix = !pattern.empty() && pattern.back() == '*';
    if (route.prefix) pattern.pop_back();
    route.method = std::move(method);
    route.pattern = std::move(pattern);
    route.handler = std::move(handler);
    for (auto& existing : routes_) {
        if (existing.method == route.method && existing.pattern == route.pattern && existing.prefix == route.prefix) {
            existing = std::move(route);
            return;
        }
    }
    routes_.push_back(std::move(route));
}

const Handler* Routes::Find(std::string_view method, std::string_view path, bool* pathKnown) const {
    const Route* best = nullptr;
    bool known = false;
    for (const auto& route : routes_) {
        // A stored prefix "/a/" takes "/a/b" and "/a/" itself; for a shorter path substr just
        // yields less, which then differs.
        bool matches = route.prefix ? path.substr(0, route.pattern.size()) == route.pattern : path == route.pattern;
        if (!matches) continue;
        // Set before the method is compared: a path registered for GET alone and asked with POST
        // returns null with `pathKnown` true, hence a 405.
        known = true;
        if (route.method != method) continue;
        // Exact over prefix, longer prefix over shorter.
        if (!best || (best->prefix && !route.prefix) ||
            (best->prefix == route.prefix && route.pattern.size() > best->pattern.size()))
            best = &route;
    }
    if (pathKnown) *pathKnown = known;
    return best ? &best->handler : nullptr;
}

}  // namespace server
