// The route table: exact over prefix, longer prefix over shorter, a known path with another
// method told apart from an unknown path.
#include <gtest/gtest.h>

#include "server/http/Routes.h"

namespace {

// Fills a route table with handlers that can be told apart and checks which one Find picks for a
// method and path. Named makes such a handler: it ignores the request and answers with its own
// name, captured by value so that it outlives the call. The test then calls the handler it was
// given and reads the name from the body.
server::Handler Named(std::string name) {
    return [name](const server::Request&) {
        server::Response r;
        r.body = name;
        return r;
    };
}

TEST(Routes, PicksTheMostSpecificRoute) {
    server::Routes routes;
    routes.Add("GET", "/console*", Named("console"));
    routes.Add("GET", "/console/api/*", Named("api"));
    routes.Add("GET", "/console/api/login", Named("login"));
    routes.Add("POST", "/zelk/fetchproject.php", Named("project"));
    routes.Add("POST", "/zelk/fetchproject.php", Named("project again"));  // replaces
    struct Case {
        const char* method;
        const char* path;
        const char* picked;  // nullptr: none
        // Whether the path has a route under some method, even when none is picked for this one.
        bool known;
    } cases[] = {
        {"GET", "/console", "console", true},
        {"GET", "/console/pages/x", "console", true},
        {"GET", "/console/api/projects", "api", true},
        {"GET", "/console/api/login", "login", true},
        {"POST", "/zelk/fetchproject.php", "project again", true},
        {"GET", "/zelk/fetchproject.php", nullptr, true},
        {"POST", "/zelk/fetchproject.phpx", nullptr, false},
        {"GET", "/", nullptr, false},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a true left by the last one cannot pass for an answer.
        bool known = false;
        const server::Handler* h = routes.Find(c.method, c.path, &known);
        EXPECT_EQ(known, c.known) << c.method << " " << c.path;
        if (!c.picked) {
            EXPECT_EQ(h, nullptr) << c.method << " " << c.path;
            // There is no handler to call, and known has been checked already.
            continue;
        }
        ASSERT_NE(h, nullptr) << c.method << " " << c.path;
        EXPECT_EQ((*h)(server::Request{}).body, c.picked) << c.method << " " << c.path;
    }
}

}  // namespace
