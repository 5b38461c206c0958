/*
 * Sends log lines to stderr, to an in-memory list, or to both. The level helpers all go through
 * Write, which reads the shared capture flags and minimum level.
 */
#include "platform/engine/Log.h"

#include <cstdio>

namespace engine::Log {
namespace {
LogLevel minimumLevel = LogLevel::Info;
bool capturing = false;
bool printWhileCapturing = false;
std::vector<Line> captured;
const char* Prefix(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "[debug] ";
        case LogLevel::Info: return "[info] ";
        case LogLevel::Warning: return "[warning] ";
        case LogLevel::Error: return "[error] ";
    }
    return "";
}
}  // namespace

void Write(LogLevel level, std::string_view message) {
    // Capture ignores the minimum level: with the minimum at Warning and alsoPrint false, an Info
    // line is stored but not printed.
    if (capturing) captured.push_back({level, std::string(message)});
    // The length is passed to the print call because a string_view need not end in a null.
    if ((!capturing || printWhileCapturing) && level >= minimumLevel)
        std::fprintf(stderr, "%s%.*s\n", Prefix(level), static_cast<int>(message.size()), message.data());
}

void Debug(std::string_view m) { Write(LogLevel::Debug, m); }
void Info(std::string_view m) { Write(LogLevel::Info, m); }
void Warning(std::string_view m) { Write(LogLevel::Warning, m); }
void Error(std::string_view m) { Write(LogLevel::Error, m); }

void SetMinimumLevel(LogLevel level) { minimumLevel = level; }

// Matches lower-case names exactly; on any other text it returns false and leaves out unchanged.
bool ParseLevel(std::string_view text, LogLevel& out) {
    if (text == "debug") out = LogLevel::Debug;
    else if (text == "info") out = LogLevel::Info;
    else if (text == "warning") out = LogLevel::Warning;
    else if (text == "error") out = LogLevel::Error;
    else return false;
    return true;
}

void StartCapture(bool alsoPrint) {
    // Each capture starts empty, dropping lines from the one before.
    captured.clear();
    capturing = true;
    printWhileCapturing = alsoPrint;
}
// The lines stay readable until the next StartCapture.
void StopCapture() { capturing = false; }
const std::vector<Line>& Captured() { return captured; }
bool CapturedContains(std::string_view fragment) {
    for (const auto& l : captured)
        if (l.text.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace engine::Log
