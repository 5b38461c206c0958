/*
 * Turns the bytes of a binary glTF file into a ModelData, or into a one-line fault and an empty
 * ModelData. The container and its JSON are checked first, then the glTF reader parses them with
 * file access turned off, and then a Reader copies skeletons, nodes, images, materials, meshes and
 * clips into plain arrays, checking indices and ranges as it goes. On the way the model is
 * mirrored in X, from glTF's right-handed axes to the engine's left-handed ones, which touches
 * positions, normals, poses, inverse binds, animation values and triangle winding alike; a change
 * to one needs the same change in the others. A failed check throws a Fault, which ReadGlb
 * catches, so the steps need no error returns.
 */
#include "platform/engine/media/ModelLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <fstream>  // the glTF reader's writer names it even without a file system
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/engine/media/ImageDecoder.h"

// The glTF reader is compiled here alone (the build defines its implementation for this
// file): no file system, no image decoder of its own (images are decoded below, after their
// ranges are checked, by the engine's decoder) and no outside images.
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <tiny_gltf.h>

namespace engine::model {
namespace {

using nlohmann::json;

// Thrown by Fail and caught in ReadGlb. It does not derive from std::exception, so it needs the
// handler of its own there.
struct Fault {
    std::string what;
};

// Being noreturn, it lets the code after a failed check rely on the condition that was checked.
[[noreturn]] void Fail(std::string what) { throw Fault{std::move(what)}; }

// Puts the bytes together one by one, lowest first, so neither the alignment of p nor the
// machine's byte order matters: 02 00 00 00 gives 2.
uint32_t ReadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// ---- The container and its JSON, checked before the glTF reader sees them --------------

struct Container {
    // Points into the caller's bytes, so a Container is good only while those are.
    const uint8_t* json = nullptr;
    size_t jsonSize = 0;
    size_t binSize = 0;  // 0 without a binary chunk
};

// The accepted layout is a 12-byte header, an 8-byte chunk header, the JSON and, optionally, one
// more chunk header with the BIN data. The smallest size, 20, is the two headers before the JSON,
// so the fixed reads up to byte 19 need no further test.
Container CheckContainer(const uint8_t* bytes, size_t size) {
    if (!bytes || size < 20) Fail("too short for a glTF binary file");
    if (size > Limits::fileBytes) Fail("larger than " + std::to_string(Limits::fileBytes >> 20) + " MiB");
    if (std::memcmp(bytes, "glTF", 4) != 0) Fail("not a glTF binary file (no glTF magic)");
    if (ReadU32(bytes + 4) != 2) Fail("glTF binary version " + std::to_string(ReadU32(bytes + 4)) + ", not 2");
    // Ties the size to a 32-bit field, so the narrowing to unsigned int in ReadGlb loses nothing.
    if (ReadU32(bytes + 8) != size) Fail("its header gives a length other than the file's");
    Container c;
    // Held in 64 bits so that the sums with 20 and 8 below cannot wrap, even for a length near
    // 2^32.
    const uint64_t jsonLength = ReadU32(bytes + 12);
    if (ReadU32(bytes + 16) != 0x4E4F534Au) Fail("the first chunk is not JSON");
    if (jsonLength == 0 || jsonLength % 4 != 0 || 20 + jsonLength > size) Fail("the JSON chunk runs past the file");
    c.json = bytes + 20;
    c.jsonSize = static_cast<size_t>(jsonLength);
    const uint64_t binAt = 20 + jsonLength;
    // A file may end right after its JSON; binSize then stays 0, and a buffer that claims any
    // bytes is refused in CheckDocument.
    if (binAt == size) return c;
    if (binAt + 8 > size) Fail("a chunk header runs past the file");
    const uint64_t binLength = ReadU32(bytes + binAt);
    if (ReadU32(bytes + binAt + 4) != 0x004E4942u) Fail("the second chunk is not BIN");
    // Equality, not just a bound, so nothing may follow the BIN chunk. With 100 bytes of JSON,
    // binAt is 120, and a BIN chunk of 40 bytes needs a file of exactly 168.
    if (binLength % 4 != 0 || binAt + 8 + binLength != size) Fail("the BIN chunk's length does not match the file");
    c.binSize = static_cast<size_t>(binLength);
    return c;
}

// Returns a shared null value for a missing member or a parent that is not an object, so lookups
// can be chained without tests between them. A member written as null reads the same as a missing
// one. The reference lives only as long as the document it came from.
const json& Member(const json& o, const char* name) {
    static const json none;
    if (!o.is_object()) return none;
    auto it = o.find(name);
    return it == o.end() ? none : *it;
}

// A missing list counts as 0 entries. The loops in CheckDocument run up to the returned size, so
// the limit also bounds their work.
size_t ArraySize(const json& doc, const char* name, size_t limit) {
    const json& a = Member(doc, name);
    if (a.is_null()) return 0;
    if (!a.is_array()) Fail(std::string("\"") + name + "\" is not a list");
    if (a.size() > limit) Fail(std::to_string(a.size()) + " " + name + " (at most " + std::to_string(limit) + ")");
    return a.size();
}

// Takes only numbers written as unsigned integers: -1, 1.5 and 12.0 are all refused. The fallback
// stands in for a missing member alone, never for a bad one.
uint64_t Unsigned(const json& o, const char* name, uint64_t fallback, const std::string& where) {
    const json& v = Member(o, name);
    if (v.is_null()) return fallback;
    if (!v.is_number_unsigned()) Fail(where + " has a " + name + " that is not a whole number of 0 or more");
    return v.get<uint64_t>();
}

// What the glTF reader would take on trust: outside files and data URIs, required
// extensions, buffer views past their buffer, nesting deep enough to exhaust its stack.
void CheckDocument(const Container& c) {
    size_t deepest = 0;
    json doc = json::parse(
        c.json, c.json + c.jsonSize,
        [&](int depth, json::parse_event_t, json&) {
            // Returning false merely drops the values that are too deep, and what is left could
            // still pass for a good document. The depth is therefore recorded here and tested
            // after the parse, before the result is looked at.
            deepest = std::max(deepest, static_cast<size_t>(std::max(depth, 0)));
            return deepest <= Limits::jsonDepth;
        },
        false);
    if (deepest > Limits::jsonDepth) Fail("its JSON nests deeper than " + std::to_string(Limits::jsonDepth) + " levels");
    if (doc.is_discarded() || !doc.is_object()) Fail("its JSON chunk is not a JSON object");
    const json& required = Member(doc, "extensionsRequired");
    // No extension is supported as a requirement, so the first one listed is enough to refuse the
    // file. Extensions the file merely uses are not looked at here.
    if (required.is_array() && !required.empty())
        Fail("it requires the extension " + (required[0].is_string() ? required[0].get<std::string>() : std::string("?")));
    // At most one buffer, as the container has a single BIN chunk to back it.
    const size_t buffers = ArraySize(doc, "buffers", 1);
    uint64_t bufferLength = 0;
    if (buffers == 1) {
        const json& b = Member(doc, "buffers")[0];
        const json& uri = Member(b, "uri");
        if (!uri.is_null()) {
            // Both kinds of URI are refused; the test only picks the message that fits.
            const bool data = uri.is_string() && uri.get<std::string>().rfind("data:", 0) == 0;
            Fail(data ? "buffer 0 is a data URI (only the file's own BIN chunk is read)"
                      : "buffer 0 refers to an outside file (only the file's own BIN chunk is read)");
        }
        bufferLength = Unsigned(b, "byteLength", 0, "buffer 0");
        // The buffer may be shorter than the chunk, whose length is padded to a multiple of 4: 10
        // bytes of data sit in a chunk of 12. Views are held to the buffer's length, not the
        // chunk's.
        if (bufferLength > c.binSize) Fail("buffer 0 is longer than the BIN chunk");
    }
    const size_t images = ArraySize(doc, "images", Limits::images);
    for (size_t i = 0; i < images; ++i)
        if (!Member(Member(doc, "images")[i], "uri").is_null())
            Fail("image " + std::to_string(i) + " refers to a URI (only images inside the file are read)");
    const size_t views = ArraySize(doc, "bufferViews", Limits::bufferViews);
    for (size_t i = 0; i < views; ++i) {
        const json& v = Member(doc, "bufferViews")[i];
        const std::string where = "buffer view " + std::to_string(i);
        // A missing "buffer" falls back to 0, so a file without buffers needs the second test;
        // with it, no view passes unless buffer 0 exists.
        if (Unsigned(v, "buffer", 0, where) != 0 || buffers == 0) Fail(where + " names a buffer that is not there");
        const uint64_t offset = Unsigned(v, "byteOffset", 0, where), length = Unsigned(v, "byteLength", 0, where);
        // Written as a subtraction because offset + length could wrap in 64 bits. For a buffer of
        // 100, offset 90 with length 20 fails, as 20 is more than the 10 left.
        if (offset > bufferLength || length > bufferLength - offset) Fail(where + " runs past its buffer");
        const uint64_t stride = Unsigned(v, "byteStride", 0, where);
        // A stride of 0 stands for a missing one and means tightly packed elements.
        if (stride != 0 && (stride < 4 || stride > 252 || stride % 4 != 0)) Fail(where + " has a byte stride outside 4..252");
    }
    // From here on only the limits matter, so the sizes are not kept. The entries themselves are
    // checked by Reader once the glTF reader has parsed them.
    ArraySize(doc, "accessors", Limits::accessors);
    ArraySize(doc, "nodes", Limits::nodes);
    ArraySize(doc, "meshes", Limits::meshes);
    ArraySize(doc, "materials", Limits::materials);
    ArraySize(doc, "textures", Limits::materials);
    ArraySize(doc, "skins", Limits::skins);
    ArraySize(doc, "animations", Limits::animations);
}

// ---- Accessors --------------------------------------------------------------------------

struct Access {
    // The first element, inside the glTF model's own buffer: an Access must not outlive the
    // tinygltf::Model it came from.
    const uint8_t* data = nullptr;
    // The stride is in bytes from one element's start to the next, and is never 0 in an Access
    // that Reader::Get returns.
    size_t count = 0, stride = 0;
    int components = 0, componentType = 0;
    bool normalized = false;

