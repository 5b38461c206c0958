#pragma once
// The catalogue's maintenance commands, for any program's command line:
//   migrate              brings the schema up to date
//   check                says whether the schema is the one this program knows
//   import FOLDER        replaces the catalogue with a development catalogue folder's
//   export FOLDER        writes the catalogue as such a folder
// The database comes from --database CONNINFO or the environment's ZELK_DATABASE.
#include <string>
#include <vector>

namespace catalogue {

// Whether `command` is one of the above.
bool IsCatalogueCommand(const std::string& command);
// Runs one; returns the process's exit status (0 done, 1 failed, 2 misused). `program`
// names the caller in messages.
int RunCatalogueCommand(const std::string& program, const std::vector<std::string>& args);

}  // namespace catalogue
