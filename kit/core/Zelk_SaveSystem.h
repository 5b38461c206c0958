#pragma once
// The save file "SavedGame.json" in the persistent data folder: the indented JSON of
// SaveData::Instance with a SHA-256 digest of its protected part. One writer produces the
// file and every digest text, so a file written by one build verifies in another.
#include <string>

namespace Marlowood::Zelkora {

class SaveData;

class Zelk_SaveSystem {
public:
    static constexpr const char* FileName = "SavedGame.json";

    static std::string GetSavePath();
    // The digest text of the current record.
    static std::string SaveObjectJSON();
    // SHA-256 of the UTF-8 bytes, 64 lowercase hex digits.
    static std::string HashGenerator(const std::string& saveContent);
    // Stamps the digest on SaveData::Instance and replaces the file atomically; a failed
    // write leaves the previous file as it was and logs an error. False on failure.
    static bool SaveProgress();
    // Overlays the file onto SaveData::Instance (creating it when missing); a file that does
    // not verify, is not JSON or cannot be read resets the progress to a fresh record.
    static void LoadProgress();
    static void DeleteProgress();

    // The JSON text of a record exactly as the file holds it.
    static std::string ToSaveText(const SaveData& record);
};

}  // namespace Marlowood::Zelkora