    // Gives component c of element i as a float. Neither is checked here: i must be below count
    // and c below components, the range Reader::Get has proved to be in the buffer. Values are
    // copied with memcpy, as the file's data need not be aligned for their type.
    float Get(size_t i, int c) const {
        const uint8_t* p = data + i * stride;
        switch (componentType) {
            case TINYGLTF_COMPONENT_TYPE_FLOAT: {
                float f;
                std::memcpy(&f, p + c * 4, 4);
                return f;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return normalized ? p[c] / 255.0f : p[c];
            case TINYGLTF_COMPONENT_TYPE_BYTE: {
                const auto v = static_cast<int8_t>(p[c]);
                // A signed byte reaches -128, and -128 / 127 is about -1.008, so the result is
                // held at -1.
                return normalized ? std::max(v / 127.0f, -1.0f) : v;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t v;
                std::memcpy(&v, p + c * 2, 2);
                return normalized ? v / 65535.0f : v;
            }
            case TINYGLTF_COMPONENT_TYPE_SHORT: {
                int16_t v;
                std::memcpy(&v, p + c * 2, 2);
                // The same clamp for -32768 / 32767.
                return normalized ? std::max(v / 32767.0f, -1.0f) : v;
            }
            default:
                return 0;
        }
    }
    // For vertex indices, kept as integers because a float cannot hold every whole number above
    // 2^24. The default case reads 4 bytes, so the accessor must be one of the three unsigned
    // types ReadPrimitive allows.
    uint32_t Index(size_t i) const {
        const uint8_t* p = data + i * stride;
        switch (componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                return p[0];
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t v;
                std::memcpy(&v, p, 2);
                return v;
            }
            default: {
                uint32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }
        }
    }
};

// Holds references to the parsed model and the result, so both must outlive it. The steps build on
// one another: CheckNodeGraph fills parentOf, which ReadSkins and ReadNodes climb; ReadSkins fills
// jointSkin and jointIndex for nodes, meshes and animations; ReadImages must come before
// ReadMaterials, which checks against the images already read.
struct Reader {
    Reader(const tinygltf::Model& model, ModelData& into) : m(model), out(into) {}
    const tinygltf::Model& m;
    ModelData& out;
    // Running totals over all primitives read so far, so the limits hold for the whole file and
    // not for one mesh.
    size_t vertices = 0, indices = 0;

