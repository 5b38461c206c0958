#pragma once
// A cheap digest of the world's state, in parts: one per live object (its name, active
// flag and local pose) and one per registered source (a manager's fields, the save
// record). Between two checkpoints only the parts that changed are kept, so a record
// stores little and a replay can name the first part that differs.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/replay/Record.h"

namespace engine {
class SceneObject;
}

namespace replay {

// 64-bit FNV-1a over bytes.
uint64_t Fnv(const void* data, size_t size, uint64_t seed = 1469598103934665603ull);
inline uint64_t Fnv(std::string_view text, uint64_t seed = 1469598103934665603ull) { return Fnv(text.data(), text.size(), seed); }

class WorldDigest {
public:
    // A source of state beyond the objects' poses; `digest` is called at every checkpoint
    // and returns 0 while there is nothing to digest. Sources live for the run (reset with
    // the engine's static reset).
    static void AddSource(std::string name, std::function<uint64_t()> digest);
    static void ClearSources();

    // The parts now, against the last Take: what changed (named when new) and what went.
    Checkpoint Take(int frame);
    // The digest of every part now (after Take).
    uint64_t Total() const;
    // A part's name: an object's path while it lives (as of the last Take), else its name
    // as last seen, or a description of its key.
    std::string NameOf(uint64_t key) const;

private:
    std::map<uint64_t, uint64_t> parts_;
    std::map<uint64_t, std::string> names_;
    std::map<uint64_t, const engine::SceneObject*> live_;  // valid until the world moves on
};

}  // namespace replay
