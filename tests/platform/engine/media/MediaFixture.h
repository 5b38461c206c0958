#pragma once
// An engine whose resources live in a fresh folder the test fills, and a way to make
// media files with the ffmpeg tool.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/EngineFixture.h"

namespace mediatest {

class MediaTest : public testsupport::EngineTest {
protected:
    std::string AssetsDir() override { return (dataDir / "assets").string(); }
    std::filesystem::path Asset(const std::string& relative) {
        auto p = dataDir / "assets" / relative;
        std::filesystem::create_directories(p.parent_path());
        return p;
    }
    static void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // Runs the ffmpeg tool with these arguments, writing `out`; false when it is missing or fails.
    static bool Ffmpeg(const std::string& args, const std::filesystem::path& out) {
        std::filesystem::create_directories(out.parent_path());
        std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y " + args + " '" + out.string() + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0 && std::filesystem::exists(out);
    }
};

}  // namespace mediatest
