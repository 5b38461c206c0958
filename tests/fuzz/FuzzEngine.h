#pragma once
// One quiet engine for the whole fuzzing run; the log is captured, not printed.
#include <filesystem>
#include <memory>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"

namespace fuzzsupport {
inline engine::Engine& QuietEngine() {
    static std::unique_ptr<engine::Engine> e = [] {
        engine::EngineConfig c;
        c.persistentDataFolder = (std::filesystem::temp_directory_path() / "zelk-fuzz-data").string();
        return std::make_unique<engine::Engine>(c);
    }();
    engine::Log::StartCapture(false);  // also drops what the previous input logged
    return *e;
}
}  // namespace fuzzsupport
