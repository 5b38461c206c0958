/*
 * Keeps the preferences in one map in memory and writes the whole map to prefs.json after each
 * change. Getters look only at the map, so stored values appear once Reload has run. Each value is
 * saved under the name of its type, as in {"lives": {"int": 3}}, so that it comes back as the type
 * it was set with.
 */
#include "platform/engine/core/Preferences.h"

#include <map>
#include <variant>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Log.h"
#include "platform/storage/Files.h"

namespace engine::Preferences {
namespace {
using Value = std::variant<int, float, std::string>;
// The transparent comparison std::less<> lets find and count take a string_view without building a
// string.
std::map<std::string, Value, std::less<>>& Values() {
    static std::map<std::string, Value, std::less<>> v;
    return v;
}
// A handful of keys; anything larger is not the game's file.
constexpr std::size_t kMaxFileBytes = 1u << 20;
std::string FilePath() { return Application::persistentDataFolder() + "/prefs.json"; }

template <class T> T Get(std::string_view key, T fallback) {
    auto& v = Values();
    auto it = v.find(key);
    if (it == v.end()) return fallback;
    // Types are not converted: after SetInt("volume", 5), GetFloat("volume", 1) returns 1.
    if (const T* t = std::get_if<T>(&it->second)) return *t;
    return fallback;  // stored with another type
}
template <class T> void Set(std::string_view key, T value) {
    // Replaces an earlier value under the key even if it had another type.
    Values()[std::string(key)] = std::move(value);
    Save();
}
}  // namespace

void SetInt(std::string_view key, int value) { Set(key, value); }
int GetInt(std::string_view key, int fallback) { return Get(key, fallback); }
void SetFloat(std::string_view key, float value) { Set(key, value); }
float GetFloat(std::string_view key, float fallback) { return Get(key, fallback); }
// Copied into a std::string, because the variant holds that type and a view could outlive its
// text.
void SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }
std::string GetString(std::string_view key, std::string_view fallback) { return Get(key, std::string(fallback)); }
bool HasKey(std::string_view key) { return Values().count(key) > 0; }
void DeleteKey(std::string_view key) {
    auto& v = Values();
    // Deleting an absent key does not touch the file.
    if (auto it = v.find(key); it != v.end()) {
        v.erase(it);
        Save();
    }
}
void DeleteAll() {
    Values().clear();
    Save();
}

void Save() {
    Json doc = Json::object();
    for (const auto& [key, value] : Values()) {
        if (auto* i = std::get_if<int>(&value)) doc[key] = {{"int", *i}};
        else if (auto* f = std::get_if<float>(&value)) doc[key] = {{"float", *f}};
        else doc[key] = {{"string", std::get<std::string>(value)}};
    }
    std::string error;
    // A failed write is only logged; the map keeps the change and the next save tries again with
    // everything.
    if (!storage::WriteFileAtomic(FilePath(), doc.dump(1), &error)) Log::Error("preferences not saved: " + error);
}

void Reload() {
    auto& v = Values();
    // Cleared first, so that each early return below leaves no preferences rather than old ones.
    v.clear();
    // Temporaries of a write cut off by the end of the process are stale at start.
    storage::RemoveLeftoverTemporaries(FilePath());
    const storage::ReadResult read = storage::ReadRegularFile(FilePath(), kMaxFileBytes);
    if (read.status == storage::ReadStatus::Missing) return;
    if (read.status == storage::ReadStatus::Unreadable) {
        Log::Error("preferences file cannot be read (" + read.error + "); starting with none");
        return;
    }
    Json doc = ParseJson(read.bytes);
    if (doc.is_discarded() || !doc.is_object()) {
        Log::Error("preferences file is damaged; starting with none: " + FilePath());
        return;
    }
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const Json& e = it.value();
        // An entry of the wrong shape is skipped alone; the others still load.
        if (!e.is_object()) continue;
        if (auto i = e.find("int"); i != e.end() && i->is_number_integer()) v[it.key()] = i->get<int>();
        else if (auto f = e.find("float"); f != e.end() && f->is_number()) v[it.key()] = f->get<float>();
        else if (auto s = e.find("string"); s != e.end() && s->is_string()) v[it.key()] = s->get<std::string>();
    }
}

}  // namespace engine::Preferences
