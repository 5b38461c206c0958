#pragma once
// Key-value preferences in one file in the persistent data folder, replaced atomically on
// every change so a crash never leaves a torn file.
#include <string>
#include <string_view>

namespace engine::Preferences {
void SetInt(std::string_view key, int value);
int GetInt(std::string_view key, int fallback = 0);
void SetFloat(std::string_view key, float value);
float GetFloat(std::string_view key, float fallback = 0);
void SetString(std::string_view key, std::string_view value);
std::string GetString(std::string_view key, std::string_view fallback = "");
bool HasKey(std::string_view key);
void DeleteKey(std::string_view key);
void DeleteAll();
void Save();
// Re-reads the file (after a simulated restart).
void Reload();
}  // namespace engine::Preferences
