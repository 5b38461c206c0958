/*
 * Builds small GLB files in memory, some of them damaged on purpose, and checks what the model
 * reader and the loading above it make of them. The first half calls the reader directly and looks
 * at the plain data it fills: axes, winding, joint order, animation keys, or a refusal with a
 * fault text. The second half writes files under the asset folder and goes through renderers, the
 * resource cache and the read-ahead, where the captured log is part of the result. There the
 * capture has to start before the loads whose lines are counted.
 */
#include <cmath>
#include <functional>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/media/Model.h"
#include "platform/engine/media/ModelLoader.h"
#include "platform/engine/render/ModelRenderer.h"
#include "tests/platform/engine/media/MediaFixture.h"
#include "tests/support/GlbWriter.h"

namespace mediatest {
namespace {
using namespace engine;
using nlohmann::json;
using testsupport::Glb;

// Hands the reader a bare pointer and a length, so the length is its one bound on the bytes. The
// result is the reader's own, and the reason for a refusal lands in the last argument.
bool Read(const std::vector<uint8_t>& bytes, ModelData& out, std::string& fault) {
    return model::ReadGlb(bytes.data(), bytes.size(), out, fault);
}

class ModelTest : public MediaTest {};

TEST_F(ModelTest, ATriangleComesOutInTheEnginesAxes) {
    ModelData m;
    std::string fault;
    ASSERT_TRUE(Read(testsupport::TriangleGlb().Write(), m, fault)) << fault;
    // ASSERT, not EXPECT: the lines after it index the first mesh, and a failed ASSERT leaves the
    // test before an empty vector is read.
    ASSERT_EQ(m.meshes.size(), 1u);
    EXPECT_EQ(m.meshes[0].name, "Tri");
    EXPECT_EQ(m.meshes[0].skin, -1);
    const MeshPrimitiveData& p = m.meshes[0].primitives[0];
    ASSERT_EQ(p.vertices.size(), 3u);
    // glTF's +X is the model's left: mirrored into the engine's left, -X.
    EXPECT_FLOAT_EQ(p.vertices[1].position.x, -1);
    EXPECT_FLOAT_EQ(p.vertices[2].position.y, 1);
    // Only X is mirrored, so a normal along -Z comes through with its Z unchanged.
    EXPECT_FLOAT_EQ(p.vertices[0].normal.z, -1);
    // Mirroring one axis turns a triangle inside out. Swapping its last two corners, 0, 1, 2 to 0,
    // 2, 1, makes it face outward again; without the swap back-face culling would hide the front.
    EXPECT_EQ(p.indices, (std::vector<uint32_t>{0, 2, 1})) << "the winding turned back with the mirror";
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(p.material, 0);
    EXPECT_EQ(m.materials[0].baseColor, (Color{1, 0, 0, 1}));
    ASSERT_EQ(m.nodes.size(), 1u);
    // Node translations need the same mirror as the vertices. With only one of the two mirrored,
    // the mesh would stand on the wrong side of its origin.
    EXPECT_FLOAT_EQ(m.nodes[0].local.translation.x, -1);
    EXPECT_EQ(m.nodes[0].mesh, 0);
}

TEST_F(ModelTest, ASkeletonIsAFlatPoseArrayParentsFirst) {
    ModelData m;
    std::string fault;
    ASSERT_TRUE(Read(testsupport::SkinnedBarGlb().Write(), m, fault)) << fault;
    ASSERT_EQ(m.skins.size(), 1u);
    const SkinData& s = m.skins[0];
    EXPECT_EQ(s.jointNames, (std::vector<std::string>{"Root", "Tip"}));
    // -1 marks the root, and a parent's index is lower than its child's. One forward pass can
    // therefore build the world pose, since the parent is done before the child needs it.
    EXPECT_EQ(s.parents, (std::vector<int>{-1, 0}));
    EXPECT_FLOAT_EQ(s.restPose[1].translation.y, 1);
    // Element 13 is the y translation of a column-major 4x4 matrix. Tip rests at y = 1, so its
    // inverse bind moves by -1, while Root's moves by 0. If the joints were reordered without
    // their matrices, these two values would be swapped.
    EXPECT_FLOAT_EQ(s.inverseBind[1][13], -1) << "Tip's inverse bind follows it to index 1";
    EXPECT_FLOAT_EQ(s.inverseBind[0][13], 0);
    ASSERT_EQ(m.meshes[0].skin, 0);
    const auto& v = m.meshes[0].primitives[0].vertices;
    // Vertex joint numbers have to be rewritten along with the joint order. Kept as in the file,
    // the bottom vertex would follow Tip and the top one Root.
    EXPECT_EQ(v[0].joints[0], 0) << "file joint 1 (Root) is joint 0 now";
    EXPECT_EQ(v[2].joints[0], 1);
    EXPECT_FLOAT_EQ(v[2].weights[0], 1);
    EXPECT_FLOAT_EQ(v[0].normal.Magnitude(), 1) << "normals made when the file has none";
    EXPECT_EQ(m.nodes.size(), 1u) << "only the node that is no joint";
    ASSERT_EQ(m.animations.size(), 1u);
    const AnimationData& a = m.animations[0];
    EXPECT_EQ(a.name, "Bend");
    EXPECT_FLOAT_EQ(a.length, 1);
    ASSERT_EQ(a.channels.size(), 1u);
    EXPECT_EQ(a.channels[0].joint, 1);
    EXPECT_EQ(a.channels[0].path, ChannelPath::Rotation);
    // Two keys of four quaternion parts give 8 values. Index 6 is 1 * 4 + 2, the z part of the
    // second key; its size 0.7071 is sin(45 degrees), so the key is a turn of 90 degrees.
    ASSERT_EQ(a.channels[0].values.size(), 8u);
    EXPECT_NEAR(a.channels[0].values[6], -0.7071068f, 1e-6) << "a turn about Z turns the other way in mirrored axes";
}

// Each case breaks one thing in a good file; each must be refused with its fault named.
TEST_F(ModelTest, BrokenAndHostileFilesAreRefusedWithTheirFault) {
    using Edit = std::function<void(Glb&)>;
    using Bytes = std::function<void(std::vector<uint8_t>&)>;
    // One way to damage a file: edit changes the document before it is written, bytes changes the
    // finished file, and a null one is skipped. The fault is a part of the expected message, not
    // the whole of it.
    struct Case {
        const char* what;
        bool skinned;
        Edit edit;
        Bytes bytes;
        const char* fault;
    };
    // The return type must be written out. A deduced one would return a copy of the primitive, and
    // the cases would edit that copy and leave the file good.
    auto mesh = [](Glb& g) -> json& { return g.doc["meshes"][0]["primitives"][0]; };
    // A GLB file has its magic at byte 0, version at 4, total length at 8 and the JSON chunk's
    // length at 12, little-endian. Setting byte 13 to 0x7f makes that chunk at least 0x7f00 =
    // 32512 bytes long, more than this small file has. In the overflow case, 2^62 elements of 4
    // bytes, or of a multiple of 4, come to a multiple of 2^64, which wraps to 0 in 64 bits; a
    // check of the product alone would let it pass.
    const std::vector<Case> cases = {
        {"cut short", false, nullptr, [](auto& b) { b.resize(b.size() - 8); }, "length other than the file's"},
        {"not glTF", false, nullptr, [](auto& b) { b[0] = 'x'; }, "no glTF magic"},
        {"JSON chunk past the end", false, nullptr, [](auto& b) { b[13] = 0x7f; }, "JSON chunk runs past"},
        {"version 1", false, nullptr, [](auto& b) { b[4] = 1; }, "version 1"},
        {"accessor past its view", false, [](Glb& g) { g.doc["accessors"][0]["count"] = 4; }, nullptr, "past its buffer view"},
        {"accessor offset past its view", false, [](Glb& g) { g.doc["accessors"][0]["byteOffset"] = 1u << 31; }, nullptr,
         "past its buffer view"},
        {"view past its buffer", false, [](Glb& g) { g.doc["bufferViews"][0]["byteLength"] = 4096; }, nullptr,
         "runs past its buffer"},
        {"a count that overflows", false, [](Glb& g) { g.doc["accessors"][0]["count"] = 1ull << 62; }, nullptr, "elements"},
        {"index out of range", false,
         [](Glb& g) {
             // Three 16-bit indices, 6 bytes, written over the triangle's own. The count and the
             // view stay right, so only reading the index values can find the 7.
             const uint16_t bad[3] = {0, 1, 7};
             std::memcpy(g.bin.data() + g.doc["bufferViews"][2]["byteOffset"].get<size_t>(), bad, 6);
         },
         nullptr, "index 7 past its 3 vertices"},
        {"a broken triangle list", false, [](Glb& g) { g.doc["accessors"][2]["count"] = 2; }, nullptr, "not whole triangles"},
        {"lines, not triangles", false, [&](Glb& g) { mesh(g)["mode"] = 1; }, nullptr, "not made of triangles"},
        {"a material that is not there", false, [&](Glb& g) { mesh(g)["material"] = 5; }, nullptr, "material that is not there"},
        {"no positions", false, [&](Glb& g) { mesh(g)["attributes"].erase("POSITION"); }, nullptr, "no positions"},
        {"a position that is not a number", false,
         [](Glb& g) {
             // NaN compares false with every number, so a test such as x > limit would not catch
             // it; the reader has to ask for finite values.
             const float nan = std::nanf("");
             std::memcpy(g.bin.data(), &nan, 4);
         },
         nullptr, "finite"},
        {"a cyclic node graph", false,
         [](Glb& g) {
             // A and B are each other's child, so each has exactly one parent and counting parents
             // finds nothing wrong. There is no root either, and a walk down the children would
             // never end.
             g.doc["nodes"] = {{{"name", "A"}, {"children", {1}}}, {{"name", "B"}, {"children", {0}}}};
         },
         nullptr, "cycle"},
        {"a node with two parents", false,
         [](Glb& g) {
             // Nodes 0 and 1 both claim node 2. There is no cycle here, but one parent index per
             // node could not hold both.
             g.doc["nodes"] = {{{"children", {2}}}, {{"children", {2}}}, {{"mesh", 0}}};
         },
         nullptr, "more than one parent"},
        {"a node that is its own child", false, [](Glb& g) { g.doc["nodes"][0]["children"] = {0}; }, nullptr,
         "more than one parent"},
        {"a child that is not there", false, [](Glb& g) { g.doc["nodes"][0]["children"] = {9}; }, nullptr,
         "child that is not there"},
        {"hundreds of joints", true,
         [](Glb& g) {
             json joints = json::array();
             // The skinned file has three nodes, two joints and the one that is no joint, so the
             // first node added here gets index 3 and the joint list counts on from there.
             for (int i = 0; i < 300; ++i) {
                 g.doc["nodes"].push_back({{"name", "J" + std::to_string(i)}});
                 joints.push_back(3 + i);
             }
             g.doc["skins"][0]["joints"] = joints;
             // The two matrices must go, or the file would also have too few inverse binds for its
             // 300 joints and could be refused for that instead.
             g.doc["skins"][0].erase("inverseBindMatrices");
         },
         nullptr, "300 joints"},
        {"a joint index past the skin", true, [](Glb& g) { g.bin[g.doc["bufferViews"][2]["byteOffset"].get<size_t>()] = 9; },
         nullptr, "names joint 9"},
        {"inverse binds for fewer joints", true, [](Glb& g) { g.doc["accessors"][4]["count"] = 1; }, nullptr,
         "1 inverse binds for 2 joints"},
        {"a joint listed twice", true,
         [](Glb& g) {
             // Two entries still match the two inverse binds, which leaves the repeated joint as
             // the one thing wrong.
             g.doc["skins"][0]["joints"] = {0, 0};
         },
         nullptr, "a joint twice"},
        {"keys and values that disagree", true, [](Glb& g) { g.doc["accessors"][6]["count"] = 1; }, nullptr,
         "1 values for 2 keys"},
        {"times that go back", true,
         [](Glb& g) {
             // Two float key times, 8 bytes, in falling order. A search for the keys around a
             // given time relies on ascending times.
             const float back[2] = {1, 0};
             std::memcpy(g.bin.data() + g.doc["bufferViews"][5]["byteOffset"].get<size_t>(), back, 8);
         },
         nullptr, "not ascending"},
        {"an outside file", false, [](Glb& g) { g.bufferUri = "../../../etc/passwd"; }, nullptr, "outside file"},
        {"a data URI", false, [](Glb& g) { g.bufferUri = "data:application/octet-stream;base64,AAAA"; }, nullptr, "data URI"},
        {"an image by URI", false,
         [](Glb& g) {
             g.doc["images"] = {{{"uri", "../../etc/passwd"}}};
         },
         nullptr, "refers to a URI"},
        {"an image that is no image", false,
         [](Glb& g) {
             // 13 is the length of the text without its closing zero. The type below claims PNG,
             // so the refusal has to come from looking at the bytes and not from the declared
             // type.
             const int view = g.AddView("not a picture", 13);
             g.doc["images"] = {{{"bufferView", view}, {"mimeType", "image/png"}}};
         },
         nullptr, "not a PNG or JPEG"},
        {"a required extension", false, [](Glb& g) { g.doc["extensionsRequired"] = {"EXT_meshopt_compression"}; }, nullptr,
         "requires the extension EXT_meshopt_compression"},
        {"JSON nested a thousand deep", false,
         [](Glb& g) { g.doc["extras"] = json::parse(std::string(1000, '[') + std::string(1000, ']')); }, nullptr, "nests deeper"},
        {"a second buffer", false,
         [](Glb& g) {
             g.doc["buffers"] = {{{"byteLength", 4}}, {{"byteLength", 4}}};
         },
         nullptr, "2 buffers"},
        {"a sparse accessor", false,
         [](Glb& g) {
             g.doc["accessors"][0]["sparse"] = {
                 {"count", 1}, {"indices", {{"bufferView", 2}, {"componentType", 5123}}}, {"values", {{"bufferView", 0}}}};
         },
         nullptr, "sparse"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Glb g = c.skinned ? testsupport::SkinnedBarGlb() : testsupport::TriangleGlb();
        // Edits come before Write, so the lengths in the written file fit the changed content and
        // only the intended fault remains. Byte changes come after it, so nothing puts them right
        // again.
        if (c.edit) c.edit(g);
        std::vector<uint8_t> bytes = g.Write();
        if (c.bytes) c.bytes(bytes);
        ModelData m;
        std::string fault;
        EXPECT_FALSE(Read(bytes, m, fault));
        // Checking the text as well as the refusal matters: a case refused for some other reason
        // would otherwise pass without testing its own check.
        EXPECT_NE(fault.find(c.fault), std::string::npos) << "fault: " << fault;
        EXPECT_TRUE(m.meshes.empty() && m.skins.empty() && m.nodes.empty()) << "nothing half read is kept";
    }
}

// A broken file named by a renderer: one line naming the file and its fault, nothing drawn,
// and the file is not read again by the next renderer naming it.
TEST_F(ModelTest, ABrokenFileLogsOneLineAndDrawsNothing) {
    std::vector<uint8_t> bytes = testsupport::TriangleGlb().Write();
    bytes[0] = 'x';
    WriteBytes(Asset("Models/Broken.glb"), bytes);
    WriteBytes(Asset("Models/Good.glb"), testsupport::TriangleGlb().Write());
    Log::StartCapture();
    auto* first = SceneObject::Create("A")->AddComponent<ModelRenderer>();
    first->model = "Models/Broken";
    auto* second = SceneObject::Create("B")->AddComponent<ModelRenderer>();
    second->model = "Models/Broken";
    // The two renderers ask through different calls, the asset in one and the mesh in the other.
    // Both have to reach the same failed load and give null.
    EXPECT_EQ(first->loaded(), nullptr);
    EXPECT_EQ(second->meshData(), nullptr);
    int lines = 0;
    for (const Log::Line& l : Log::Captured())
        if (l.level == LogLevel::Error) {
            ++lines;
            EXPECT_NE(l.text.find("Broken.glb"), std::string::npos) << l.text;
            EXPECT_NE(l.text.find("no glTF magic"), std::string::npos) << l.text;
        }
    EXPECT_EQ(lines, 1);
    auto* good = SceneObject::Create("C")->AddComponent<ModelRenderer>();
    good->model = "Models/Good";
    // The mesh is picked by name within the model. Changing the name after a successful lookup, as
    // is done below, must change the answer, so an earlier result may not be kept under the old
    // name.
    good->mesh = "Tri";
    ASSERT_NE(good->meshData(), nullptr);
    EXPECT_FALSE(good->skinned());
    good->mesh = "Nothing";
    EXPECT_EQ(good->meshData(), nullptr) << "a mesh the file does not have";
    Log::StopCapture();
}

// Models read ahead on helper threads: the load takes the same asset and logs the same line
// for a broken or missing file as a load that reads it then.
TEST_F(ModelTest, ModelsReadAheadLoadAsWhenReadAtTheirFirstUse) {
    std::vector<uint8_t> broken = testsupport::TriangleGlb().Write();
    broken[0] = 'x';
    WriteBytes(Asset("Models/Broken.glb"), broken);
    WriteBytes(Asset("Models/Good.glb"), testsupport::TriangleGlb().Write());
    WriteBytes(Asset("Models/Plain.glb"), testsupport::TriangleGlb().Write());
    // Plain is left out on purpose: it is read at its first use and gives the result that the
    // read-ahead one is compared with.
    ReadModelsAhead({"Models/Good", "Models/Broken", "Models/Absent"});
    // Capture starts only after the read-ahead was asked for. A helper thread that logged the
    // broken file early would break one of the two counts below, the 0 before its load or the 1
    // after it.
    Log::StartCapture();
    auto ahead = Resources::Load<ModelAsset>("Models/Good");
    auto plain = Resources::Load<ModelAsset>("Models/Plain");
    ASSERT_TRUE(ahead && plain);
    EXPECT_TRUE(ahead->fault.empty()) << ahead->fault;
    ASSERT_EQ(ahead->data.meshes.size(), plain->data.meshes.size());
    EXPECT_EQ(ahead->data.meshes[0].primitives[0].indices, plain->data.meshes[0].primitives[0].indices);
    EXPECT_EQ(ahead->meshBounds.size(), plain->meshBounds.size());
    EXPECT_EQ(Log::Captured().size(), 0u);
    auto bad = Resources::Load<ModelAsset>("Models/Broken");
    // A broken file still gives an asset, with its fault filled in, while a missing file gives
    // null. Callers therefore have to look at the fault and not only at the pointer.
    ASSERT_NE(bad, nullptr);
    EXPECT_NE(bad->fault.find("no glTF magic"), std::string::npos) << bad->fault;
    ASSERT_EQ(Log::Captured().size(), 1u);
    EXPECT_NE(Log::Captured()[0].text.find("Broken.glb"), std::string::npos) << Log::Captured()[0].text;
    EXPECT_NE(Log::Captured()[0].text.find("no glTF magic"), std::string::npos) << Log::Captured()[0].text;
    EXPECT_EQ(Resources::Load<ModelAsset>("Models/Absent"), nullptr);
    EXPECT_TRUE(Log::CapturedContains("resource not found: \"Models/Absent\""));
    Log::StopCapture();
}

}  // namespace
}  // namespace mediatest
