#pragma once
// Small .glb files made in a test: a JSON document and its binary chunk, written the way a
// model tool writes them, so a test can build a model and then break one thing in it.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testsupport {

struct Glb {
    nlohmann::json doc = {{"asset", {{"version", "2.0"}}}};
    std::vector<uint8_t> bin;
    std::string bufferUri;  // set: the buffer names this URI instead of the file's own chunk

    // Appends bytes as a buffer view (4-aligned); its index.
    int AddView(const void* data, size_t bytes) {
        while (bin.size() % 4) bin.push_back(0);
        const size_t at = bin.size();
        bin.resize(at + bytes);
        if (bytes) std::memcpy(bin.data() + at, data, bytes);
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", at}, {"byteLength", bytes}});
        return static_cast<int>(doc["bufferViews"].size()) - 1;
    }
    int AddAccessor(int view, int componentType, size_t count, const char* type) {
        doc["accessors"].push_back({{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}});
        return static_cast<int>(doc["accessors"].size()) - 1;
    }
    int Floats(const std::vector<float>& v, const char* type, int width) {
        return AddAccessor(AddView(v.data(), v.size() * 4), 5126, v.size() / static_cast<size_t>(width), type);
    }
    int Shorts(const std::vector<uint16_t>& v, const char* type, int width) {
        return AddAccessor(AddView(v.data(), v.size() * 2), 5123, v.size() / static_cast<size_t>(width), type);
    }
    int Bytes4(const std::vector<uint8_t>& v) { return AddAccessor(AddView(v.data(), v.size()), 5121, v.size() / 4, "VEC4"); }

    std::vector<uint8_t> Write() const {
        nlohmann::json d = doc;
        if (!bin.empty() && !d.contains("buffers")) d["buffers"] = nlohmann::json::array({{{"byteLength", bin.size()}}});
        if (!bufferUri.empty()) d["buffers"][0]["uri"] = bufferUri;
        std::string json = d.dump();
        while (json.size() % 4) json.push_back(' ');
        std::vector<uint8_t> body = bin;
        while (body.size() % 4) body.push_back(0);
        std::vector<uint8_t> out;
        auto u32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        const size_t total = 12 + 8 + json.size() + (body.empty() ? 0 : 8 + body.size());
        out.insert(out.end(), {'g', 'l', 'T', 'F'});
        u32(2);
        u32(static_cast<uint32_t>(total));
        u32(static_cast<uint32_t>(json.size()));
        u32(0x4E4F534Au);
        out.insert(out.end(), json.begin(), json.end());
        if (!body.empty()) {
            u32(static_cast<uint32_t>(body.size()));
            u32(0x004E4942u);
            out.insert(out.end(), body.begin(), body.end());
        }
        return out;
    }
};

// One red triangle, mesh "Tri", facing -Z in glTF's axes, node "Tri" at x = 1.
inline Glb TriangleGlb() {
    Glb g;
    const int pos = g.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    const int nrm = g.Floats({0, 0, -1, 0, 0, -1, 0, 0, -1}, "VEC3", 3);
    const int idx = g.Shorts({0, 1, 2}, "SCALAR", 1);
    g.doc["materials"] = {{{"name", "Red"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 0, 0, 1}}}}}};
    g.doc["meshes"] = {
        {{"name", "Tri"},
         {"primitives", {{{"attributes", {{"POSITION", pos}, {"NORMAL", nrm}}}, {"indices", idx}, {"material", 0}}}}}};
    g.doc["nodes"] = {{{"name", "Tri"}, {"mesh", 0}, {"translation", {1, 0, 0}}}};
    g.doc["scenes"] = {{{"nodes", {0}}}};
    g.doc["scene"] = 0;
    return g;
}

// A bar two units tall along +Y on a two-joint skin listed child first ("Tip" at y = 1 under
// "Root"), mesh "Bar" (the lower vertices on Root, the upper on Tip), node 2 drawing it, and
// a clip "Bend" turning Tip 90 degrees about Z over one second.
inline Glb SkinnedBarGlb() {
    Glb g;
    const int pos = g.Floats({-0.1f, 0, 0, 0.1f, 0, 0, -0.1f, 2, 0, 0.1f, 2, 0}, "VEC3", 3);
    const int idx = g.Shorts({0, 1, 2, 1, 3, 2}, "SCALAR", 1);
    const int joints = g.Bytes4({1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const int weights = g.Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4", 4);
    // Joint 0 is Tip (bind at y = 1), joint 1 Root (at the origin).
    const int ibm =
        g.Floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "MAT4", 16);
    const int times = g.Floats({0, 1}, "SCALAR", 1);
    const float s = 0.70710678f;
    const int turns = g.Floats({0, 0, 0, 1, 0, 0, s, s}, "VEC4", 4);
    g.doc["meshes"] = {
        {{"name", "Bar"},
         {"primitives",
          {{{"attributes", {{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}}, {"indices", idx}}}}}};
    g.doc["nodes"] = {{{"name", "Tip"}, {"translation", {0, 1, 0}}},
                      {{"name", "Root"}, {"children", {0}}},
                      {{"name", "Body"}, {"mesh", 0}, {"skin", 0}}};
    g.doc["skins"] = {{{"name", "Skeleton"}, {"joints", {0, 1}}, {"inverseBindMatrices", ibm}}};
    using nlohmann::json;
    json sampler = {{"input", times}, {"output", turns}, {"interpolation", "LINEAR"}};
    json channel = {{"sampler", 0}, {"target", {{"node", 0}, {"path", "rotation"}}}};
    g.doc["animations"] =
        json::array({{{"name", "Bend"}, {"samplers", json::array({sampler})}, {"channels", json::array({channel})}}});
    g.doc["scenes"] = {{{"nodes", {1, 2}}}};
    g.doc["scene"] = 0;
    return g;
}

}  // namespace testsupport
