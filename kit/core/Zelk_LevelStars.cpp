/*
 * Keeps the highest star count per level in a small JSON file and answers questions about it.
 * Queries and new verdicts go through Table(), which refills one file-local map from disk, so the
 * map carries nothing over from one call to the next. Record() compares a verdict with that fresh
 * content and, when it is better, has Write() replace the whole file.
 */
#include "kit/core/Zelk_LevelStars.h"

#include <filesystem>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Log.h"
#include "platform/storage/Files.h"

namespace Marlowood::Zelkora {

namespace {
constexpr std::size_t kMaxFileBytes = 64 * 1024;  // a few bytes a level
// Table() hands out a reference to this map, so the next call to it changes what an earlier caller
// sees.
std::map<int, int> table;

// {"Best": [{"Level": 1, "Stars": 3}, ...]}; entries that do not fit are left out, each
// with a line.
void Read(const std::string& path) {
    // Cleared before anything can fail, so each early return below leaves an empty table instead
    // of the previous read's levels.
    table.clear();
    const storage::ReadResult read = storage::ReadRegularFile(path, kMaxFileBytes);
    // No file is the normal state before the first verdict, hence no warning.
    if (read.status == storage::ReadStatus::Missing) return;
    if (read.status != storage::ReadStatus::Read) {
        engine::Log::Warning("Level stars could not be read from " + path + "; every level shows as unrated");
        return;
    }
    const engine::Json doc = engine::ParseJson(read.bytes);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("Best") || !doc["Best"].is_array()) {
        engine::Log::Warning("Level stars file " + path + " is not a stars record; every level shows as unrated");
        return;
    }
    for (const engine::Json& entry : doc["Best"]) {
        if (!entry.is_object() || !entry.contains("Level") || !entry.contains("Stars") || !entry["Level"].is_number_integer() ||
            !entry["Stars"].is_number_integer()) {
            engine::Log::Warning("Level stars file " + path + ": an entry is not a level with its stars; left out");
            continue;
        }
        // Taken as 64-bit so that the range check sees the number before it is narrowed to int.
        const long long level = entry["Level"].get<long long>(), stars = entry["Stars"].get<long long>();
        if (level < 1 || level > 1000000 || stars < 0 || stars > Zelk_LevelStars::MaxStars) {
            engine::Log::Warning("Level stars file " + path + ": level " + std::to_string(level) + " with " +
                                 std::to_string(stars) + " stars is out of range; left out");
            continue;
        }
        // A new level starts at 0 here and duplicates keep the highest: entries of 2, 3 and 1
        // stars for one level give 3.
        int& best = table[static_cast<int>(level)];
        if (stars > best) best = static_cast<int>(stars);
    }
}

bool Write(const std::string& path) {
    engine::Json best = engine::Json::array();
    for (const auto& [level, stars] : table) best.push_back({{"Level", level}, {"Stars", stars}});
    const engine::Json doc = {{"Best", best}};
    std::string error;
    storage::CreateFolders(engine::Application::persistentDataFolder(), &error);
    if (!storage::WriteFileAtomic(path, doc.dump(2) + "\n", &error)) {
        engine::Log::Error("Level stars could not be written to " + path + " (" + error + ")");
        return false;
    }
    return true;
}
}  // namespace

std::string Zelk_LevelStars::GetPath() {
    return (std::filesystem::path(engine::Application::persistentDataFolder()) / FileName).string();
}

// Read anew at every use: the file is a few bytes, read at a level's end and a menu's
// showing, and is then always what another start of the app would find.
std::map<int, int>& Zelk_LevelStars::Table() {
    Read(GetPath());
    return table;
}

int Zelk_LevelStars::Best(int level) {
    const auto& t = Table();
    const auto it = t.find(level);
    return it == t.end() ? 0 : it->second;
}

bool Zelk_LevelStars::Record(int level, int stars) {
    if (level < 1 || stars < 0 || stars > MaxStars) {
        engine::Log::Warning("Level stars: " + std::to_string(stars) + " stars for level " + std::to_string(level) +
                             " are not a verdict; not kept");
        return false;
    }
    auto& t = Table();
    auto it = t.find(level);
    // An equal result writes nothing: with a best of 2, another 2 returns false and a 3 is stored.
    // A first verdict of 0 is stored too, as the level has no entry yet.
    if (it != t.end() && it->second >= stars) return false;
    t[level] = stars;
    return Write(GetPath());
}

int Zelk_LevelStars::Total() {
    int sum = 0;
    for (const auto& [level, stars] : Table()) sum += stars;
    return sum;
}

// Levels stored with 0 stars count as well.
int Zelk_LevelStars::LevelsRated() { return static_cast<int>(Table().size()); }

void Zelk_LevelStars::Forget() {
    table.clear();
    std::error_code ec;
    // Removing a file that does not exist sets no error, so a reset without a file stays silent.
    std::filesystem::remove(GetPath(), ec);
    if (ec) engine::Log::Warning("Level stars file " + GetPath() + " could not be removed (" + ec.message() + ")");
}

std::string Zelk_LevelStars::Shown(int stars) {
    std::string shown;
    // Shown(2) gives two filled stars and one hollow; counts outside 0..3 still give three
    // symbols.
    for (int i = 0; i < MaxStars; ++i) shown += i < stars ? "\u2605" : "\u2606";
    return shown;
}

}  // namespace Marlowood::Zelkora
