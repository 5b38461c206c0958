/*
 * Makes the UI and media components known by name to scene data, and tells the resource system how
 * to turn image, audio and mixer files into assets. One call sets up both, and later calls do
 * nothing. The image loaders share one path, from file bytes through the decoder to a texture, and
 * a failure at any step comes back as a null asset.
 */
#include "platform/engine/UiMediaTypes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/engine/AudioClip.h"
#include "platform/engine/AudioMixer.h"
#include "platform/engine/AudioSource.h"
#include "platform/engine/Button.h"
#include "platform/engine/Canvas.h"
#include "platform/engine/CanvasGroup.h"
#include "platform/engine/ComponentType.h"
#include "platform/engine/Image.h"
#include "platform/engine/Log.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Resources.h"
#include "platform/engine/Slider.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/Text.h"
#include "platform/engine/Texture.h"
#include "platform/engine/Toggle.h"
#include "platform/engine/VideoPlayer.h"

namespace engine {
namespace {
bool ReadBytes(const std::string& file, std::vector<uint8_t>& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::Error("cannot read " + file);
        return false;
    }
    // An empty file still counts as read: the result is true with no bytes in it.
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::shared_ptr<Texture2D> LoadTexture(const std::string& file) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(file, bytes)) return nullptr;
    // The texture is named after the file without folder or extension, so "ui/icon.png" becomes
    // "icon".
    return Texture2D::FromEncoded(bytes, std::filesystem::path(file).stem().string());
}
}  // namespace

void RegisterUiAndMediaTypes() {
    static bool done = false;
    if (done) return;
    done = true;
    RegisterComponent<Canvas>("Canvas");
    RegisterComponent<CanvasGroup>("CanvasGroup");
    RegisterComponent<Text>("Text");
    RegisterComponent<Image>("Image");
    RegisterComponent<RawImage>("RawImage");
    RegisterComponent<Button>("Button");
    RegisterComponent<Toggle>("Toggle");
    RegisterComponent<Slider>("Slider");
    RegisterComponent<AudioSource>("AudioSource");
    RegisterComponent<VideoPlayer>("VideoPlayer");

    const std::vector<std::string> images{".png", ".jpg", ".jpeg"};
    Resources::RegisterLoader(typeid(Texture2D), images, [](const std::string& f) -> std::shared_ptr<Asset> { return LoadTexture(f); });
    // Images asked for as plain Texture take the same path, so they too come out as a Texture2D.
    Resources::RegisterLoader(typeid(Texture), images, [](const std::string& f) -> std::shared_ptr<Asset> { return LoadTexture(f); });
    Resources::RegisterLoader(typeid(Sprite), images, [](const std::string& f) -> std::shared_ptr<Asset> {
        auto t = LoadTexture(f);
        return t ? Sprite::Create(t) : nullptr;
    });
    Resources::RegisterLoader(typeid(AudioClip), {".wav", ".ogg", ".flac", ".mp3"},
                              [](const std::string& f) -> std::shared_ptr<Asset> { return AudioClip::LoadFile(f); });
    Resources::RegisterLoader(typeid(AudioMixer), {".mixer.json"}, [](const std::string& f) -> std::shared_ptr<Asset> {
        std::ifstream in(f, std::ios::binary);
        // With exceptions off, bad input gives a discarded value instead of a throw. A file that
        // can't be opened ends there too, as an empty stream is not valid JSON.
        Json d = Json::parse(in, nullptr, false);
        if (d.is_discarded()) {
            Log::Error("audio mixer " + f + " is not valid JSON");
            return nullptr;
        }
        std::string name = std::filesystem::path(f).filename().string();
        // Cut at the first dot, because dropping one extension from "music.mixer.json" would leave
        // "music.mixer" rather than "music".
        name = name.substr(0, name.find('.'));
        return AudioMixer::FromJson(d, name);
    });
}

}  // namespace engine
