#pragma once
// Resources by path below the assets folder: "Marlowood/Zelkora/ZelkSettings" resolves to
// assets/Marlowood/Zelkora/ZelkSettings.json (or the first extension a loader claims).
// Loaded resources are cached; a missing or broken one logs an error and yields nothing.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/core/Asset.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Reflection.h"
#include "platform/engine/core/Template.h"

namespace engine::Resources {

using AssetLoader = std::function<std::shared_ptr<Asset>(const std::string& filePath)>;

// Teaches Load<T> to read files with these extensions (".png", ".wav", ".controller.json").
void RegisterLoader(std::type_index type, std::vector<std::string> extensions, AssetLoader loader);

std::string Root();
// The file a resource path names, trying each extension in turn; empty when none exists.
std::string Resolve(std::string_view path, const std::vector<std::string>& extensions = {".json"});

std::shared_ptr<const Json> LoadJson(std::string_view path);  // cached
// Hands these JSON resources (templates, scenes) to the helper threads to read, so that the
// frame that first loads one need not parse it: LoadJson takes what was read, waits for a read
// under way and reads one not begun itself; the document and its log lines are those of
// reading it then.
void ReadJsonAhead(const std::vector<std::string>& paths);
Template LoadTemplate(std::string_view path);
std::shared_ptr<Asset> LoadAsset(std::string_view path, std::type_index type);
template <class T> std::shared_ptr<T> Load(std::string_view path) {
    return std::static_pointer_cast<T>(LoadAsset(path, typeid(T)));
}

// An authored record was read: settings are outside input to a recorded play.
void NoteRecordRead(std::string_view path, const Json& json);
// Overlays an authored record onto `record`; false (and a log line) when missing or broken.
template <class T> bool LoadRecord(std::string_view path, T& record) {
    auto json = LoadJson(path);
    if (!json) return false;
    NoteRecordRead(path, *json);
    ReadContext ctx{std::string(path), ""};
    return ReadRecord(*json, record, ctx) && ctx.errors == 0;
}

// Overlays an authored record member by member: a member that reads is taken, one that does
// not keeps its default (a half-read list goes back whole) and is named once in the log,
// after `what`. False when the resource is missing or is not an object: nothing is applied.
template <class T> bool LoadRecordByMember(std::string_view path, T& record, std::string_view what) {
    auto json = LoadJson(path);
    if (!json || !json->is_object()) return false;
    NoteRecordRead(path, *json);
    const T defaults{};
    for (const FieldInfo& field : FieldsOf<T>()) {
        auto member = json->find(field.name);
        if (member == json->end()) continue;
        ReadContext ctx{std::string(path), field.name};
        ctx.quiet = true;
        field.read(&record, *member, ctx);
        if (ctx.errors == 0) continue;
        WriteContext write;
        Json original;
        field.write(&defaults, original, write);
        ReadContext restore{std::string(path), field.name};
        field.read(&record, original, restore);
        Log::Warning(std::string(what) + ": member " + field.name + " is not readable (" + ctx.firstError +
                     "); keeping its default");
    }
    return true;
}

void ClearCache();

}  // namespace engine::Resources
