// zelkora-server: the production back end. Answers the kit's requests from replies kept ready in
// memory. The listener and the catalogue come in as their parts land; the route table is where
// every part registers what it serves.
#include <cstdio>
#include <string>

#include "server/http/Routes.h"

namespace {

// Every part of the server adds its routes here, one call each (the kit's requests, the
// console's pages under "/console", ...). A part declares `void RegisterXRoutes(server::Routes&,
// ...)` in its own header and links into zelkora-server in server/CMakeLists.txt.
void RegisterRoutes(server::Routes& routes) {
    routes.Add("GET", "/healthz", [](const server::Request&) {
        server::Response response;
        response.body = "ok\n";
        return response;
    });
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("usage: zelkora-server [options]\n");
            return 0;
        }
        std::fprintf(stderr, "zelkora-server: unknown argument %s\n", arg.c_str());
        return 2;
    }
    server::Routes routes;
    RegisterRoutes(routes);
    std::fprintf(stderr, "zelkora-server: no listener yet\n");
    return 1;
}
