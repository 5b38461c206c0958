/*
 * Keeps a list of the calls made to SDKs and the events coming from them, in memory and, when a
 * path is given, as one JSON object per line in a file. Call and Event both end in Add; Event
 * first reports to the engine's outside tap, where a recorder or replayer sees it. ReadFile loads
 * such a file again.
 */
#include "platform/sdk/Journal.h"

#include "platform/engine/core/OutsideInput.h"

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Time.h"
#include "platform/storage/Files.h"
#include "platform/storage/Sha256.h"

namespace sdk {

Journal::Journal(std::string filePath) : filePath_(std::move(filePath)) {}

void Journal::Call(std::string_view sdk, std::string_view name, engine::Json details) {
    Add("call", sdk, name, std::move(details));
}

void Journal::Event(std::string_view sdk, std::string_view name, engine::Json details) {
    // An SDK's callback is outside input to the game (here our stand-in's, in a phone
    // build the real SDK's): it passes the engine's door.
    engine::Outside::SdkCallback(sdk, name);
    Add("event", sdk, name, std::move(details));
}

void Journal::Add(std::string_view kind, std::string_view sdk, std::string_view name, engine::Json details) {
    engine::Json entry = engine::Json::object();
    // Entries made while no engine is running carry no frame number.
    if (engine::Engine::HasCurrent()) entry["frame"] = engine::Time::frameCount();
    entry["sdk"] = sdk;
    entry[std::string(kind)] = name;
    // Details are merged in at the top level and last, so their keys must not reuse "frame",
    // "sdk", "call" or "event".
    if (details.is_object())
        for (auto& [key, value] : details.items()) entry[key] = value;
    if (!filePath_.empty() && !fileFailed_) {
        std::string error;
        // The dump has no line breaks, as a line is an entry, and replaces invalid UTF-8 instead
        // of throwing.
        if (!storage::AppendLine(filePath_, entry.dump(-1, ' ', false, engine::Json::error_handler_t::replace), &error)) {
            fileFailed_ = true;  // one line about it, then memory only
            engine::Log::Warning("SDK journal: " + error + "; keeping it in memory only");
        }
    }
    entries_.push_back(std::move(entry));
}

std::vector<engine::Json> Journal::EntriesOf(std::string_view sdk) const {
    std::vector<engine::Json> out;
    for (const auto& e : entries_)
        if (e["sdk"] == sdk) out.push_back(e);
    return out;
}

std::vector<std::string> Journal::Names(std::string_view sdk) const {
    std::vector<std::string> out;
    for (const auto& e : entries_) {
        std::string s = e["sdk"].get<std::string>();
        // An empty `sdk` selects all entries. A call is joined with a dot and an event with a
        // colon, as in "ads.show" and "ads:closed".
        if (!sdk.empty() && s != sdk) continue;
        if (e.contains("call")) out.push_back(s + "." + e["call"].get<std::string>());
        else out.push_back(s + ":" + e["event"].get<std::string>());
    }
    return out;
}

Journal::FileEntries Journal::ReadFile(const std::string& path) {
    constexpr std::size_t kLargestFile = 256u << 20;
    FileEntries out;
    storage::ReadResult read = storage::ReadRegularFile(path, kLargestFile);
    if (read.status != storage::ReadStatus::Read) {
        out.error = read.status == storage::ReadStatus::Missing ? path + ": missing" : read.error;
        return out;
    }
    std::string_view text = read.bytes;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            out.tornLastLine = true;  // written in part only: not an entry
            break;
        }
        // A line that is not a JSON object is counted and skipped, so the entries after it are
        // still read.
        engine::Json entry = engine::Json::parse(text.substr(0, end), nullptr, false);
        if (entry.is_object()) out.entries.push_back(std::move(entry));
        else ++out.unreadable;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::string Journal::Redact(std::string_view secret) {
    if (secret.empty()) return "<empty>";
    // Length and the first 8 hex digits of the hash let two entries be compared without writing
    // out the secret.
    return "<redacted " + std::to_string(secret.size()) + " chars, sha256 " + storage::Sha256Hex(secret).substr(0, 8) + ">";
}

}  // namespace sdk
