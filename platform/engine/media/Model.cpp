#include "platform/engine/media/Model.h"

#include "platform/engine/core/Log.h"
#include "platform/engine/media/ModelLoader.h"
#include "platform/storage/Files.h"

namespace engine {

std::shared_ptr<ModelAsset> ModelFromBytes(const uint8_t* bytes, size_t size, std::string name) {
    auto m = std::make_shared<ModelAsset>();
    m->name = std::move(name);
    if (!model::ReadGlb(bytes, size, m->data, m->fault)) {
        Log::Error("model " + m->name + ": " + m->fault);
        return m;
    }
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

std::shared_ptr<ModelAsset> LoadModelFile(const std::string& file) {
    storage::ReadResult read = storage::ReadRegularFile(file, model::Limits::fileBytes);
    if (read.status != storage::ReadStatus::Read) {
        auto m = std::make_shared<ModelAsset>();
        m->name = file;
        m->fault = read.status == storage::ReadStatus::Missing ? "no such file" : read.error;
        Log::Error("model " + (read.status == storage::ReadStatus::Missing ? file + ": no such file" : read.error));
        return m;
    }
    return ModelFromBytes(reinterpret_cast<const uint8_t*>(read.bytes.data()), read.bytes.size(), file);
}

}  // namespace engine