    // The accessor's elements, checked to lie inside their buffer view and buffer.
    Access Get(int index, const std::string& what, std::initializer_list<int> types, std::initializer_list<int> componentTypes,
               size_t maxCount) const {
        // The one gate to the file's numeric data: the caller says which element and component
        // types it can handle and how many elements it has room for, and anything else fails here
        // with the caller's wording.
        const std::string where = what + " (accessor " + std::to_string(index) + ")";
        if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) Fail(what + " names an accessor that is not there");
        const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
        // A sparse accessor replaces some elements from a second list, which Access has no way to
        // show.
        if (a.sparse.isSparse) Fail(where + " is sparse");
        if (std::find(types.begin(), types.end(), a.type) == types.end()) Fail(where + " has the wrong element type");
        if (std::find(componentTypes.begin(), componentTypes.end(), a.componentType) == componentTypes.end())
            Fail(where + " has the wrong component type");
        // Refusing 0 keeps a.count - 1 below from wrapping, and gives callers at least one element
        // to rely on.
        if (a.count == 0 || a.count > maxCount)
            Fail(where + " has " + std::to_string(a.count) + " elements (1 to " + std::to_string(maxCount) + ")");
        if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= m.bufferViews.size())
            Fail(where + " names a buffer view that is not there");
        const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
        if (v.buffer != 0 || m.buffers.empty()) Fail(where + " has no buffer");
        const size_t bufferSize = m.buffers[0].data.size();
        if (v.byteOffset > bufferSize || v.byteLength > bufferSize - v.byteOffset)
            Fail(where + ": its view runs past the buffer");
        Access r;
        r.components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
        const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
        if (r.components <= 0 || componentSize <= 0) Fail(where + " has an unknown layout");
        // The last element needs only its own size, not a whole stride: three VEC3 floats at
        // stride 16 take 2 * 16 + 12 = 44 bytes, so a view of 44 is long enough although 3 * 16 is
        // 48.
        const size_t element = static_cast<size_t>(r.components) * static_cast<size_t>(componentSize);
        r.stride = v.byteStride ? v.byteStride : element;
        // A VEC3 of floats is 12 bytes, so a stride of 8 would make neighbours share bytes.
        if (r.stride < element) Fail(where + ": its elements overlap (stride below element size)");
        // count <= 2^18 and stride <= 252 (or an element of 64 bytes): no overflow below.
        if (a.byteOffset > v.byteLength || (a.count - 1) * r.stride + element > v.byteLength - a.byteOffset)
            Fail(where + " runs past its buffer view");
        r.data = m.buffers[0].data.data() + v.byteOffset + a.byteOffset;
        r.count = a.count;
        r.componentType = a.componentType;
        r.normalized = a.normalized;
        return r;
    }

    static constexpr std::initializer_list<int> kFloat = {TINYGLTF_COMPONENT_TYPE_FLOAT};
    // For texture coordinates, colours and weights. Access::Get scales the integer forms to 0..1
    // only when the accessor is marked normalized.
    static constexpr std::initializer_list<int> kUnitInts = {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                                             TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT};

    // ---- Nodes and skeletons ------------------------------------------------------------

    std::vector<int> parentOf;  // per glTF node, -1 for a root

    // Proves that the nodes form a forest and records the parent of each. The later climbs through
    // parentOf have no guard of their own and end only because of this check.
    void CheckNodeGraph() {
        const size_t n = m.nodes.size();
        parentOf.assign(n, -1);
        for (size_t i = 0; i < n; ++i) {
            const tinygltf::Node& node = m.nodes[i];
            // In a tree no node has that many children, so an overlong list is refused before it
            // is walked.
            if (node.children.size() > n) Fail("node " + std::to_string(i) + " has more children than there are nodes");
            for (int child : node.children) {
                if (child < 0 || static_cast<size_t>(child) >= n)
                    Fail("node " + std::to_string(i) + " names a child that is not there");
                // Catches a child shared by two nodes, one listed twice by the same node, and a
                // node that is its own child.
                if (parentOf[static_cast<size_t>(child)] != -1 || static_cast<size_t>(child) == i)
                    Fail("node " + std::to_string(child) + " has more than one parent (the node graph is not a tree)");
                parentOf[static_cast<size_t>(child)] = static_cast<int>(i);
            }
            // Negative means none. ReadMeshes and ReadWeights index by these numbers without
            // testing them again.
            if (node.mesh >= 0 && static_cast<size_t>(node.mesh) >= m.meshes.size())
                Fail("node " + std::to_string(i) + " names a mesh that is not there");
            if (node.skin >= 0 && static_cast<size_t>(node.skin) >= m.skins.size())
                Fail("node " + std::to_string(i) + " names a skin that is not there");
        }
        // Every node must reach a root: one that does not is on a cycle.
        for (size_t i = 0; i < n; ++i) {
            // A path to a root visits at most n nodes, so a longer one repeats. Two nodes that are
            // each other's child pass the single-parent test, but here the count reaches 3 with n
            // = 2.
            size_t steps = 0;
            for (int at = static_cast<int>(i); at != -1; at = parentOf[static_cast<size_t>(at)])
                if (++steps > n) Fail("the node graph has a cycle through node " + std::to_string(i));
        }
    }

    // True for an empty list, so pose parts the file leaves out pass.
    static bool Finite(const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
    }

