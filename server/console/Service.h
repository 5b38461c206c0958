#pragma once
// The console as zelkora-server serves it: a database connection of its own, the store and
// the pages, registered under /console. And the console's command: the first owner of an
// account, with a one-time password printed once.
#include <memory>
#include <string>
#include <vector>

#include "server/http/Routes.h"

namespace console {

// Opens the database (migrated already), and adds the console's routes to `routes`; false
// with `error` when the database cannot be used. `adsFolder` is the creative store. The
// access logs in `figureLogs` are counted into the figures about once a minute, on a thread
// and a connection of their own, for as long as the routes live.
bool RegisterConsoleRoutes(server::Routes& routes, const std::string& conninfo, const std::string& adsFolder, bool https,
                           std::string* error, const std::vector<std::string>& figureLogs = {});

// "zelkora-console first-owner --database CONNINFO [--signature SIG] [--login LOGIN]":
// makes the first owner of the account (without --signature, the one with the most games) when it has
// nobody yet, and prints the login and its one-time password; prints that there is one when
// there is. Returns the process's exit code.
int RunConsoleCommand(const std::vector<std::string>& args);

}  // namespace console
