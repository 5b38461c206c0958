// Creative videos: any bytes in a file that a video player prepares and plays.
#include <filesystem>
#include <fstream>

#include "platform/engine/media/VideoPlayer.h"
#include "tests/fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::Engine& e = fuzzsupport::QuietEngine();
    static const std::string file = (std::filesystem::temp_directory_path() / "zelk-fuzz-video.mp4").string();
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the player opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), size);
    engine::SceneObject* o = engine::SceneObject::Create("Video");
    auto* player = o->AddComponent<engine::VideoPlayer>();
    // Starting on enable is turned off so that playback begins only through the loop below.
    player->playOnEnable = false;
    player->url = file;
    player->Prepare();
    for (int i = 0; i < 4; ++i) {
        e.Step(1.0 / 30);
        // Preparing may take some steps, so readiness is asked again after each one.
        if (player->isPrepared() && !player->isPlaying()) player->Play();
        (void)player->texture();
    }
    engine::DestroyAtOnce(o);
    return 0;
}
