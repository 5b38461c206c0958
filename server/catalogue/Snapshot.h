#pragma once
// The catalogue as the reply builders read it (the model of server/replies), built from the
// database, and rebuilt for the projects a change names. A snapshot never changes once made;
// a rebuild makes a new one.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "server/catalogue/Database.h"
#include "server/replies/Catalog.h"

namespace catalogue {

struct Snapshot {
    backend::Catalog catalog;
    // The database ids of catalog.creatives and catalog.promoLines, in the same order: a
    // rebuild puts a project's new rows where a whole load would.
    std::vector<int64_t> creativeIds;
    std::vector<int64_t> promoLineIds;
    uint64_t generation = 0;  // 1 for a whole load, one more for each rebuild after it
};

// What a set of catalogue changes asks to rebuild.
struct ChangeSet {
    bool everything = false;
    std::set<int> projects;
    bool empty() const { return !everything && projects.empty(); }
};

// Where an instance stands in the change log: every change of a transaction older than
// `horizon` is in its snapshot, and so are the `applied` ones (sequence -> transaction) at or
// past it.
struct ChangeCursor {
    uint64_t horizon = 0;
    std::map<int64_t, uint64_t> applied;
};

// The whole catalogue, read in one consistent view; `adsFolder` becomes the catalogue's
// creative folder, `generation` the snapshot's. Sets `cursor` to the view's place in the
// change log.
std::shared_ptr<const Snapshot> LoadSnapshot(Connection& db, const std::string& adsFolder, ChangeCursor& cursor,
                                             std::string* error, uint64_t generation = 1);

// Reads the changes past `cursor` and rebuilds what they name, in one consistent view.
// Returns `current` itself when nothing changed, nullptr with `error` set when the database
// could not be read (`cursor` then stays, so nothing is missed on the next try).
std::shared_ptr<const Snapshot> Refresh(Connection& db, const std::shared_ptr<const Snapshot>& current, ChangeCursor& cursor,
                                        ChangeSet* changed, std::string* error);

// The projects whose replies a change touches: those it names, and every project promoting
// one of them (its list of promoted games shows their platforms and lines).
std::set<int> AffectedProjects(const backend::Catalog& catalog, const ChangeSet& changes);

// Deletes change-log rows older than `hours` (instances read it every few seconds).
bool PruneChanges(Connection& db, int hours, std::string* error);

}  // namespace catalogue