    // The node's local pose in the engine's axes.
    JointPose LocalPose(size_t index) const {
        const tinygltf::Node& node = m.nodes[index];
        JointPose p;
        const std::string where = "node " + std::to_string(index);
        // Checked as doubles before anything is computed, so a NaN or an infinity in the file
        // cannot spread into the pose.
        if (!Finite(node.matrix) || !Finite(node.translation) || !Finite(node.rotation) || !Finite(node.scale))
            Fail(where + " has a pose that is not a finite number");
        if (node.matrix.size() == 16) {
            const auto& a = node.matrix;
            Vector3 col[3];
            // The matrix is column-major: column c starts at a[4 * c] and the translation is at
            // a[12] to a[14]. The lengths of the first three columns are the scale.
            for (int c = 0; c < 3; ++c)
                col[c] = {static_cast<float>(a[c * 4]), static_cast<float>(a[c * 4 + 1]), static_cast<float>(a[c * 4 + 2])};
            p.translation = {static_cast<float>(a[12]), static_cast<float>(a[13]), static_cast<float>(a[14])};
            p.scale = {col[0].Magnitude(), col[1].Magnitude(), col[2].Magnitude()};
            // Lengths are never negative, so a mirroring matrix would lose its flip, and a
            // rotation cannot hold one. The sign goes to x: columns (-1,0,0), (0,1,0), (0,0,1)
            // give scale (-1, 1, 1), and dividing the first column by -1 leaves no rotation.
            if (Vector3::Dot(Vector3::Cross(col[0], col[1]), col[2]) < 0) p.scale.x = -p.scale.x;
            for (int c = 0; c < 3; ++c) {
                const float s = c == 0 ? p.scale.x : c == 1 ? p.scale.y : p.scale.z;
                // Guards the division below; a column of no length has no direction to take a
                // rotation from.
                if (std::fabs(s) < 1e-12f) Fail(where + " has a matrix that flattens it");
                col[c] = col[c] / s;
            }
            p.rotation = FromColumns(col[0], col[1], col[2]);
        } else if (!node.matrix.empty()) {
            Fail(where + " has a matrix of " + std::to_string(node.matrix.size()) + " numbers");
        } else {
            // Without a matrix the three parts are read one by one, and a part the file leaves out
            // keeps the default of JointPose, such as a scale of 1.
            if (node.translation.size() == 3)
                p.translation = {static_cast<float>(node.translation[0]), static_cast<float>(node.translation[1]),
                                 static_cast<float>(node.translation[2])};
            else if (!node.translation.empty()) Fail(where + " has a translation that is not 3 numbers");
            // glTF stores x, y, z, w in that order. The result is normalized since the file's
            // numbers may be slightly off unit length.
            if (node.rotation.size() == 4)
                p.rotation = Quaternion{static_cast<float>(node.rotation[0]), static_cast<float>(node.rotation[1]),
                                        static_cast<float>(node.rotation[2]), static_cast<float>(node.rotation[3])}
                                 .Normalized();
            else if (!node.rotation.empty()) Fail(where + " has a rotation that is not 4 numbers");
            if (node.scale.size() == 3)
                p.scale = {static_cast<float>(node.scale[0]), static_cast<float>(node.scale[1]),
                           static_cast<float>(node.scale[2])};
            else if (!node.scale.empty()) Fail(where + " has a scale that is not 3 numbers");
        }
        // The mirror in X, applied to both forms of pose: translation (1, 2, 3) becomes (-1, 2,
        // 3). A turn about X looks the same in the mirror while turns about Y and Z reverse, hence
        // the two signs in the rotation. Scale does not change.
        p.translation.x = -p.translation.x;
        p.rotation = {p.rotation.x, -p.rotation.y, -p.rotation.z, p.rotation.w};
        return p;
    }

