/*
 * Reduces the world to one small digest per part and reports what changed between checkpoints.
 * Take hashes the live objects and registered sources, compares them with parts_ from the previous
 * call and then replaces it; Total and NameOf answer from what that Take left behind. The source
 * list is shared by every WorldDigest, while the parts belong to each instance.
 */
#include "platform/replay/WorldDigest.h"

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Transform.h"

namespace replay {
namespace {

struct Source {
    std::string name;
    std::function<uint64_t()> digest;
};
std::vector<Source>& Sources() {
    static std::vector<Source> sources;
    return sources;
}

// The top bit keeps sources apart from objects, whose creation numbers must stay below it. The
// rest is the index, so the third source has key 2^63 + 2, and sources must be added in the same
// order when recording and replaying.
constexpr uint64_t kSourceKey = 1ull << 63;

std::string PathOf(const engine::SceneObject& o) {
    std::string path = o.name;
    for (const engine::SceneObject* p = o.Parent(); p; p = p->Parent()) path = p->name + "/" + path;
    return path;
}

uint64_t ObjectDigest(const engine::SceneObject& o) {
    const engine::Transform& t = o.transform();
    struct Pose {
        float p[3], r[4], s[3];
        uint8_t active;
    } pose{};
    const engine::Vector3 p = t.localPosition(), s = t.localScale();
    const engine::Quaternion r = t.localRotation();
    pose = {{p.x, p.y, p.z}, {r.x, r.y, r.z, r.w}, {s.x, s.y, s.z}, static_cast<uint8_t>(o.activeSelf() ? 1 : 0)};
    // The fields are hashed one by one so that the struct's padding never enters. Floats count by
    // their bits: 0.0 and -0.0 differ.
    uint64_t h = Fnv(o.name);
    h = Fnv(pose.p, sizeof pose.p, h);
    h = Fnv(pose.r, sizeof pose.r, h);
    h = Fnv(pose.s, sizeof pose.s, h);
    return Fnv(&pose.active, 1, h);
}

}  // namespace

// Passing one result in as the next h chains several pieces into one hash; an empty piece leaves h
// unchanged.
uint64_t Fnv(const void* data, size_t size, uint64_t h) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    return h;
}

void WorldDigest::AddSource(std::string name, std::function<uint64_t()> digest) {
    Sources().push_back({std::move(name), std::move(digest)});
}
void WorldDigest::ClearSources() { Sources().clear(); }

Checkpoint WorldDigest::Take(int frame) {
    std::map<uint64_t, uint64_t> now;
    auto& objects = live_;
    objects.clear();
    for (engine::SceneObject* o : engine::Engine::Current().AllObjects()) {
        const uint64_t key = o->creationNumber();
        now[key] = ObjectDigest(*o);
        objects[key] = o;
    }
    const auto& sources = Sources();
    for (size_t i = 0; i < sources.size(); ++i) now[kSourceKey | i] = sources[i].digest();
    // Parts keep 32 bits in the record; the total is taken over the same.
    for (auto& [key, digest] : now) digest = (digest ^ (digest >> 32)) & 0xffffffffu;

    Checkpoint c;
    c.frame = frame;
    // The map is ordered, so changed comes out sorted by key, as the replay's comparison needs. On
    // the first Take parts_ is empty, and every part is listed with its name.
    for (const auto& [key, digest] : now) {
        auto was = parts_.find(key);
        if (was != parts_.end() && was->second == digest) continue;
        DigestEntry d{key, digest, {}};
        if (was == parts_.end()) {
            // The object's own name: a replay names what differs by its path in the live world.
            d.name = key & kSourceKey ? sources[key & ~kSourceKey].name : objects[key]->name;
            names_[key] = d.name;
        }
        c.changed.push_back(std::move(d));
    }
    for (const auto& [key, digest] : parts_)
        if (!now.contains(key)) {
            c.removed.push_back(key);
            names_.erase(key);
        }
    // Replaced last, because both loops above still need the previous parts.
    parts_ = std::move(now);
    return c;
}

uint64_t WorldDigest::Total() const {
    uint64_t h = Fnv("world");
    for (const auto& [key, digest] : parts_) {
        // Keys are hashed along with digests, so the same state under another key gives another
        // total.
        h = Fnv(&key, sizeof key, h);
        h = Fnv(&digest, sizeof digest, h);
    }
    return h;
}

std::string WorldDigest::NameOf(uint64_t key) const {
    if (auto o = live_.find(key); o != live_.end()) return PathOf(*o->second);
    auto it = names_.find(key);
    if (it != names_.end()) return it->second;
    return key & kSourceKey ? "state source " + std::to_string(key & ~kSourceKey) : "object #" + std::to_string(key);
}

}  // namespace replay
