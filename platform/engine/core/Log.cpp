/*
 * Sends each message through Write, which escapes it once and then stores it, prints it or does
 * both, depending on the capture state. The level, the capture flags and the captured lines are
 * variables shared by the whole process, so a change made by one caller holds for all later
 * messages.
 */
#include "platform/engine/core/Log.h"

#include <cstdio>
#include <string>

namespace engine::Log {
namespace {
LogLevel minimumLevel = LogLevel::Info;
bool capturing = false;
bool printWhileCapturing = false;
std::vector<Line> captured;
const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Debug:
            return "[debug] ";
        case LogLevel::Info:
            return "[info] ";
        case LogLevel::Warning:
            return "[warning] ";
        case LogLevel::Error:
            return "[error] ";
    }
    return "";
}

// Messages carry outside text (server replies, file contents, links): its control characters
// are written as escapes, so a reply cannot end a line and forge one of its own.
std::string Escaped(std::string_view message) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(message.size());
    // Read as unsigned so that bytes from 0x80 up count as large values, not negative ones; they
    // pass unchanged and UTF-8 text stays readable.
    for (unsigned char c : message) {
        if (c >= 0x20 && c != 0x7f) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Other control bytes become two hex digits: 0x1b has the high half 1 and the low
                // half 11, giving \x1b.
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 15];
        }
    }
    return out;
}
}  // namespace

void Write(LogLevel level, std::string_view raw) {
    const std::string message = Escaped(raw);
    // Stored before the level check and without the prefix, so a capture also holds lines that are
    // too low to print.
    if (capturing) captured.push_back({level, message});
    if ((!capturing || printWhileCapturing) && level >= minimumLevel)
        std::fprintf(stderr, "%s%s\n", Prefix(level), message.c_str());
}

void Debug(std::string_view m) { Write(LogLevel::Debug, m); }
void Info(std::string_view m) { Write(LogLevel::Info, m); }
void Warning(std::string_view m) { Write(LogLevel::Warning, m); }
void Error(std::string_view m) { Write(LogLevel::Error, m); }

void SetMinimumLevel(LogLevel level) { minimumLevel = level; }

// Matches the lower-case names exactly; on any other text out keeps its value.
bool ParseLevel(std::string_view text, LogLevel& out) {
    if (text == "debug") out = LogLevel::Debug;
    else if (text == "info") out = LogLevel::Info;
    else if (text == "warning") out = LogLevel::Warning;
    else if (text == "error") out = LogLevel::Error;
    else return false;
    return true;
}

void StartCapture(bool alsoPrint) {
    captured.clear();
    capturing = true;
    printWhileCapturing = alsoPrint;
}
// The lines stay readable after this; the next StartCapture drops them.
void StopCapture() { capturing = false; }
// Refers to the live list, so later captured lines appear in it and StartCapture empties it; copy
// it to keep a result.
const std::vector<Line>& Captured() { return captured; }
bool CapturedContains(std::string_view fragment) {
    for (const auto& l : captured)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace engine::Log