    // Makes a quaternion from the columns of a pure rotation: unit length, at right angles and
    // without a mirror, which LocalPose sees to for length and mirror. Each branch works out a
    // component that is large there and divides by it, which avoids dividing by a number near 0.
    // No rotation has trace 3, so s = 4 and w = 1.
    static Quaternion FromColumns(Vector3 x, Vector3 y, Vector3 z) {
        const float trace = x.x + y.y + z.z;
        Quaternion q;
        if (trace > 0) {
            const float s = std::sqrt(trace + 1.0f) * 2;
            q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, 0.25f * s};
        } else if (x.x > y.y && x.x > z.z) {
            const float s = std::sqrt(1.0f + x.x - y.y - z.z) * 2;
            q = {0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
        } else if (y.y > z.z) {
            const float s = std::sqrt(1.0f + y.y - x.x - z.z) * 2;
            q = {(y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s, (z.x - x.z) / s};
        } else {
            const float s = std::sqrt(1.0f + z.z - x.x - y.y) * 2;
            q = {(z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s, (x.y - y.x) / s};
        }
        // Takes out the rounding error left by columns that are only nearly at right angles.
        return q.Normalized();
    }

    // Uses the size of w without its sign, since q and -q are the same rotation. The small
    // tolerance lets through exporters' rounding.
    static bool IsIdentity(const JointPose& p) {
        return (p.translation - Vector3{}).Magnitude() < 1e-5f && std::fabs(std::fabs(p.rotation.w) - 1) < 1e-5f &&
               (p.scale - Vector3::One()).Magnitude() < 1e-5f;
    }

    // Per glTF skin: its joints' glTF node indices in ModelData order, and the reverse map.
    std::vector<std::vector<int>> skinNodes;
    // The index is the place in SkinData's sorted order, not in the file's joint list. A jointSkin
    // of -1 also marks the plain nodes that ReadNodes takes.
    std::vector<int> jointSkin, jointIndex;  // per glTF node: its skin and index there, -1 if none

    // Sorts each skin's joints so that parents come first, then brings everything that refers to a
    // joint into that order through jointIndex.
    void ReadSkins() {
        jointSkin.assign(m.nodes.size(), -1);
        jointIndex.assign(m.nodes.size(), -1);
        for (size_t s = 0; s < m.skins.size(); ++s) {
            const tinygltf::Skin& skin = m.skins[s];
            const std::string where = "skin " + std::to_string(s);
            // MeshVertex stores a joint index in one byte, so the limit must stay at 256 or below.
            if (skin.joints.empty() || skin.joints.size() > Limits::jointsPerSkin)
                Fail(where + " has " + std::to_string(skin.joints.size()) + " joints (1 to " +
                     std::to_string(Limits::jointsPerSkin) + ")");
            for (int j : skin.joints) {
                if (j < 0 || static_cast<size_t>(j) >= m.nodes.size()) Fail(where + " names a joint node that is not there");
                // The two maps have room for one skin per node, so a joint listed twice, or shared
                // between skins, is refused.
                if (jointSkin[static_cast<size_t>(j)] != -1) Fail("node " + std::to_string(j) + " is a joint twice");
                jointSkin[static_cast<size_t>(j)] = static_cast<int>(s);
            }
            // Parents first: order by depth in the node tree, ties by the file's order.
            auto depth = [&](int node) {
                // Counts the nodes above this one; it ends because CheckNodeGraph has ruled out
                // cycles.
                int d = 0;
                for (int at = parentOf[static_cast<size_t>(node)]; at != -1; at = parentOf[static_cast<size_t>(at)]) ++d;
                return d;
            };
            std::vector<int> order(skin.joints.begin(), skin.joints.end());
            // A parent is always less deep than its child, so it sorts ahead of it. With joints
            // {5, 2} and node 2 the parent of 5, the order is {2, 5}, jointIndex[2] is 0 and
            // jointIndex[5] is 1.
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return depth(a) < depth(b); });
            // Filled for the whole skin before the loop below, which looks up the parents'
            // indices.
            for (size_t i = 0; i < order.size(); ++i) jointIndex[static_cast<size_t>(order[i])] = static_cast<int>(i);

            SkinData data;
            data.name = skin.name;
            for (int node : order) {
                const int parent = parentOf[static_cast<size_t>(node)];
                data.jointNames.push_back(m.nodes[static_cast<size_t>(node)].name);
                // Only a direct parent in the same skin counts. As parents sort first, the index
                // stored here is smaller than the joint's own.
                if (parent >= 0 && jointSkin[static_cast<size_t>(parent)] == static_cast<int>(s)) {
                    data.parents.push_back(jointIndex[static_cast<size_t>(parent)]);
                } else {
                    // A root joint: what stands above it must not move it, as the pose array has
                    // no place for that.
                    for (int at = parent; at != -1; at = parentOf[static_cast<size_t>(at)]) {
                        // A joint of the same skin is also refused when a plain node stands
                        // between the two, because that node has no slot in the pose array.
                        if (jointSkin[static_cast<size_t>(at)] != -1)
                            Fail("joint node " + std::to_string(node) + " hangs below another skin's joint");
                        if (!IsIdentity(LocalPose(static_cast<size_t>(at))))
                            Fail("joint node " + std::to_string(node) + " is moved by node " + std::to_string(at) +
                                 " above its skeleton (a skeleton's root must stand at the model's origin)");
                    }
                    data.parents.push_back(-1);
                }
                data.restPose.push_back(LocalPose(static_cast<size_t>(node)));
            }
            // Identity matrices, which stay in place when the skin gives no inverse binds.
            data.inverseBind.assign(order.size(), Matrix4{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
            if (skin.inverseBindMatrices >= 0) {
                Access a = Get(skin.inverseBindMatrices, where + "'s inverse binds", {TINYGLTF_TYPE_MAT4}, kFloat,
                               Limits::jointsPerSkin);
                if (a.count != skin.joints.size())
                    Fail(where + " has " + std::to_string(a.count) + " inverse binds for " + std::to_string(skin.joints.size()) +
                         " joints");
                for (size_t k = 0; k < a.count; ++k) {
                    // The file lists its matrices in the order of skin.joints, so each is moved to
                    // its joint's sorted place: with joints {5, 2}, matrix 0 belongs to node 5 and
                    // goes to slot 1.
                    Matrix4& mat = data.inverseBind[static_cast<size_t>(jointIndex[static_cast<size_t>(skin.joints[k])])];
                    for (int e = 0; e < 16; ++e) {
                        const float v = a.Get(k, e);
                        if (!std::isfinite(v)) Fail(where + " has an inverse bind that is not a finite number");
                        // Mirrored in X on both sides: the entries that mix X with another axis flip.
                        const bool mixesX = (e / 4 == 0) != (e % 4 == 0);
                        // In column-major order e / 4 is the column and e % 4 the row. Entry 12,
                        // the x translation, is in column 3 and row 0, so it flips; entry 0 is X
                        // on both sides and entry 5 on neither, so both stay.
                        mat[static_cast<size_t>(e)] = mixesX ? -v : v;
                    }
                }
            }
            skinNodes.push_back(std::move(order));
            out.skins.push_back(std::move(data));
        }
    }

    void ReadNodes() {
        // Nodes that are not joints, parents first.
        std::vector<int> order;
        for (size_t i = 0; i < m.nodes.size(); ++i)
            if (jointSkin[i] == -1) order.push_back(static_cast<int>(i));
        auto depth = [&](int node) {
            int d = 0;
            for (int at = parentOf[static_cast<size_t>(node)]; at != -1; at = parentOf[static_cast<size_t>(at)]) ++d;
            return d;
        };
        // Sorted by depth for the same reason as the joints: a node's parent must have the smaller
        // index.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return depth(a) < depth(b); });
        std::vector<int> indexOf(m.nodes.size(), -1);
        // Joints keep -1 here, which is how the climb to a parent below tells them from plain
        // nodes.
        for (size_t i = 0; i < order.size(); ++i) indexOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
        for (int node : order) {
            ModelNodeData d;
            d.name = m.nodes[static_cast<size_t>(node)].name;
            // Joints are not in ModelData::nodes, so the climb steps over them: the parent is the
            // nearest plain node above, or -1 if there is none.
            int parent = parentOf[static_cast<size_t>(node)];
            while (parent != -1 && indexOf[static_cast<size_t>(parent)] == -1) parent = parentOf[static_cast<size_t>(parent)];
            d.parent = parent == -1 ? -1 : indexOf[static_cast<size_t>(parent)];
            d.local = LocalPose(static_cast<size_t>(node));
            d.mesh = m.nodes[static_cast<size_t>(node)].mesh;
            out.nodes.push_back(std::move(d));
        }
    }

    // ---- Images and materials -----------------------------------------------------------

    void ReadImages() {
        // One image is added for each in the file, in the same order, so a texture's source number
        // can serve as the index into ModelData::images.
        for (size_t i = 0; i < m.images.size(); ++i) {
            const tinygltf::Image& image = m.images[i];
            const std::string where = "image " + std::to_string(i);
            if (image.bufferView < 0 || static_cast<size_t>(image.bufferView) >= m.bufferViews.size())
                Fail(where + " names a buffer view that is not there");
            const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(image.bufferView)];
            const size_t bufferSize = m.buffers.empty() ? 0 : m.buffers[0].data.size();
            if (v.byteOffset > bufferSize || v.byteLength > bufferSize - v.byteOffset) Fail(where + " runs past its buffer");
            // Buffer 0 exists here: CheckDocument refuses any buffer view in a file without a
            // buffer.
            const uint8_t* bytes = m.buffers[0].data.data() + v.byteOffset;
            int w = 0, h = 0;
            // The size is read from the header alone first, so an image with huge sides is refused
            // before the decoder sets aside memory for its pixels.
            if (!image::HeaderSize(bytes, v.byteLength, w, h)) Fail(where + " is not a PNG or JPEG image");
            if (w <= 0 || h <= 0 || w > Limits::imageSide || h > Limits::imageSide)
                Fail(where + " is " + std::to_string(w) + "x" + std::to_string(h) + " (at most " +
                     std::to_string(Limits::imageSide) + " a side)");
            ImageData d;
            std::string reason;
            if (!image::DecodeRgba(bytes, v.byteLength, d.width, d.height, d.rgba, reason))
                Fail(where + " does not decode: " + reason);
            out.images.push_back(std::move(d));
        }
    }

    void ReadMaterials() {
        for (size_t i = 0; i < m.materials.size(); ++i) {
            const tinygltf::Material& mat = m.materials[i];
            MeshMaterial d;
            d.name = mat.name;
            const auto& f = mat.pbrMetallicRoughness.baseColorFactor;
            // The glTF reader supplies four ones when the file gives no base colour, so a material
            // without one comes out white and passes.
            if (f.size() != 4 || !Finite(f)) Fail("material " + std::to_string(i) + " has a base colour that is not 4 numbers");
            d.baseColor = {static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
                           static_cast<float>(f[3])};
            const int texture = mat.pbrMetallicRoughness.baseColorTexture.index;
            if (texture >= 0) {
                if (static_cast<size_t>(texture) >= m.textures.size())
                    Fail("material " + std::to_string(i) + " names a texture that is not there");
                // A material names a texture and the texture names an image; only the image's
                // index is kept. Checking it against out.images is why the images must have been
                // read already.
                const int source = m.textures[static_cast<size_t>(texture)].source;
                if (source < 0 || static_cast<size_t>(source) >= out.images.size())
                    Fail("texture " + std::to_string(texture) + " names an image that is not there");
                d.baseColorTexture = source;
            }
            out.materials.push_back(std::move(d));
        }
    }

    // ---- Meshes -------------------------------------------------------------------------

    void ReadMeshes() {
        // A mesh is skinned by the skin of the first node that draws it with one.
        std::vector<int> meshSkin(m.meshes.size(), -1);
        // A later node that draws the mesh with another skin changes nothing, since the vertices
        // can hold joint indices in the order of one skin only.
        for (const tinygltf::Node& node : m.nodes)
            if (node.mesh >= 0 && node.skin >= 0 && meshSkin[static_cast<size_t>(node.mesh)] == -1)
                meshSkin[static_cast<size_t>(node.mesh)] = node.skin;
        for (size_t i = 0; i < m.meshes.size(); ++i) {
            const tinygltf::Mesh& mesh = m.meshes[i];
            if (mesh.primitives.size() > Limits::primitivesPerMesh)
                Fail("mesh " + std::to_string(i) + " has " + std::to_string(mesh.primitives.size()) + " primitives (at most " +
                     std::to_string(Limits::primitivesPerMesh) + ")");
            MeshData d;
            d.name = mesh.name;
            d.skin = meshSkin[i];
            // The skin is passed down because the joints stored in the vertices are indices into
            // it.
            for (size_t p = 0; p < mesh.primitives.size(); ++p)
                d.primitives.push_back(
                    ReadPrimitive(mesh.primitives[p], d.skin, "mesh " + std::to_string(i) + " primitive " + std::to_string(p)));
            out.meshes.push_back(std::move(d));
        }
    }

    int Attribute(const tinygltf::Primitive& p, const char* name) const {
        auto it = p.attributes.find(name);
        return it == p.attributes.end() ? -1 : it->second;
    }

    MeshPrimitiveData ReadPrimitive(const tinygltf::Primitive& p, int skin, const std::string& where) {
        // A mode of -1 is one that was not set, which in glTF means triangles.
        if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) Fail(where + " is not made of triangles");
        if (p.material < -1 || (p.material >= 0 && static_cast<size_t>(p.material) >= m.materials.size()))
            Fail(where + " names a material that is not there");
        const int positionAt = Attribute(p, "POSITION");
        if (positionAt < 0) Fail(where + " has no positions");
        // Cannot wrap: the room is also the largest count Get accepts, so the total never passes
        // the limit. No room left is reported apart, as Get would otherwise ask for "1 to 0"
        // elements.
        const size_t room = Limits::vertices - vertices;
        if (room == 0) Fail("more than " + std::to_string(Limits::vertices) + " vertices in all");
        Access position = Get(positionAt, where + " positions", {TINYGLTF_TYPE_VEC3}, kFloat, room);
        // The positions set the vertex count; the other attributes have to match it.
        const size_t n = position.count;
        vertices += n;
        // Get has only capped the count at n, so too few elements have to be caught here, before
        // the loops read n of them.
        auto same = [&](const Access& a, const char* what) {
            if (a.count != n)
                Fail(where + " has " + std::to_string(a.count) + " " + what + " for " + std::to_string(n) + " vertices");
        };
        MeshPrimitiveData d;
        d.material = p.material;
        d.vertices.resize(n);
        for (size_t v = 0; v < n; ++v) {
            Vector3 at{-position.Get(v, 0), position.Get(v, 1), position.Get(v, 2)};
            if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z))
                Fail(where + " has a position that is not a finite number");
            d.vertices[v].position = at;
        }
        if (const int at = Attribute(p, "TEXCOORD_0"); at >= 0) {
            Access uv = Get(at, where + " texture coordinates", {TINYGLTF_TYPE_VEC2}, kUnitInts, n);
            same(uv, "texture coordinates");
            for (size_t v = 0; v < n; ++v) d.vertices[v].uv = {uv.Get(v, 0), uv.Get(v, 1)};
        }
        if (const int at = Attribute(p, "COLOR_0"); at >= 0) {
            Access c = Get(at, where + " colours", {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, kUnitInts, n);
            same(c, "colours");
            for (size_t v = 0; v < n; ++v)
                d.vertices[v].color = {c.Get(v, 0), c.Get(v, 1), c.Get(v, 2), c.components == 4 ? c.Get(v, 3) : 1.0f};
        }
        // The skin's range was checked with the nodes in CheckNodeGraph; -1 leaves joints and
        // weights at 0, as for a static mesh.
        if (skin >= 0) ReadWeights(p, d, skin, where);
        // Indices, each triangle's winding turned back (the mirror in X turned it over).
        if (p.indices >= 0) {
            // Works like the vertex room: the running total cannot pass the limit, so the
            // subtraction cannot wrap.
            const size_t roomIndices = Limits::indices - indices;
            if (roomIndices == 0) Fail("more than " + std::to_string(Limits::indices) + " indices in all");
            Access idx = Get(p.indices, where + " indices", {TINYGLTF_TYPE_SCALAR},
                             {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                             roomIndices);
            if (idx.count % 3 != 0) Fail(where + " has " + std::to_string(idx.count) + " indices, not whole triangles");
            indices += idx.count;
            d.indices.resize(idx.count);
            for (size_t k = 0; k < idx.count; ++k) {
                const uint32_t v = idx.Index(k);
                // This test lets ComputeNormals, and whoever uses the mesh later, index the
                // vertices without checking.
                if (v >= n) Fail(where + " has index " + std::to_string(v) + " past its " + std::to_string(n) + " vertices");
                d.indices[k] = v;
            }
        } else {
            // Without an index list, vertices 0, 1, 2 are the first triangle, 3, 4, 5 the next,
            // and so on. The list is written out so that users of the mesh always find one.
            if (n % 3 != 0) Fail(where + " has " + std::to_string(n) + " vertices, not whole triangles");
            if (n > Limits::indices - indices) Fail("more than " + std::to_string(Limits::indices) + " indices in all");
            indices += n;
            d.indices.resize(n);
            for (size_t k = 0; k < n; ++k) d.indices[k] = static_cast<uint32_t>(k);
        }
        // Triangle (0, 1, 2) becomes (0, 2, 1). This must come before ComputeNormals, which takes
        // the direction of a face from its winding.
        for (size_t k = 0; k + 2 < d.indices.size(); k += 3) std::swap(d.indices[k + 1], d.indices[k + 2]);
        if (const int at = Attribute(p, "NORMAL"); at >= 0) {
            Access nrm = Get(at, where + " normals", {TINYGLTF_TYPE_VEC3}, kFloat, n);
            same(nrm, "normals");
            for (size_t v = 0; v < n; ++v) {
                Vector3 nv{-nrm.Get(v, 0), nrm.Get(v, 1), nrm.Get(v, 2)};
                const float len = nv.Magnitude();
                // Normals are brought to unit length. One that has no length or is not finite
                // becomes straight up instead of failing the file, unlike a bad position.
                d.vertices[v].normal = std::isfinite(len) && len > 1e-12f ? nv / len : Vector3::Up();
            }
        } else {
            ComputeNormals(d);
        }
        return d;
    }

    // Adds up the normals of the triangles round each vertex and normalizes the sum, which smooths
    // across shared vertices. The cross product's length is twice the triangle's area, so large
    // faces count for more and flat ones add nothing. A vertex in no triangle gets the up
    // direction. The indices must be in range and already rewound.
    static void ComputeNormals(MeshPrimitiveData& d) {
        std::vector<Vector3> sum(d.vertices.size());
        for (size_t k = 0; k + 2 < d.indices.size(); k += 3) {
            const Vector3 a = d.vertices[d.indices[k]].position, b = d.vertices[d.indices[k + 1]].position,
                          c = d.vertices[d.indices[k + 2]].position;
            // Clockwise seen from the front in the engine's left-handed axes.
            const Vector3 face = Vector3::Cross(b - a, c - a);
            for (int e = 0; e < 3; ++e) sum[d.indices[k + static_cast<size_t>(e)]] += face;
        }
        for (size_t v = 0; v < sum.size(); ++v) {
            const float len = sum[v].Magnitude();
            d.vertices[v].normal = len > 1e-12f ? sum[v] / len : Vector3::Up();
        }
    }

    // Fills each vertex's four joints and weights, turning joint numbers from the file's order
    // into SkinData's and making the weights sum to 1.
    void ReadWeights(const tinygltf::Primitive& p, MeshPrimitiveData& d, int skin, const std::string& where) {
        const size_t n = d.vertices.size();
        const int jointsAt = Attribute(p, "JOINTS_0"), weightsAt = Attribute(p, "WEIGHTS_0");
        const auto& joints = m.skins[static_cast<size_t>(skin)].joints;
        if (jointsAt < 0 || weightsAt < 0) {
            // A mesh without weights on a skin follows its first joint.
            for (MeshVertex& v : d.vertices) v.weights = {1, 0, 0, 0};
            // The first joint in the file's list need not be index 0 after sorting: with joints
            // {5, 2} it is node 5, at index 1.
            for (MeshVertex& v : d.vertices) v.joints[0] = static_cast<uint8_t>(jointIndex[static_cast<size_t>(joints[0])]);
            return;
        }
        Access j = Get(jointsAt, where + " joints", {TINYGLTF_TYPE_VEC4},
                       {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}, n);
        Access w = Get(weightsAt, where + " weights", {TINYGLTF_TYPE_VEC4}, kUnitInts, n);
        if (j.count != n || w.count != n) Fail(where + " has joints or weights for another number of vertices");
        for (size_t v = 0; v < n; ++v) {
            MeshVertex& mv = d.vertices[v];
            float sum = 0;
            for (int k = 0; k < 4; ++k) {
                const float raw = j.Get(v, k);
                // Joint numbers come as 8- or 16-bit integers, which a float holds exactly, so the
                // cast back loses nothing.
                const auto joint = static_cast<size_t>(raw);
                float weight = w.Get(v, k);
                if (!std::isfinite(weight) || weight < 0) Fail(where + " has a weight that is not a number of 0 or more");
                // Tested even where the weight is 0, as the number is used as an index just below.
                if (joint >= joints.size())
                    Fail(where + " names joint " + std::to_string(joint) + " of a skin of " + std::to_string(joints.size()));
                mv.joints[static_cast<size_t>(k)] = static_cast<uint8_t>(jointIndex[static_cast<size_t>(joints[joint])]);
                mv.weights[static_cast<size_t>(k)] = weight;
                sum += weight;
            }
            // Weights 2, 1, 1, 0 sum to 4 and become 0.5, 0.25, 0.25, 0. If all are about 0,
            // dividing would give no usable numbers, so the vertex follows its first named joint
            // fully.
            if (sum > 1e-6f)
                for (float& weight : mv.weights) weight /= sum;
            else mv.weights = {1, 0, 0, 0};
        }
    }

    // ---- Clips --------------------------------------------------------------------------

    void ReadAnimations() {
        for (size_t i = 0; i < m.animations.size(); ++i) {
            const tinygltf::Animation& anim = m.animations[i];
            const std::string where = "animation " + std::to_string(i);
            if (anim.channels.size() > Limits::channelsPerAnimation)
                Fail(where + " has " + std::to_string(anim.channels.size()) + " channels");
            AnimationData d;
            d.name = anim.name;
            // Stays -1 until the first channel that is kept; that channel's skin becomes the
            // clip's, and channels for joints of other skins are left out.
            d.skin = -1;
            for (size_t c = 0; c < anim.channels.size(); ++c) {
                const tinygltf::AnimationChannel& ch = anim.channels[c];
                const std::string at = where + " channel " + std::to_string(c);
                if (ch.target_node < 0 || static_cast<size_t>(ch.target_node) >= m.nodes.size())
                    Fail(at + " names a node that is not there");
                if (ch.sampler < 0 || static_cast<size_t>(ch.sampler) >= anim.samplers.size())
                    Fail(at + " names a sampler that is not there");
                const int skin = jointSkin[static_cast<size_t>(ch.target_node)];
                // Only joints move; morph weights and other nodes' channels are not played.
                if (skin < 0 || (d.skin >= 0 && skin != d.skin)) continue;
                AnimationChannelData channel;
                // An unknown path, such as morph weights, is passed over before its sampler is
                // read, so its data cannot fail the file. The clip's skin is set after this, so
                // such a channel does not choose it either.
                if (ch.target_path == "translation") channel.path = ChannelPath::Translation;
                else if (ch.target_path == "rotation") channel.path = ChannelPath::Rotation;
                else if (ch.target_path == "scale") channel.path = ChannelPath::Scale;
                else continue;
                d.skin = skin;
                channel.joint = jointIndex[static_cast<size_t>(ch.target_node)];
                const tinygltf::AnimationSampler& s = anim.samplers[static_cast<size_t>(ch.sampler)];
                if (s.interpolation == "STEP") channel.interpolation = ChannelInterpolation::Step;
                else if (s.interpolation == "CUBICSPLINE") channel.interpolation = ChannelInterpolation::CubicSpline;
                else if (s.interpolation.empty() || s.interpolation == "LINEAR")
                    channel.interpolation = ChannelInterpolation::Linear;
                else Fail(at + " has the unknown interpolation " + s.interpolation);
                Access times = Get(s.input, at + " times", {TINYGLTF_TYPE_SCALAR}, kFloat, Limits::keysPerChannel);
                channel.times.resize(times.count);
                for (size_t k = 0; k < times.count; ++k) {
                    const float t = times.Get(k, 0);
                    // Equal neighbours are allowed, so code that samples between two keys may meet
                    // a gap of 0 seconds: 0, 0.5, 0.5 passes, while 0, 0.5, 0.4 fails.
                    if (!std::isfinite(t) || t < 0 || (k > 0 && t < channel.times[k - 1]))
                        Fail(at + " has times that are not ascending numbers of 0 or more");
                    channel.times[k] = t;
                }
                const int width = channel.path == ChannelPath::Rotation ? 4 : 3;
                // A cubic spline stores three elements per key. A rotation with 10 such keys needs
                // 30 elements of 4 floats, so channel.values holds 120.
                const size_t perKey = channel.interpolation == ChannelInterpolation::CubicSpline ? 3 : 1;
                Access values = Get(s.output, at + " values", {width == 4 ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3}, kFloat,
                                    Limits::keysPerChannel * 3);
                if (values.count != times.count * perKey)
                    Fail(at + " has " + std::to_string(values.count) + " values for " + std::to_string(times.count) + " keys");
                channel.values.resize(values.count * static_cast<size_t>(width));
                for (size_t k = 0; k < values.count; ++k)
                    for (int e = 0; e < width; ++e) {
                        // Runs over all stored elements, so a spline's in and out tangents are
                        // mirrored along with its values. The signs match those in LocalPose.
                        float v = values.Get(k, e);
                        if (!std::isfinite(v)) Fail(at + " has a value that is not a finite number");
                        // The mirror in X: translations flip x, rotations y and z.
                        if (channel.path == ChannelPath::Translation
                                ? e == 0
                                : channel.path == ChannelPath::Rotation && (e == 1 || e == 2))
                            v = -v;
                        channel.values[k * static_cast<size_t>(width) + static_cast<size_t>(e)] = v;
                    }
                // The last time is the channel's largest, and Get's refusal of empty accessors
                // means there is one. The clip lasts as long as its longest channel.
                d.length = std::max(d.length, channel.times.back());
                d.channels.push_back(std::move(channel));
            }
            // AnimationData::skin must name a real skin, so a model without skins keeps no clips.
            if (out.skins.empty()) continue;  // nothing it could move
            // The clip is kept under its name, with no channels and a length of 0.
            if (d.skin < 0) d.skin = 0;       // a clip that moves no joint
            out.animations.push_back(std::move(d));
        }
    }
};

