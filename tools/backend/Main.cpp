// zelkora-backend --port P --catalog DIR [--serve DIR] [--host ADDR] [--fault PATH=FAULT]...
// Serves the kit's requests on 127.0.0.1 (or ADDR); port 0 picks a free port. --serve adds
// the files of a folder (the browser build's page) under "/". Prints the address once
// it listens and runs until interrupted. --page-policy FILE prints the Content-Security-Policy
// it would send with that page, and exits.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/backend/BackendServer.h"

#ifndef ZELK_BACKEND_CATALOG
// Used when the build defines no folder of its own; being relative, it is looked up from the
// working directory.
#define ZELK_BACKEND_CATALOG "catalog"
#endif

namespace {

// Returns the exit code for bad arguments, so callers can report and leave in one statement;
// --help discards it and exits with 0.
int Usage(const char* why) {
    std::fprintf(stderr,
                 "zelkora-backend: %s\n"
                 "usage: zelkora-backend [--port P] [--catalog DIR] [--serve DIR] [--host ADDR] [--fault PATH=FAULT]...\n"
                 "  FAULT: delay:MS | status500 | drop | truncate | garbage[:BYTES] |\n"
                 "        trickle:MS[:BYTES] | oversize:BYTES[:chunked]; PATH may end in '*'\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    std::string catalogDir = ZELK_BACKEND_CATALOG;
    std::string serveDir;
    std::string host;
    std::vector<std::pair<std::string, backend::Fault>> faults;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--port") {
            const char* v = value();
            char* end = nullptr;
            long p = v ? std::strtol(v, &end, 10) : -1;
            if (!v || *end || p < 0 || p > 65535) return Usage("--port needs a number from 0 to 65535");
            port = static_cast<int>(p);
        } else if (arg == "--catalog") {
            const char* v = value();
            if (!v) return Usage("--catalog needs a folder");
            catalogDir = v;
        } else if (arg == "--serve") {
            const char* v = value();
            if (!v) return Usage("--serve needs a folder");
            serveDir = v;
        } else if (arg == "--host") {
            const char* v = value();
            if (!v || !*v) return Usage("--host needs an address");
            host = v;
        } else if (arg == "--fault") {
            const char* v = value();
            std::string rule = v ? v : "";
            size_t eq = rule.find('=');
            if (eq == std::string::npos || eq == 0) return Usage("--fault needs PATH=FAULT");
            std::string error;
            auto fault = backend::ParseFault(rule.substr(eq + 1), &error);
            if (!fault) return Usage(error.c_str());
            faults.emplace_back(rule.substr(0, eq), *fault);
        } else if (arg == "--page-policy") {
            // For a static edge that serves the page itself: the policy this server would send.
            const char* v = value();
            std::ifstream in(v ? v : "", std::ios::binary);
            if (!in) return Usage("--page-policy needs a readable page");
            std::stringstream page;
            page << in.rdbuf();
            std::printf("%s\n", backend::PageSecurityPolicy(page.str()).c_str());
            return 0;
        } else if (arg == "--help" || arg == "-h") {
            Usage("development back end for the Zelkora kit");
            return 0;
        } else {
            return Usage(("unknown argument " + arg).c_str());
        }
    }

    std::string error;
    auto catalog = backend::Catalog::Load(catalogDir, &error);
    if (!catalog) {
        std::fprintf(stderr, "zelkora-backend: cannot load the catalogue: %s\n", error.c_str());
        return 1;
    }

    // Signals go to this thread only; the server's workers never see them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    backend::BackendServer server(std::move(*catalog));
    for (const auto& [path, fault] : faults) server.SetFault(path, fault);
    if (!host.empty()) server.SetListenAddress(host);
    if (!serveDir.empty() && !server.ServeFiles(serveDir, &error)) {
        std::fprintf(stderr, "zelkora-backend: %s\n", error.c_str());
        return 1;
    }
    int bound = server.Start(port, &error);
    if (bound < 0) {
        std::fprintf(stderr, "zelkora-backend: %s\n", error.c_str());
        return 1;
    }
    std::printf("zelkora-backend listening on %s\n", server.baseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}
