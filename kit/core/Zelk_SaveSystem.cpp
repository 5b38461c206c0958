#include "kit/core/Zelk_SaveSystem.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <limits>
#include <vector>

#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/core/Application.h"
#include "platform/engine/core/JsonRecord.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/media/AudioMixer.h"
#include "platform/sdk/NativeServices.h"
#include "platform/storage/Files.h"
#include "platform/storage/Sha256.h"

namespace Marlowood::Zelkora {

using Shared::SharedUtils;

namespace {

// A file that exists but could not be read: it may hold progress a later start can read,
// so it is not replaced while this holds.
bool saveFileUnreadable = false;
bool reportedUnwritten = false;
bool toldPlayer = false;
std::string whyNotSaving;

// The player hears once a run that progress is not being saved, not only the log.
void TellPlayerOnce() {
    if (toldPlayer) return;
    toldPlayer = true;
    sdk::NativeServices::Instance().ShowAlert(Zelk_SaveSystem::CannotSaveTitle, Zelk_SaveSystem::CannotSaveMessage, {"Ok"});
}

// Nothing is saved for the rest of the run.
void StopSaving(std::string why) {
    saveFileUnreadable = true;
    reportedUnwritten = false;
    whyNotSaving = std::move(why);
    TellPlayerOnce();
}

}  // namespace

void Zelk_SaveSystem::ResetState() {
    saveFileUnreadable = false;
    reportedUnwritten = false;
    toldPlayer = false;
}

std::string Zelk_SaveSystem::GetSavePath() {
    return (std::filesystem::path(engine::Application::persistentDataFolder()) / FileName).string();
}

std::string Zelk_SaveSystem::ToSaveText(const SaveData& record) { return engine::ToJsonText(record, true); }

std::string Zelk_SaveSystem::SaveObjectJSON() {
    SaveData fallback;
    const SaveData& current = SaveData::Instance ? *SaveData::Instance : fallback;
    return ToSaveText(current.SaveObjectCreator());
}

std::string Zelk_SaveSystem::HashGenerator(const std::string& saveContent) { return storage::Sha256Hex(saveContent); }

bool Zelk_SaveSystem::SaveProgress() {
    if (!SaveData::Instance) {
        engine::Log::Error("Game save file not written: there is no progress record to save");
        return false;
    }
    const std::string path = GetSavePath();
    if (saveFileUnreadable) {
        if (!reportedUnwritten) engine::Log::Error("Game save file not written: " + path + " " + whyNotSaving);
        reportedUnwritten = true;
        return false;
    }
    SaveData::Instance->hashOfSaveData = HashGenerator(SaveObjectJSON());
    std::string error;
    storage::CreateFolders(engine::Application::persistentDataFolder(), &error);
    if (!storage::WriteFileAtomic(path, ToSaveText(*SaveData::Instance), &error)) {
        engine::Log::Error("Game save file could not be written to " + path + " (" + error + "); the previous file is kept");
        return false;
    }
    return true;
}

namespace {

// Overlays the text onto the current record; false when the text is unusable or the digest
// does not match what it holds.
bool OverlayVerified(const std::string& text, const std::string& path) {
    engine::Json doc = engine::ParseJson(text);
    if (doc.is_discarded() || !doc.is_object()) {
        engine::Log::Warning("Game save file is not a JSON record: " + path);
        return false;
    }
    SaveData& record = *SaveData::Instance;
    record.hashOfSaveData.clear();  // a file without a digest member carries none
    engine::FromJson(doc, record, nullptr, "SavedGame.json");
    return Zelk_SaveSystem::HashGenerator(Zelk_SaveSystem::SaveObjectJSON()) == record.hashOfSaveData;
}

std::string UtcStamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &utc);
    char withMillis[48];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03dZ", text, static_cast<int>(millis));
    return withMillis;
}

// Moves a file that was read and refused aside as "<name>.bad-<UTC time>", so support can
// recover it, and keeps only the newest few of them. False when it could not be moved.
bool KeepRefusedFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::string kept = path + ".bad-" + UtcStamp();
    for (int n = 2; storage::Exists(kept) || fs::is_symlink(kept); ++n)
        kept = path + ".bad-" + UtcStamp() + "-" + std::to_string(n);
    std::error_code ec;
    fs::rename(path, kept, ec);
    if (ec) {
        engine::Log::Error("Game save file " + path + " could not be kept aside (" + ec.message() + "); it is not replaced");
        return false;
    }
    engine::Log::Warning("The refused save file is kept as " + kept);
    const fs::path file(path);
    const std::string prefix = file.filename().string() + ".bad-";
    std::vector<fs::path> refused;
    for (const auto& entry : fs::directory_iterator(file.parent_path(), ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) refused.push_back(entry.path());
    std::sort(refused.begin(), refused.end());  // the time stamps sort in time order
    while (refused.size() > Zelk_SaveSystem::KeptRefusedFiles) {
        std::error_code ignored;
        fs::remove(refused.front(), ignored);
        refused.erase(refused.begin());
    }
    return true;
}

}  // namespace

