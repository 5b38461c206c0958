#pragma once
// The development catalogue folder (the JSON files zelkora-backend reads, and ads/ with the
// creative files) into the database and back, so both servers share one format.
#include <string>

#include "server/catalogue/Database.h"

namespace catalogue {

struct ImportReport {
    int projects = 0;
    int creatives = 0;
    int creativeFiles = 0;  // creatives whose file was found and described
};

// Replaces the whole catalogue with the folder's, in one transaction: a folder the
// development server would refuse, or one holding what the catalogue cannot keep (a record
// member it does not know, a list naming an unknown project), changes nothing and says why.
// The database must be migrated.
bool ImportFolder(Connection& db, const std::string& folder, ImportReport* report, std::string* error);

// Writes the catalogue's JSON files into `folder` (created if missing; the creative files are
// not copied). Importing the result gives the same catalogue; a file of the folder that had
// nothing in it is not written.
bool ExportFolder(Connection& db, const std::string& folder, std::string* error);

}  // namespace catalogue
