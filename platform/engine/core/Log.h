#pragma once
// The engine log: four levels, printed to stderr, capturable by tests. Debug lines are
// not printed unless the minimum level is lowered to them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

namespace Log {
void Debug(std::string_view message);
void Info(std::string_view message);
void Warning(std::string_view message);
void Error(std::string_view message);
void Write(LogLevel level, std::string_view message);

// Lines below this level are not printed (still captured).
void SetMinimumLevel(LogLevel level);
bool ParseLevel(std::string_view text, LogLevel& out);

struct Line {
    LogLevel level;
    std::string text;
};
// Records every line from now until StopCapture; tests read them back.
void StartCapture(bool alsoPrint = false);
void StopCapture();
const std::vector<Line>& Captured();
bool CapturedContains(std::string_view fragment);
}  // namespace Log

}  // namespace engine