// The glTF reader reads no file: anything outside the file is refused.
bool NoFile(const std::string&, void*) { return false; }
std::string NoPath(const std::string&, void*) { return {}; }
bool NoRead(std::vector<unsigned char>*, std::string* err, const std::string&, void*) {
    if (err) *err = "outside files are not read";
    return false;
}
bool NoWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }
// Returning false would fail the whole load. Nothing needs copying here, because ReadImages finds
// the bytes again through the image's buffer view.
bool KeepImageBytes(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    return true;  // decoded later, once its buffer view is checked
}

}  // namespace

// Either gives true with a full model or false with an empty one and the reason; what the caller
// had in out is gone in both cases. The fault is written only on failure.
bool ReadGlb(const uint8_t* bytes, size_t size, ModelData& out, std::string& fault) {
    out = {};
    try {
        // The order matters: CheckDocument trusts the chunk bounds found here, and the glTF reader
        // is given the bytes only after both checks.
        const Container container = CheckContainer(bytes, size);
        CheckDocument(container);
        tinygltf::TinyGLTF gltf;
        gltf.SetFsCallbacks({&NoFile, &NoPath, &NoRead, &NoWrite, nullptr});
        gltf.SetImageLoader(&KeepImageBytes, nullptr);
        tinygltf::Model m;
        std::string error, warning;
        if (!gltf.LoadBinaryFromMemory(&m, &error, &warning, bytes, static_cast<unsigned int>(size), "")) {
            while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) error.pop_back();
            // Joins the reader's lines into one, so the fault fits on a single log line.
            std::replace(error.begin(), error.end(), '\n', ' ');
            Fail("glTF: " + (error.empty() ? std::string("unreadable") : error));
        }
        // Filled apart from out and moved over only after the last step, so a fault half way
        // leaves no partial model behind.
        ModelData data;
        Reader r(m, data);
        r.CheckNodeGraph();
        r.ReadSkins();
        r.ReadNodes();
        r.ReadImages();
        r.ReadMaterials();
        r.ReadMeshes();
        r.ReadAnimations();
        out = std::move(data);
        return true;
    } catch (const Fault& f) {
        fault = f.what;
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, its base class, which would
        // otherwise take the error with a vaguer message.
        fault = "out of memory reading it";
    } catch (const std::exception& e) {
        // Catches what the standard library and the JSON parser may throw, so a bad file ends as a
        // fault and not as an exception in the caller.
        fault = std::string("unreadable: ") + e.what();
    }
    out = {};
    return false;
}

}  // namespace engine::model
