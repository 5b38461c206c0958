#pragma once
// A fresh engine per test with the kit core registered, and helpers to read the kit's log.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kit/core/KitCoreTypes.h"
#include "platform/engine/core/Log.h"
#include "tests/support/EngineFixture.h"

namespace kittest {

class KitTest : public testsupport::EngineTest {
protected:
    void SetUp() override {
        RegisterKitCoreTypes();
        EngineTest::SetUp();
    }
    // Captured lines that contain `fragment`.
    static std::vector<std::string> LinesWith(std::string_view fragment) {
        std::vector<std::string> out;
        for (const auto& line : engine::Log::Captured())
            if (line.text.find(fragment) != std::string::npos) out.push_back(line.text);
        return out;
    }
    static std::string AllLog() {
        std::string all;
        for (const auto& line : engine::Log::Captured()) all += line.text + "\n";
        return all;
    }
};

// The same, with resources read from a folder of the test's own (empty unless written to).
class OwnAssetsTest : public KitTest {
protected:
    std::string AssetsDir() override {
        if (assetsDir.empty()) assetsDir = testsupport::MakeTempDir("assets") / "assets";
        std::filesystem::create_directories(assetsDir);
        return assetsDir.string();
    }
    void TearDown() override {
        KitTest::TearDown();
        std::error_code ec;
        std::filesystem::remove_all(assetsDir.parent_path(), ec);
    }
    std::filesystem::path assetsDir;
};

}  // namespace kittest
