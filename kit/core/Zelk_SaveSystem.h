#pragma once
// The save file "SavedGame.json" in the persistent data folder: the indented JSON of
// SaveData::Instance with a SHA-256 digest of its protected part. One writer produces the
// file and every digest text, so a file written by one build verifies in another.
#include <cstddef>
#include <string>

namespace Marlowood::Zelkora {

class SaveData;

class Zelk_SaveSystem {
public:
    static constexpr const char* FileName = "SavedGame.json";
    // The file is a few hundred bytes; anything larger is not a save.
    static constexpr std::size_t MaxFileBytes = 1u << 20;
    // Refused files kept beside the save ("SavedGame.json.bad-<UTC time>"), newest first.
    static constexpr std::size_t KeptRefusedFiles = 3;
    // Shown once a run when nothing can be saved for the rest of it.
    static constexpr const char* CannotSaveTitle = "Progress cannot be saved";
    static constexpr const char* CannotSaveMessage =
        "Your progress cannot be saved on this device for now. You can play on, but what you achieve will be lost "
        "when the game closes.";

    static std::string GetSavePath();
    // The digest text of the current record.
    static std::string SaveObjectJSON();
    // SHA-256 of the UTF-8 bytes, 64 lowercase hex digits.
    static std::string HashGenerator(const std::string& saveContent);
    // Stamps the digest on SaveData::Instance and replaces the file atomically; a failed
    // write leaves the previous file as it was and logs an error. While the file could not be
    // read at load, nothing is written. False on failure.
    static bool SaveProgress();
    // Overlays the file onto SaveData::Instance (creating it when missing). A file that was
    // read but does not verify or is not JSON resets the progress to a fresh record and is kept
    // aside; so is what can never be read as the save (a folder, a link, a special file, a file
    // over MaxFileBytes), and a new save is written. A file that cannot be read for now (no
    // permission, I/O error) leaves the record as it was and the file untouched for this run.
    // When nothing can be saved for the rest of the run, the player is told once.
    static void LoadProgress();
    // Deletes the file (the player's reset); saving resumes afterwards.
    static void DeleteProgress();
    // Values a hand-made file can carry outside their meaning: level below 1, negative coins
    // or counters, volumes outside the mixer's range. One warning per field brought back.
    static void BringIntoRange(SaveData& record);
    // Forgets what the last load found (a fresh start of the app).
    static void ResetState();

    // The JSON text of a record exactly as the file holds it.
    static std::string ToSaveText(const SaveData& record);
};

}  // namespace Marlowood::Zelkora
