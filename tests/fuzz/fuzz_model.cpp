// Model files: any bytes given to the .glb loader. What it accepts must keep every index in
// range, as the renderer and the animation system take them on trust.
#include "platform/engine/media/ModelLoader.h"
#include "tests/fuzz/FuzzEngine.h"

namespace {
// A trap stops the process in every build, where an assert would vanish under NDEBUG.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietEngine();
    engine::ModelData m;
    std::string fault;
    if (!engine::model::ReadGlb(data, size, m, fault)) {
        // A refusal must come with a reason and leave no meshes behind.
        Check(!fault.empty() && m.meshes.empty());
        return 0;
    }
    for (const auto& mesh : m.meshes) {
        // The size is cast to int to keep the comparison signed: a skin of -1, meaning none,
        // passes even when there are no skins.
        Check(mesh.skin < static_cast<int>(m.skins.size()));
        for (const auto& p : mesh.primitives) {
            // Indices come in threes, one triangle each, so 7 of them would fail.
            Check(p.material < static_cast<int>(m.materials.size()) && p.indices.size() % 3 == 0);
            for (uint32_t i : p.indices) Check(i < p.vertices.size());
            // The skin was checked against the upper bound above, so it can index the skins here
            // once it is not negative.
            if (mesh.skin >= 0)
                for (const auto& v : p.vertices)
                    for (uint8_t j : v.joints) Check(j < m.skins[static_cast<size_t>(mesh.skin)].jointNames.size());
        }
    }
    for (const auto& mat : m.materials) Check(mat.baseColorTexture < static_cast<int>(m.images.size()));
    // Four bytes for each pixel: a 2 by 3 image needs 24.
    for (const auto& img : m.images) Check(img.rgba.size() == static_cast<size_t>(img.width) * img.height * 4);
    for (const auto& s : m.skins) {
        Check(s.parents.size() == s.jointNames.size() && s.restPose.size() == s.jointNames.size() &&
              s.inverseBind.size() == s.jointNames.size());
        // A parent must come before its child, so joint 0 can have none and the chain cannot loop.
        for (size_t i = 0; i < s.parents.size(); ++i) Check(s.parents[i] < static_cast<int>(i));
    }
    for (const auto& a : m.animations) {
        Check(a.skin >= 0 && a.skin < static_cast<int>(m.skins.size()));
        for (const auto& c : a.channels) {
            Check(c.joint >= 0 && static_cast<size_t>(c.joint) < m.skins[static_cast<size_t>(a.skin)].jointNames.size());
            // A rotation key has four numbers and other paths three; a cubic spline stores two
            // tangents beside each value. Five cubic rotation keys therefore need 5 * 4 * 3 = 60
            // values.
            const size_t width = c.path == engine::ChannelPath::Rotation ? 4 : 3;
            const size_t perKey = c.interpolation == engine::ChannelInterpolation::CubicSpline ? 3 : 1;
            Check(!c.times.empty() && c.values.size() == c.times.size() * width * perKey);
        }
    }
    for (size_t i = 0; i < m.nodes.size(); ++i)
        Check(m.nodes[i].parent < static_cast<int>(i) && m.nodes[i].mesh < static_cast<int>(m.meshes.size()));
    return 0;
}
