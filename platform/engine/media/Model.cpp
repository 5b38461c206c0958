#include "platform/engine/media/Model.h"

#include <filesystem>

#include "platform/engine/core/Log.h"
#include "platform/engine/media/ModelLoader.h"
#include "platform/storage/Files.h"

namespace engine {

int Model::FindMesh(std::string_view meshName) const {
    if (meshName.empty()) return data.meshes.empty() ? -1 : 0;
    for (size_t i = 0; i < data.meshes.size(); ++i)
        if (data.meshes[i].name == meshName) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<Model> Model::FromBytes(const uint8_t* bytes, size_t size, std::string name) {
    auto m = std::make_shared<Model>();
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

std::shared_ptr<Model> Model::LoadFile(const std::string& file) {
    storage::ReadResult read = storage::ReadRegularFile(file, model::Limits::fileBytes);
    if (read.status != storage::ReadStatus::Read) {
        auto m = std::make_shared<Model>();
        m->name = file;
        m->fault = read.status == storage::ReadStatus::Missing ? "no such file" : read.error;
        Log::Error("model " + (read.status == storage::ReadStatus::Missing ? file + ": no such file" : read.error));
        return m;
    }
    return FromBytes(reinterpret_cast<const uint8_t*>(read.bytes.data()), read.bytes.size(), file);
}

}  // namespace engine
