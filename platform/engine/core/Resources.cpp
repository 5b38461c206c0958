/*
 * Turns resource paths into files below a root folder and hands out JSON documents, templates and
 * typed assets, each cached under its path after the first successful load. A JSON request tries
 * the cache, then the reads started ahead, then the disk; a template shares such a document. Typed
 * assets need a loader registered for their type before they are loaded. A failed load is logged
 * but not cached, so asking again tries again. The maps are static and used without a lock, while
 * helper threads run just the file read.
 */
#include "platform/engine/core/Resources.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unordered_map>

#include "platform/engine/core/AheadWork.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/OutsideInput.h"

#ifndef ZELK_DEFAULT_ASSETS_DIR
#define ZELK_DEFAULT_ASSETS_DIR "assets"
#endif

namespace engine {

// The reference points into the template's document, or at a static empty string when there is no
// object or no text name, so don't keep it longer than the document.
const std::string& Template::Name() const {
    static const std::string none;
    if (!data || !data->is_object()) return none;
    auto it = data->find("name");
    return it != data->end() && it->is_string() ? it->get_ref<const std::string&>() : none;
}

namespace Resources {
namespace {
struct LoaderEntry {
    std::vector<std::string> extensions;
    AssetLoader load;
};
std::unordered_map<std::type_index, LoaderEntry>& Loaders() {
    static std::unordered_map<std::type_index, LoaderEntry> l;
    return l;
}
// The transparent std::less<> lets a string_view be looked up without building a string first.
std::map<std::string, std::shared_ptr<const Json>, std::less<>>& JsonCache() {
    static std::map<std::string, std::shared_ptr<const Json>, std::less<>> c;
    return c;
}
// The type is part of the key: one path loaded as two types gives two separate assets.
std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Asset>>& AssetCache() {
    static std::map<std::pair<std::type_index, std::string>, std::shared_ptr<Asset>> c;
    return c;
}
// Resource paths name files below the root: no absolute paths, no way up and out.
bool IsSafePath(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    std::filesystem::path p{std::string(path)};
    // Whole components are compared, so "a/../b" is refused while "a..b" passes.
    for (const auto& part : p)
        if (part == "..") return false;
    return true;
}
}  // namespace

void RegisterLoader(std::type_index type, std::vector<std::string> extensions, AssetLoader loader) {
    // Registering a type again replaces its extensions and loader; assets already cached stay.
    Loaders()[type] = {std::move(extensions), std::move(loader)};
}

// Asked anew on each Resolve, but the caches are keyed by resource path alone, so what was loaded
// under an earlier root is still served until ClearCache.
std::string Root() {
    if (Engine::HasCurrent() && !Engine::Current().config().assetsDir.empty()) return Engine::Current().config().assetsDir;
    return ZELK_DEFAULT_ASSETS_DIR;
}

std::string Resolve(std::string_view path, const std::vector<std::string>& extensions) {
    if (!IsSafePath(path)) return {};
    std::filesystem::path base = std::filesystem::path(Root()) / std::string(path);
    std::error_code ec;
    for (const auto& ext : extensions) {
        std::filesystem::path candidate = base;
        // Appends to the file name instead of replacing an extension: "Hero.v2" with ".png"
        // becomes "Hero.v2.png".
        candidate += ext;
        if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
    }
    // Lets a path carry its own extension: "a.json" is tried as "a.json.json" first, then as it
    // stands.
    if (std::filesystem::is_regular_file(base, ec)) return base.string();
    return {};
}

namespace {
// Null when the file is not valid JSON. Touches nothing shared: it runs on helper threads too.
std::shared_ptr<const Json> ReadJsonFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, bad text gives a discarded value. A file that cannot be opened leaves
    // the text empty, which ends the same way.
    Json parsed = Json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded()) return nullptr;
    return std::make_shared<const Json>(std::move(parsed));
}

struct JsonRead {
    std::string file;
    AheadResult<std::shared_ptr<const Json>> json;
};
// Read ahead on helper threads, by resource path; taken by the first LoadJson of each.
std::map<std::string, JsonRead, std::less<>>& JsonAhead() {
    static std::map<std::string, JsonRead, std::less<>> a;
    return a;
}
}  // namespace

std::shared_ptr<const Json> LoadJson(std::string_view path) {
    auto& cache = JsonCache();
    if (auto it = cache.find(path); it != cache.end()) return it->second;
    std::string file;
    std::shared_ptr<const Json> shared;
    if (auto ahead = JsonAhead().find(path); ahead != JsonAhead().end()) {
        file = ahead->second.file;
        shared = ahead->second.json.Get();  // a read under way is waited for; one not begun is done here
        // Taken out whatever the result, so after a failed read the next call goes to the disk.
        // The file name was copied above because the log line below still needs it.
        JsonAhead().erase(ahead);
    } else {
        file = Resolve(path);
        if (file.empty()) {
            Log::Error("resource not found: \"" + std::string(path) + "\"");
            return nullptr;
        }
        shared = ReadJsonFile(file);
    }
    if (!shared) {
        Log::Error("resource is not valid JSON: " + file);
        return nullptr;
    }
    cache.emplace(std::string(path), shared);
    return shared;
}

void ReadJsonAhead(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // Also skips a path listed twice, since its first occurrence is already in the map.
        if (JsonCache().count(path) || JsonAhead().count(path)) continue;
        std::string file = Resolve(path);
        if (file.empty()) continue;  // its load reports it
        // The lambda owns a copy of the file name, as it may run after this loop has moved on.
        JsonAhead().emplace(path,
                            JsonRead{file, AheadResult<std::shared_ptr<const Json>>([file] { return ReadJsonFile(file); })});
    }
}

Template LoadTemplate(std::string_view path) {
    auto json = LoadJson(path);
    if (!json) return {};
    auto it = json->find("object");
    if (it == json->end() || !it->is_object()) {
        Log::Error("template \"" + std::string(path) + "\" has no \"object\"");
        return {};
    }
    // Shares ownership of the file's document while pointing at its root object.
    return Template{std::string(path), std::shared_ptr<const Json>(json, &*it)};
}

std::shared_ptr<Asset> LoadAsset(std::string_view path, std::type_index type) {
    auto& cache = AssetCache();
    auto key = std::make_pair(type, std::string(path));
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto loader = Loaders().find(type);
    if (loader == Loaders().end()) {
        Log::Error("no loader for the resource \"" + std::string(path) + "\"");
        return nullptr;
    }
    std::string file = Resolve(path, loader->second.extensions);
    if (file.empty()) {
        Log::Error("resource not found: \"" + std::string(path) + "\"");
        return nullptr;
    }
    std::shared_ptr<Asset> asset = loader->second.load(file);
    if (!asset) {
        Log::Error("resource could not be loaded: " + file);
        return nullptr;
    }
    asset->resourcePath = std::string(path);
    cache.emplace(std::move(key), asset);
    return asset;
}

void NoteRecordRead(std::string_view path, const Json& json) {
    // Dumps the document to text only when the tap is set.
    if (Outside::tap()) Outside::SettingsRead(path, json.dump());
}

// Empties the caches but not the loaders. Assets and documents still held elsewhere live on, and
// the next load makes a new object beside them.
void ClearCache() {
    JsonAhead().clear();
    JsonCache().clear();
    AssetCache().clear();
}

}  // namespace Resources
}  // namespace engine
