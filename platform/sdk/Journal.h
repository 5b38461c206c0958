#pragma once
// What the game asked of each outside SDK and what each answered: one JSON object per call
// or event, kept in memory and appended as a line to a file when one is given. Keys and
// secrets go in only through Redact().
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Json.h"

namespace sdk {

class Journal {
public:
    // An empty path keeps the journal in memory only.
    explicit Journal(std::string filePath = "");

    void Call(std::string_view sdk, std::string_view name, engine::Json details = engine::Json::object());
    void Event(std::string_view sdk, std::string_view name, engine::Json details = engine::Json::object());

    const std::vector<engine::Json>& entries() const { return entries_; }
    std::vector<engine::Json> EntriesOf(std::string_view sdk) const;
    // The entries as short names in order, for quick checks: a call as "mediation.LoadBanner",
    // an event as "mediation:BannerLoaded". An empty `sdk` lists every SDK's.
    std::vector<std::string> Names(std::string_view sdk = {}) const;
    const std::string& filePath() const { return filePath_; }

    // A journal's file read back: its entries, one a line. A torn last line (the writing
    // cut short) is left out and noted; any other line that is not an entry is left out and counted.
    struct FileEntries {
        std::vector<engine::Json> entries;
        bool tornLastLine = false;
        int unreadable = 0;
        std::string error;  // when the file could not be read at all
    };
    static FileEntries ReadFile(const std::string& path);

    // Stands for a secret without disclosing it: its length and a short digest, enough to
    // tell which key was handed over.
    static std::string Redact(std::string_view secret);

private:
    void Add(std::string_view kind, std::string_view sdk, std::string_view name, engine::Json details);

    std::string filePath_;
    bool fileFailed_ = false;
    std::vector<engine::Json> entries_;
};

}  // namespace sdk
