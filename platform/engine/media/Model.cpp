#include "platform/engine/media/Model.h"

#include <map>

#include "platform/engine/core/AheadWork.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/media/ModelLoader.h"
#include "platform/storage/Files.h"

namespace engine {
namespace {

// Reads and checks a model without a word to the log (the log belongs to the frame's thread).
std::shared_ptr<ModelAsset> ReadModel(const uint8_t* bytes, size_t size, std::string name) {
    auto m = std::make_shared<ModelAsset>();
    m->name = std::move(name);
    if (!model::ReadGlb(bytes, size, m->data, m->fault)) return m;
    for (const MeshData& mesh : m->data.meshes) {
        Bounds b;
        bool first = true;
        for (const MeshPrimitiveData& p : mesh.primitives)
            for (const MeshVertex& v : p.vertices) {
                if (first) b = Bounds(v.position, {});
                else b.Encapsulate(v.position);
                first = false;
            }
        m->meshBounds.push_back(b);
    }
    return m;
}

struct FileRead {
    std::shared_ptr<ModelAsset> model;
    std::string fault;  // as logged: the file could not be read
};

FileRead ReadModelFile(const std::string& file) {
    storage::ReadResult read = storage::ReadRegularFile(file, model::Limits::fileBytes);
    if (read.status != storage::ReadStatus::Read) {
        auto m = std::make_shared<ModelAsset>();
        m->name = file;
        m->fault = read.status == storage::ReadStatus::Missing ? "no such file" : read.error;
        return {m, read.status == storage::ReadStatus::Missing ? file + ": no such file" : read.error};
    }
    return {ReadModel(reinterpret_cast<const uint8_t*>(read.bytes.data()), read.bytes.size(), file), {}};
}

// Files being read ahead, by file name; taken by the load that asks for one.
std::map<std::string, AheadResult<FileRead>>& Ahead() {
    static std::map<std::string, AheadResult<FileRead>> ahead;
    return ahead;
}

}  // namespace

std::shared_ptr<ModelAsset> ModelFromBytes(const uint8_t* bytes, size_t size, std::string name) {
    auto m = ReadModel(bytes, size, std::move(name));
    if (!m->fault.empty()) Log::Error("model " + m->name + ": " + m->fault);
    return m;
}

std::shared_ptr<ModelAsset> LoadModelFile(const std::string& file) {
    FileRead read;
    auto& ahead = Ahead();
    if (auto it = ahead.find(file); it != ahead.end()) {
        // A read under way is waited for; one not begun is done here.
        read = it->second.Get();
        ahead.erase(it);
    } else {
        read = ReadModelFile(file);
    }
    if (!read.fault.empty()) Log::Error("model " + read.fault);
    else if (!read.model->fault.empty()) Log::Error("model " + read.model->name + ": " + read.model->fault);
    return read.model;
}

void ReadModelsAhead(const std::vector<std::string>& resourcePaths) {
    for (const std::string& path : resourcePaths) {
        const std::string file = Resources::Resolve(path, {".glb"});
        if (file.empty() || Ahead().count(file)) continue;  // a missing one is reported by its load
        Ahead().emplace(file, AheadResult<FileRead>([file] { return ReadModelFile(file); }));
    }
}

}  // namespace engine
