#pragma once
// A fresh engine per test, with its own data folder, seeded randomness and captured log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"

namespace testsupport {

inline std::filesystem::path MakeTempDir(const std::string& tag) {
    auto base = std::filesystem::temp_directory_path() /
                ("zelk-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    std::filesystem::create_directories(base);
    return base;
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class EngineTest : public ::testing::Test {
protected:
    static constexpr double kFrame = 1.0 / 60.0;

    // Override to point resources at a test folder (default: the project's assets).
    virtual std::string AssetsDir() { return ZELK_ASSETS_DIR; }

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dataDir = MakeTempDir(std::string(info->test_suite_name()) + "-" + info->name());
        engine::Log::StartCapture(false);
        StartEngine();
    }
    void TearDown() override {
        engineInstance.reset();
        engine::Log::StopCapture();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    // A new engine on the same data folder: what a restart of the app sees.
    void StartEngine() {
        engineInstance.reset();
        engine::EngineConfig config;
        config.assetsDir = AssetsDir();
        config.persistentDataFolder = dataDir.string();
        config.seed = 7;
        engineInstance = std::make_unique<engine::Engine>(config);
    }
    engine::Engine& E() { return *engineInstance; }
    void Step(int frames = 1, double dt = kFrame) { E().StepFrames(frames, dt); }

    std::filesystem::path dataDir;
    std::unique_ptr<engine::Engine> engineInstance;
};

}  // namespace testsupport