void Zelk_SaveSystem::BringIntoRange(SaveData& record) {
    auto atLeast = [](int32_t& value, int32_t lowest, const char* field) {
        if (value >= lowest) return;
        engine::Log::Warning(std::string("Game save file: ") + field + " " + std::to_string(value) + " is out of range; set to " +
                             std::to_string(lowest));
        value = lowest;
    };
    // A volume is stored as the settings slider gives it and goes unchanged to the mixer, so
    // its range is the mixer's (the slider's own comes from the scene).
    auto volume = [](float& value, const char* field) {
        float fixed = std::isnan(value) ? 1.0f : std::clamp(value, engine::kMixerMinDecibels, engine::kMixerMaxDecibels);
        if (fixed == value) return;
        engine::Log::Warning(std::string("Game save file: ") + field + " " + std::to_string(value) + " is out of range; set to " +
                             std::to_string(fixed));
        value = fixed;
    };
    volume(record.MusicVolume, "MusicVolume");
    volume(record.SFXVolume, "SFXVolume");
    atLeast(record.Level, 1, "Level");
    atLeast(record.SubLevel, 0, "SubLevel");
    atLeast(record.Coins, 0, "Coins");
    atLeast(record.RateCounter, 0, "RateCounter");
    atLeast(record.MarloAdsCounter, 0, "MarloAdsCounter");
    atLeast(record.MarloAdsConditionalCounter, 0, "MarloAdsConditionalCounter");
}

void Zelk_SaveSystem::LoadProgress() {
    if (!SaveData::Instance) SaveData::Instance = std::make_shared<SaveData>();
    const std::string path = GetSavePath();
    storage::RemoveLeftoverTemporaries(path);
    const storage::ReadResult read = storage::ReadRegularFile(path, MaxFileBytes);
    switch (read.status) {
        case storage::ReadStatus::Missing:
            saveFileUnreadable = false;
            SaveProgress();
            SharedUtils::ShowMessage_Zelk("Game save file successfully created at: " + path);
            return;
        case storage::ReadStatus::Unreadable:
            if (read.neverReadable) {
                // A folder, a link, a special file or a huge file never becomes a save: it is
                // kept aside like a damaged one and a new save takes its place.
                engine::Log::Error("Game save file could not be read (" + read.error + "); a new one is saved");
                saveFileUnreadable = false;
                if (!KeepRefusedFile(path)) StopSaving("could not be kept aside at start; nothing is saved this run");
                else if (!SaveProgress()) TellPlayerOnce();  // the place is free: a later save may succeed
                else SharedUtils::ShowMessage_Zelk("Game save file successfully created at: " + path);
                return;
            }
            // Perhaps only for now (permission, I/O error): the file is left as it is.
            StopSaving("could not be read at start and is kept until it can be");
            engine::Log::Error("Game save file could not be read (" + read.error +
                               "); progress is not loaded for this run and the file is kept");
            return;
        case storage::ReadStatus::Read:
            break;
    }
    saveFileUnreadable = false;
    if (OverlayVerified(read.bytes, path)) {
        BringIntoRange(*SaveData::Instance);
    } else {
        SaveData::Instance = std::make_shared<SaveData>();
        // The refused file is kept aside; when that fails it stays and is not overwritten.
        if (KeepRefusedFile(path)) SaveProgress();
        else StopSaving("could not be kept aside at start; nothing is saved this run");
        engine::Log::Warning("Save file modification detected, Resetting your progress !");
    }
    SharedUtils::ShowMessage_Zelk("Game save file successfully loaded from: " + path);
}

void Zelk_SaveSystem::DeleteProgress() {
    const std::string path = GetSavePath();
    // The player's own reset: an unreadable file goes too, and saving may resume.
    saveFileUnreadable = false;
    if (!storage::Exists(path)) return;
    std::string error;
    if (!storage::DeleteFile(path, &error)) engine::Log::Error("Game save file could not be deleted: " + error);
}

}  // namespace Marlowood::Zelkora
