/*
 * Ties the media classes to the engine: it registers two component types and, for the media asset
 * types, a loader function with the file extensions it serves. A loader gets a file name and gives
 * back an asset, or null after logging why for an unreadable image, a bad render texture or a
 * broken mixer. Small helpers above do the shared work of reading bytes, parsing JSON without
 * exceptions and turning a file name back into a resource path. RegisterMediaTypes has to run
 * before resources of these types are asked for.
 */
#include "platform/engine/media/MediaTypes.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/media/AudioClip.h"
#include "platform/engine/media/AudioMixer.h"
#include "platform/engine/media/AudioSource.h"
#include "platform/engine/media/Model.h"
#include "platform/engine/media/Texture.h"
#include "platform/engine/media/VideoPlayer.h"

namespace engine {
namespace {
// Only a file that will not open counts as a failure; an empty one gives an empty vector and true,
// and is left to the decoder to refuse.
bool ReadBytes(const std::string& file, std::vector<uint8_t>& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::Error("cannot read " + file);
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Exceptions are off, so a missing file and bad JSON both come back as a discarded value, which
// callers must test for; is_object() is false on it.
Json ReadJsonFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return Json::parse(in, nullptr, false);
}

// A render texture resource, "<path>.rendertexture.json" = {"width": 640, "height": 360}:
// a surface a template's video player draws on and its raw image shows.
std::shared_ptr<RenderTexture> LoadRenderTexture(const std::string& file) {
    Json d = ReadJsonFile(file);
    int w = 0, h = 0;
    // value() throws on anything but an object, so is_object() has to come first. A missing member
    // reads as null and 640.5 as a float, so both leave the size at 0 and are refused below.
    if (d.is_object() && d.value("width", Json()).is_number_integer() && d.value("height", Json()).is_number_integer()) {
        w = d["width"].get<int>();
        h = d["height"].get<int>();
    }
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) {
        Log::Error("render texture " + file + " needs a whole width and height between 1 and 8192");
        return nullptr;
    }
    auto t = std::make_shared<RenderTexture>(w, h);
    t->name = std::filesystem::path(file).filename().string();
    // Cut at the first dot, since the extension has two parts: "Screen.rendertexture.json" becomes
    // "Screen", where stem() would leave "Screen.rendertexture".
    t->name = t->name.substr(0, t->name.find('.'));
    return t;
}

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The resource path of a file below the assets folder, without its extension.
std::string ResourcePathOf(const std::string& file, std::string_view extension) {
    // The file must end with the extension, or the cut takes the wrong characters:
    // "UI/Screen.rendertexture.json" below the root gives "UI/Screen".
    std::string rel = std::filesystem::path(file).lexically_relative(Resources::Root()).generic_string();
    return rel.substr(0, rel.size() - extension.size());
}
}  // namespace

std::shared_ptr<Texture2D> LoadTextureFile(const std::string& file) {
    std::vector<uint8_t> bytes;
    if (!ReadBytes(file, bytes)) return nullptr;
    return Texture2D::FromEncoded(bytes, std::filesystem::path(file).stem().string());
}

const std::vector<std::string>& ImageExtensions() {
    static const std::vector<std::string> images{".png", ".jpg", ".jpeg"};
    return images;
}

void RegisterMediaTypes() {
    RegisterComponent<AudioSource>("AudioSource");
    RegisterComponent<VideoPlayer>("VideoPlayer");

    const std::vector<std::string>& images = ImageExtensions();
    Resources::RegisterLoader(typeid(Texture2D), images,
                              [](const std::string& f) -> std::shared_ptr<Asset> { return LoadTextureFile(f); });
    Resources::RegisterLoader(typeid(RenderTexture), {".rendertexture.json"},
                              [](const std::string& f) -> std::shared_ptr<Asset> { return LoadRenderTexture(f); });
    // A texture field may name an image or a render texture; a render texture named both
    // ways is the one same surface.
    std::vector<std::string> anyTexture = images;
    anyTexture.push_back(".rendertexture.json");
    Resources::RegisterLoader(typeid(Texture), anyTexture, [](const std::string& f) -> std::shared_ptr<Asset> {
        constexpr std::string_view ext = ".rendertexture.json";
        // Goes through Resources by path instead of calling LoadRenderTexture, which would make a
        // second surface for the same file.
        if (EndsWith(f, ext)) return Resources::Load<RenderTexture>(ResourcePathOf(f, ext));
        return LoadTextureFile(f);
    });
    // A broken model still loads, empty with its fault: logged once, drawn as nothing.
    Resources::RegisterLoader(typeid(ModelAsset), {".glb"},
                              [](const std::string& f) -> std::shared_ptr<Asset> { return LoadModelFile(f); });
    Resources::RegisterLoader(typeid(AudioClip), {".wav", ".ogg", ".flac", ".mp3"},
                              [](const std::string& f) -> std::shared_ptr<Asset> { return AudioClip::LoadFile(f); });
    Resources::RegisterLoader(typeid(AudioMixer), {".mixer.json"}, [](const std::string& f) -> std::shared_ptr<Asset> {
        Json d = ReadJsonFile(f);
        // Also true for a file that could not be opened, as ReadJsonFile does not tell the two
        // apart.
        if (d.is_discarded()) {
            Log::Error("audio mixer " + f + " is not valid JSON");
            return nullptr;
        }
        std::string name = std::filesystem::path(f).filename().string();
        name = name.substr(0, name.find('.'));
        return AudioMixer::FromJson(d, name);
    });
}

}  // namespace engine
