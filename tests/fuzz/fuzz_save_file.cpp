// The save file loader on any file content: the load must leave a usable record, and the
// file it leaves behind must load again as exactly that record, without a reset.
#include <fstream>

#include "kit/core/SaveData.h"
#include "kit/core/SharedUtils.h"
#include "kit/core/Zelk_SaveSystem.h"
#include "tests/fuzz/FuzzEngine.h"

using Marlowood::Zelkora::SaveData;
using Marlowood::Zelkora::Zelk_SaveSystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietEngine();
    Marlowood::Shared::SharedUtils::EnableLogs = true;
    const std::string path = Zelk_SaveSystem::GetSavePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    SaveData::Instance = std::make_shared<SaveData>();
    Zelk_SaveSystem::LoadProgress();
    if (!SaveData::Instance) __builtin_trap();
    const std::string loaded = Zelk_SaveSystem::ToSaveText(*SaveData::Instance);

    // What is on disk now verifies and holds what is in memory.
    engine::Log::StartCapture(false);
    SaveData::Instance = std::make_shared<SaveData>();
    Zelk_SaveSystem::LoadProgress();
    if (engine::Log::CapturedContains("Save file modification detected")) __builtin_trap();
    if (Zelk_SaveSystem::ToSaveText(*SaveData::Instance) != loaded) __builtin_trap();
    return 0;
}
