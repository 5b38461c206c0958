#include "kit/core/Zelk_SaveSystem.h"

#include <filesystem>

#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "platform/engine/Application.h"
#include "platform/engine/JsonRecord.h"
#include "platform/engine/Log.h"
#include "platform/storage/Files.h"
#include "platform/storage/Sha256.h"

namespace Marlowood::Zelkora {

using Shared::SharedUtils;

std::string Zelk_SaveSystem::GetSavePath() {
    return (std::filesystem::path(engine::Application::persistentDataPath()) / FileName).string();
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
    SaveData::Instance->hashOfSaveData = HashGenerator(SaveObjectJSON());
    const std::string path = GetSavePath();
    std::string error;
    storage::CreateFolders(engine::Application::persistentDataPath(), &error);
    if (!storage::WriteFileAtomic(path, ToSaveText(*SaveData::Instance), &error)) {
        engine::Log::Error("Game save file could not be written to " + path + " (" + error +
                           "); the previous file is kept");
        return false;
    }
    return true;
}

namespace {
// Overlays the file onto the current record; false when the text is unusable or the digest
// does not match what it holds.
bool OverlayVerified(const std::string& path) {
    auto text = storage::ReadFile(path);
    if (!text) {
        engine::Log::Warning("Game save file could not be read: " + path);
        return false;
    }
    engine::Json doc = engine::ParseJson(*text);
    if (doc.is_discarded() || !doc.is_object()) {
        engine::Log::Warning("Game save file is not a JSON record: " + path);
        return false;
    }
    SaveData& record = *SaveData::Instance;
    record.hashOfSaveData.clear();  // a file without a digest member carries none
    engine::FromJson(doc, record, nullptr, "SavedGame.json");
    return Zelk_SaveSystem::HashGenerator(Zelk_SaveSystem::SaveObjectJSON()) == record.hashOfSaveData;
}
}  // namespace

namespace {
// A save cut off by the end of the process leaves its temporary file; the game is the only
// writer of the folder, so at load every such leftover is stale.
void RemoveLeftoverTemporaries(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string prefix = file.filename().string() + ".tmp-";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
        if (entry.path().filename().string().rfind(prefix, 0) != 0) continue;
        std::error_code ignored;
        std::filesystem::remove(entry.path(), ignored);
    }
}
}  // namespace

void Zelk_SaveSystem::LoadProgress() {
    if (!SaveData::Instance) SaveData::Instance = std::make_shared<SaveData>();
    const std::string path = GetSavePath();
    RemoveLeftoverTemporaries(path);
    if (storage::Exists(path)) {
        if (!OverlayVerified(path)) {
            SaveData::Instance = std::make_shared<SaveData>();
            DeleteProgress();
            SaveProgress();
            engine::Log::Warning("Save file modification detected, Resetting your progress !");
        }
        SharedUtils::ShowMessage_Zelk("Game save file successfully loaded from: " + path);
    } else {
        SaveProgress();
        SharedUtils::ShowMessage_Zelk("Game save file successfully created at: " + path);
    }
}

void Zelk_SaveSystem::DeleteProgress() {
    const std::string path = GetSavePath();
    if (!storage::Exists(path)) return;
    std::string error;
    if (!storage::DeleteFile(path, &error)) engine::Log::Error("Game save file could not be deleted: " + error);
}

}  // namespace Marlowood::Zelkora
