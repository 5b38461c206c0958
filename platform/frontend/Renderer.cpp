/*
 * Draws a frame: the scene through the main camera, then the UI over it. Visible objects are
 * gathered into instance lists per shape, shadow casters go into a depth texture seen from the
 * sun, and the lit meshes, blob shadows where there is no map, lines and particles follow. One
 * streaming buffer carries the mesh instances and is refilled before each draw; UI quads collect
 * until the texture changes. Textures, text images and model buffers are cached by last use and
 * dropped after a while. The window's GL context must be current throughout.
 */
#include "platform/frontend/Renderer.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <unordered_map>

#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/media/Texture.h"
#include "platform/engine/render/BlobShadow.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Light.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/ModelRenderer.h"
#include "platform/engine/render/ParticleSystem.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/RawImage.h"
#include "platform/engine/ui/RectLayout.h"
#include "platform/engine/ui/Selectable.h"
#include "platform/engine/ui/Slider.h"
#include "platform/engine/ui/Sprite.h"
#include "platform/engine/ui/Text.h"
#include "platform/engine/ui/Toggle.h"
#include "platform/frontend/GlProgram.h"
#include "platform/frontend/Matrix.h"
#include "platform/frontend/Meshes.h"
#include "platform/frontend/ModelMeshes.h"
#include "platform/frontend/RenderChoices.h"
#include "platform/frontend/SceneSweep.h"

namespace frontend {
namespace {
using namespace engine;

// Meshes, primitive shapes and model meshes alike, are drawn instanced, one draw call per
// shape or model primitive: each instance brings its model matrix and tint. A skinned mesh
// (SKINNED) is one draw of its own with its joints' world-from-bind matrices as uniform rows.
// Colours are linear inside; the sun, a sky and ground ambient and a rim light them, and the
// result is encoded for the display.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in vec4 aTint;
layout(location = 7) in vec4 aColor;
layout(location = 8) in vec2 aUv;
#ifdef SKINNED
layout(location = 9) in uvec4 aJoints;
layout(location = 10) in vec4 aWeights;
uniform vec4 uJoints[3 * MAX_JOINTS];  // the rows of each joint's 3x4 matrix
#endif
uniform mat4 uViewProjection;
uniform mat4 uShadowMatrix;  // world to the shadow map's texture space
uniform vec4 uMaterial;
uniform vec3 uLightDir;
uniform vec3 uSunColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uEye;
out highp vec4 vShadow;
out vec3 vAmbient;
out vec3 vSun;
out vec3 vRim;
out vec4 vColor;
out vec2 vUv;
void main() {
#ifdef SKINNED
    vec4 r0 = vec4(0.0), r1 = vec4(0.0), r2 = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
        int j = int(aJoints[i]) * 3;
        float w = aWeights[i];
        r0 += w * uJoints[j];
        r1 += w * uJoints[j + 1];
        r2 += w * uJoints[j + 2];
    }
    vec4 p = vec4(aPos, 1.0);
    vec3 world = vec3(dot(r0, p), dot(r1, p), dot(r2, p));
    vec3 normal = vec3(dot(r0.xyz, aNormal), dot(r1.xyz, aNormal), dot(r2.xyz, aNormal));
#else
    vec3 world = (aModel * vec4(aPos, 1.0)).xyz;
    // The model is rotation times scale, so its inverse transpose is the model with each
    // column divided by its squared length: no matrix inverse per vertex.
    mat3 m = mat3(aModel);
    vec3 squaredScale = max(vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2])), vec3(1e-12));
    vec3 normal = m * (aNormal / squaredScale);
#endif
    gl_Position = uViewProjection * vec4(world, 1.0);
    vShadow = uShadowMatrix * vec4(world, 1.0);
    vColor = aTint * aColor * uMaterial;
    vUv = aUv;
    // Lit per vertex (low-poly faces are flat): the sun, a sky and ground ambient, and a rim
    // on the outlines of standing things (none on the ground seen at a slant).
    vec3 n = normalize(normal);
    vAmbient = mix(uGround, uSky, n.y * 0.5 + 0.5);
    vSun = uSunColor * max(dot(n, -uLightDir), 0.0);
    float edge = 1.0 - max(dot(n, normalize(uEye - world)), 0.0);
    vRim = uSky * (edge * edge * edge * 0.3 * (1.0 - max(n.y, 0.0)));
})";
// Colours are linear inside; the shadow map's filtered comparison shades the sun's share
// (outside its box, in the sun), and the result is encoded for the display.
const char* kMeshFragment = R"(
in highp vec4 vShadow;
in vec3 vAmbient;
in vec3 vSun;
in vec3 vRim;
in vec4 vColor;
in vec2 vUv;
uniform sampler2D uTex;
uniform bool uTextured;
uniform highp sampler2DShadow uShadowMap;
out vec4 fragColor;
void main() {
    vec4 base = vColor;
    if (uTextured) base *= texture(uTex, vUv);
    highp vec3 s = vShadow.xyz;
    float sun = 1.0;
    if (all(greaterThan(s, vec3(0.0))) && all(lessThan(s, vec3(1.0)))) sun = mix(0.25, 1.0, texture(uShadowMap, s));
    vec3 lit = base.rgb * (vAmbient + vSun * sun) + vRim * base.a;
    // Gamma 2 each way: a square root here, a square on the way in, cheap on a phone.
    fragColor = vec4(sqrt(max(lit, vec3(0.0))), base.a);
})";
// The shadow map's depth pass: the mesh shaders' positions, no colour.
const char* kDepthFragment = R"(
out vec4 fragColor;
void main() { fragColor = vec4(1.0); })";
// Blob shadows: a unit square on the ground per instance (its model matrix, its darkness in the
// tint's alpha), black fading out to the inscribed ellipse's edge, blended over what is drawn.
const char* kBlobVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 2) in mat4 aModel;
layout(location = 6) in vec4 aTint;
uniform mat4 uViewProjection;
out vec2 vAt;
out float vDarkness;
void main() {
    vAt = aPos.xz * 2.0;
    vDarkness = aTint.a;
    gl_Position = uViewProjection * (aModel * vec4(aPos, 1.0));
})";
const char* kBlobFragment = R"(
in vec2 vAt;
in float vDarkness;
out vec4 fragColor;
void main() {
    float d = dot(vAt, vAt);
    fragColor = vec4(0.0, 0.0, 0.0, vDarkness * (1.0 - smoothstep(0.2, 1.0, d)));
})";
// Lines and particles: unlit, already in world space.
const char* kFlatVertex = R"(
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProjection;
void main() { gl_Position = uViewProjection * vec4(aPos, 1.0); })";
// The colour is written as given, with no square root at the end as in the mesh shader, so it is a
// display colour and not a linear one.
const char* kFlatFragment = R"(
uniform vec4 uColor;
out vec4 fragColor;
void main() { fragColor = uColor; })";
// Positions are in pixels with the origin at the bottom left and y up: on an 800 x 600 screen,
// (400, 300) / uScreen * 2 - 1 gives (0, 0), the middle of clip space.
const char* kUiVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
    vUv = aUv;
    vColor = aColor;
})";
// Plain coloured quads use this shader too, with the 1 x 1 white texture bound, so the product is
// just their colour.
const char* kUiFragment = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() { fragColor = vColor * texture(uTex, vUv); })";

// Sizes the arrays indexed by a PrimitiveType value, so a new shape needs a radius in
// kBoundingRadius and an upload in Init as well.
constexpr int kPrimitiveCount = 6;                 // the shapes of PrimitiveType
constexpr int kVertexFloats = 6;                   // position, then normal
constexpr int kModelFloats = 16;                   // a 4x4 model matrix
// 20 floats, 80 bytes an instance. The stride in SetInstanceLayout, what PushInstance appends and
// the divisions that count instances all rest on it.
constexpr int kInstanceFloats = kModelFloats + 4;  // model matrix, then colour
// Clears the frame while no camera draws it.
constexpr Color kNoCameraBackground{0.12f, 0.13f, 0.16f, 1};
// The way light travels (steeply down, a little across) in a scene without a directional light.
constexpr Vector3 kDefaultLightDirection{0.35f, -1.0f, 0.45f};
constexpr int kEvictEveryFrames = 60;  // unused textures are looked for about once a second
// Joints a skinned mesh's uniform rows hold (three vec4 a joint: 192 of the 256 vertex
// uniform vectors OpenGL ES 3.0 and WebGL 2 guarantee); the loader refuses more.
constexpr int kMaxJoints = 64;
// The ambient light from the sky (times the camera's background) and from the ground, and
// the sun's share of a directional light's intensity; linear.
constexpr float kSkyShare = 0.3f;
constexpr Vector3 kGroundLight{0.16f, 0.14f, 0.11f};
// A white sun of intensity 1 adds at most 0.72 to a white surface facing it, about 0.85 on screen
// after the shader's square root; the ambient light comes on top.
constexpr float kSunShare = 0.72f;
// The sun's shadow map: a square of the ground round what the camera follows (or ahead of a
// camera that follows nothing), in texels of this many.
constexpr int kShadowMapSize = 1024;
// The square is 32 metres wide over 1024 texels, so a texel covers about 3 centimetres; a larger
// value reaches further with coarser shadow edges.
constexpr float kShadowHalfWidth = 16;   // metres
// The light's viewpoint stands half of this, 40 metres, back from the centre, and the map ends 40
// metres beyond it.
constexpr float kShadowDepth = 80;       // metres along the light, centred on the square
constexpr float kShadowAhead = 12;       // metres ahead of a camera without a focus
constexpr float kSlabThickness = 0.25f;  // metres: thinner flat shapes cast no shadow
// Metres above the object's origin: over the road, its stripes and the pavements that the
// things standing at ground level sink into a little.
constexpr float kBlobLift = 0.12f;

// Where the file cannot be opened, Font warns once and texts are left out while the rest is still
// drawn.
const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kBoldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Compared on every 60th frame and needing a gap of more than 120, so an entry whose source still
// lives goes 121 to 180 frames after its last use.
constexpr int kEvictAfterFrames = 120;

// A shape's static vertex array and buffer; `vertices` is the count that the draw call takes, not
// the number of floats.
struct MeshBuffer {
    GLuint vao = 0, vbo = 0;
    GLsizei vertices = 0;
};

// A cached GL texture. Engine textures fill in `version` and `source` so that changes are noticed;
// rendered texts leave them empty, since the text itself is part of their cache key.
struct GpuTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    uint64_t version = 0;
    std::weak_ptr<Texture> source;
    int lastUsed = 0;
};

// Radius round its centre of each primitive mesh at unit scale, by PrimitiveType.
constexpr float kBoundingRadius[kPrimitiveCount] = {0.5f, 1.0f, 1.1181f, 0.8661f, 7.0711f, 0.7072f};

// The six planes of the view volume of a view-projection matrix, pointing inwards.
struct Frustum {
    // Each plane as a, b, c, d: a*x + b*y + c*z + d is the distance from it in world units,
    // negative on the outside.
    float planes[6][4];
    // Takes the planes straight from the matrix. A point is inside when -w <= x <= w in clip
    // space, so the left plane is row 3 plus row 0 and the right one row 3 minus row 0; y and z go
    // the same way.
    explicit Frustum(const Mat4& vp) {
        auto row = [&](int r, int c) { return vp.m[c * 4 + r]; };
        for (int axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                float* p = planes[axis * 2 + side];
                const float sign = side == 0 ? 1.0f : -1.0f;
                for (int c = 0; c < 4; ++c) p[c] = row(3, c) + sign * row(axis, c);
                // Scaled to a unit normal so that MayContain can compare the result with a radius;
                // a zero normal is left alone rather than divided by.
                const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                if (length > 0)
                    for (float& v : std::span<float>(p, 4)) v /= length;
            }
    }
    // False once the sphere lies wholly behind one plane. A sphere just outside a corner of the
    // view can still pass, which costs a needless draw but loses nothing visible.
    bool MayContain(Vector3 centre, float radius) const {
        for (const auto& p : planes)
            if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -radius) return false;
        return true;
    }
};

// Pixel position, texture coordinates, colour. The attribute offsets in Init repeat this order by
// hand, so the two must change together.
struct UiVertex {
    float x, y, u, v, r, g, b, a;
};

}  // namespace

// The GL objects, the caches and the lists rebuilt each frame. The lists are members so that their
// memory is reused from one frame to the next.
struct Renderer::Impl {
    Window& window;
    // Refers to the window's table, so the window has to outlive the renderer. Declared before
    // `models`, which is constructed from it.
    const GlApi& gl;
    GlProgram meshProgram, skinnedProgram, flatProgram, uiProgram, depthProgram, depthSkinnedProgram, blobProgram;
    GLuint shadowTexture = 0, shadowFbo = 0;
    Mat4 shadowMatrix;
    // Set by GatherMeshInstances and read by NearShadow and ShadowViewProjection, so gathering
    // comes before the shadow pass.
    Vector3 shadowCentre;
    // Where uTextured sits in the mesh program in use; UseMeshProgram renews it, as the location
    // may differ between programs.
    GLint texturedUniform = -1;
    // True when the map was asked for and its framebuffer turned out complete; otherwise blob
    // shadows are drawn.
    bool shadows = false;
    ModelMeshes models;
    // Static model primitives, instanced: the primitive, then kInstanceFloats per instance.
    struct ModelBatch {
        // Points into `models`, which is why the batches are cleared after models have been
        // evicted.
        const GpuPrimitive* primitive = nullptr;
        std::vector<float> instances, casters;
    };
    std::vector<ModelBatch> modelBatches;
    // The place of each primitive's batch in modelBatches. An index stays right when the vector
    // grows and moves its elements, where a pointer would not.
    std::unordered_map<const GpuPrimitive*, size_t> batchOf;
    struct SkinnedDraw {
        // This and `joints` are borrowed, not owned, and serve for one frame: GatherModels empties
        // the list before filling it again.
        const std::vector<GpuPrimitive>* primitives;
        std::span<const Matrix4> joints;
        Color tint;
        bool casts;
    };
    std::vector<SkinnedDraw> skinnedDraws;
    std::vector<float> jointRows;
    MeshBuffer primitives[kPrimitiveCount];
    MeshBuffer blobQuad;
    std::vector<float> blobs;  // kInstanceFloats per blob shadow in view
    GLuint dynamicVao = 0, dynamicVbo = 0, uiVao = 0, uiVbo = 0, instanceVbo = 0, white = 0;
    // Per primitive shape: kInstanceFloats for each instance, those casting shadows apart.
    std::vector<float> instances[kPrimitiveCount], casters[kPrimitiveCount];
    std::vector<float> dynamicVertices;
    std::vector<UiVertex> uiVertices;
    // The texture that the quads waiting in uiVertices belong to.
    GLuint batchTexture = 0;
    // Keyed by address without keeping the texture alive; Upload checks `source` to tell a new
    // texture at a reused address.
    std::unordered_map<const Texture*, GpuTexture> textures;
    std::unordered_map<std::string, GpuTexture> texts;
    // By pixel size and boldness. A font that failed to open is kept as null, so it is not tried
    // again for every text.
    std::map<std::pair<int, bool>, TTF_Font*> fonts;
    // The object that shows a slider's fill, with its slider, and below the same for a toggle's
    // mark; DrawUi rebuilds both.
    std::unordered_map<const SceneObject*, const Slider*> sliderFills;
    std::unordered_map<const SceneObject*, const Toggle*> toggleMarks;
    SceneSweep sweep;
    FrameStats stats;
    int frame = 0;
    bool fontWarned = false;

    Impl(Window& w) : window(w), gl(w.gl()), models(gl) {}

    // Fonts are closed before TTF_Quit ends the library they came from. `models` frees its own
    // buffers after this body has run, so the context must still be current then.
    ~Impl() {
        for (auto& [k, t] : textures) gl.DeleteTextures(1, &t.id);
        for (auto& [k, t] : texts) gl.DeleteTextures(1, &t.id);
        for (auto& [k, f] : fonts)
            if (f) TTF_CloseFont(f);
        if (TTF_WasInit()) TTF_Quit();
        meshProgram.Destroy();
        skinnedProgram.Destroy();
        depthProgram.Destroy();
        depthSkinnedProgram.Destroy();
        if (shadowFbo) gl.DeleteFramebuffers(1, &shadowFbo);
        if (shadowTexture) gl.DeleteTextures(1, &shadowTexture);
        flatProgram.Destroy();
        uiProgram.Destroy();
        blobProgram.Destroy();
    }

    // A shader that fails to build is fatal and fills `why`. A shadow map or font library that
    // cannot be had costs the shadows or the text, and the result is still true.
    bool Init(bool shadowMap, std::string& why) {
        std::string log;
        // The defines follow the version line because GLSL wants #version first. They turn the
        // same vertex source into its skinned form.
        const std::string skinnedHeader =
            std::string(window.shaderHeader()) + "#define SKINNED\n#define MAX_JOINTS " + std::to_string(kMaxJoints) + "\n";
        if (!meshProgram.Build(gl, window.shaderHeader(), kMeshVertex, kMeshFragment, log) ||
            !skinnedProgram.Build(gl, skinnedHeader.c_str(), kMeshVertex, kMeshFragment, log) ||
            !depthProgram.Build(gl, window.shaderHeader(), kMeshVertex, kDepthFragment, log) ||
            !depthSkinnedProgram.Build(gl, skinnedHeader.c_str(), kMeshVertex, kDepthFragment, log) ||
            !flatProgram.Build(gl, window.shaderHeader(), kFlatVertex, kFlatFragment, log) ||
            !uiProgram.Build(gl, window.shaderHeader(), kUiVertex, kUiFragment, log) ||
            !blobProgram.Build(gl, window.shaderHeader(), kBlobVertex, kBlobFragment, log)) {
            why = "shaders failed: " + log;
            return false;
        }
        // Made before the uploads, because SetInstanceLayout ties each shape's vertex array to
        // this buffer.
        gl.GenBuffers(1, &instanceVbo);
        // The data goes up while the shape's own buffer is bound: SetInstanceLayout binds
        // instanceVbo in its place, and a BufferData after that would fill the wrong one.
        auto upload = [&](MeshBuffer& b, const std::vector<float>& data) {
            gl.GenVertexArrays(1, &b.vao);
            gl.BindVertexArray(b.vao);
            gl.GenBuffers(1, &b.vbo);
            gl.BindBuffer(GL_ARRAY_BUFFER, b.vbo);
            gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
            SetMeshLayout();
            SetInstanceLayout();
            // From floats to vertices: the quad below has 36 floats, so 6 vertices, two triangles.
            b.vertices = static_cast<GLsizei>(data.size() / kVertexFloats);
        };
        upload(primitives[static_cast<int>(PrimitiveType::Sphere)], meshes::Sphere());
        upload(primitives[static_cast<int>(PrimitiveType::Capsule)], meshes::Capsule());
        upload(primitives[static_cast<int>(PrimitiveType::Cylinder)], meshes::Cylinder());
        upload(primitives[static_cast<int>(PrimitiveType::Cube)], meshes::Cube());
        upload(primitives[static_cast<int>(PrimitiveType::Plane)], meshes::Plane());
        upload(primitives[static_cast<int>(PrimitiveType::Quad)],
               {-0.5f, -0.5f, 0, 0, 0, -1, -0.5f, 0.5f, 0, 0, 0, -1, 0.5f, 0.5f,  0, 0, 0, -1,
                -0.5f, -0.5f, 0, 0, 0, -1, 0.5f,  0.5f, 0, 0, 0, -1, 0.5f, -0.5f, 0, 0, 0, -1});
        // The blob shader reads no normals, but the square carries them to share the layout of the
        // other shapes.
        upload(blobQuad, {-0.5f, 0, -0.5f, 0, 1, 0, -0.5f, 0, 0.5f, 0, 1, 0, 0.5f, 0, 0.5f,  0, 1, 0,
                          -0.5f, 0, -0.5f, 0, 1, 0, 0.5f,  0, 0.5f, 0, 1, 0, 0.5f, 0, -0.5f, 0, 1, 0});
        gl.GenVertexArrays(1, &dynamicVao);
        gl.BindVertexArray(dynamicVao);
        gl.GenBuffers(1, &dynamicVbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, dynamicVbo);
        // No instance layout here: lines and particles are already in world space and go out
        // through plain DrawArrays.
        SetMeshLayout();
        gl.GenVertexArrays(1, &uiVao);
        gl.BindVertexArray(uiVao);
        gl.GenBuffers(1, &uiVbo);
        gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo);
        gl.EnableVertexAttribArray(0);
        // Offsets follow UiVertex: position at byte 0, texture coordinates at 8, colour at 16, 32
        // bytes a vertex.
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(0));
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(2 * sizeof(float)));
        gl.EnableVertexAttribArray(2);
        gl.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(4 * sizeof(float)));
        uint8_t px[4] = {255, 255, 255, 255};
        // Bound wherever a draw has no picture, so that the shaders can multiply by a texture
        // without a special case.
        white = MakeTexture(1, 1, px, 4);
        shadows = shadowMap && MakeShadowMap();
        if (TTF_Init() != 0) Log::Warning(std::string("text disabled: ") + TTF_GetError());
        return true;
    }

    // A depth texture the sun's view is drawn into, read with a filtered comparison.
    bool MakeShadowMap() {
        gl.GenTextures(1, &shadowTexture);
        gl.BindTexture(GL_TEXTURE_2D, shadowTexture);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowMapSize, kShadowMapSize, 0, GL_DEPTH_COMPONENT,
                      GL_UNSIGNED_INT, nullptr);
        // With comparison switched on, linear filtering lets GL blend the results of neighbouring
        // comparisons instead of the depths, which softens the shadows' edges.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A lookup now answers whether the point's depth is at most the stored one, 1 for lit and
        // 0 for shaded, as the fragment shader's sampler2DShadow expects.
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        gl.GenFramebuffers(1, &shadowFbo);
        gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
        // There is no colour attachment, so colour drawing and reading are switched off; GL 3.3
        // can count the framebuffer as incomplete otherwise.
        const GLenum none = GL_NONE;
        gl.DrawBuffers(1, &none);
        gl.ReadBuffer(GL_NONE);
        const bool complete = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Back to the window's framebuffer whatever the outcome, so that later drawing reaches the
        // screen.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!complete) Log::Warning("no shadows: this context cannot draw into a depth texture");
        return complete;
    }

    // The sun's view of a square round the camera's focus, its centre held to whole texels so
    // the shadows' edges do not crawl as the rider moves.
    static Vector3 ShadowCentre(const Camera& cam) {
        // Returned as it is: ShadowViewProjection does the holding to texels, since that needs the
        // light's own axes.
        if (const Transform* f = cam.focus.Get()) return f->position();
        return cam.transform().position() + cam.transform().forward() * kShadowAhead;
    }

    // Whether a shape of this reach can throw a shadow into the map's square (tall things
    // throw theirs some metres off).
    bool NearShadow(Vector3 position, float radius) const {
        const float dx = position.x - shadowCentre.x, dz = position.z - shadowCentre.z;
        // Half the square's diagonal (16 * 1.42, about 22.7), the shape's own radius and 8 metres
        // for long shadows: a shape of radius 1 counts up to about 31.7 metres away, measured
        // along the ground.
        const float reach = kShadowHalfWidth * 1.42f + radius + 8;
        return dx * dx + dz * dz < reach * reach;
    }

    // Orthographic, because sunlight is taken as parallel. The direction must have length 1, as it
    // is also used to step back from the centre by metres.
    Mat4 ShadowViewProjection(Vector3 lightDirection) const {
        Vector3 centre = shadowCentre;
        // With the light nearly vertical, Up would lie along the view and leave no sideways axis,
        // so Forward takes its place.
        const Quaternion q =
            Quaternion::LookRotation(lightDirection, std::fabs(lightDirection.y) > 0.99f ? Vector3::Forward() : Vector3::Up());
        const float texel = 2 * kShadowHalfWidth / kShadowMapSize;
        const Vector3 right = q * Vector3::Right(), up = q * Vector3::Up();
        // How far the centre must shift along the light's right axis to sit on a whole texel. A
        // texel is 0.03125 metres, so a centre at 10.01 is 320.32 texels along and moves by -0.01
        // to 320.
        const float x = std::round(Vector3::Dot(centre, right) / texel) * texel - Vector3::Dot(centre, right);
        const float y = std::round(Vector3::Dot(centre, up) / texel) * texel - Vector3::Dot(centre, up);
        centre = centre + right * x + up * y;
        const Vector3 eye = centre - lightDirection * (kShadowDepth / 2);
        return Orthographic(kShadowHalfWidth, 1, 0, kShadowDepth) * ViewMatrix(eye, q);
    }

    // Everything the camera draws that casts a shadow, from the sun, into the depth texture.
    void DrawShadowMap(const Mat4& lightVp) {
        // Relies on SetSceneDrawState having switched the depth test on, and on depth writes being
        // enabled.
        gl.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        gl.Viewport(0, 0, kShadowMapSize, kShadowMapSize);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.Disable(GL_BLEND);
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        // Pushes the stored depths away from the light, more so on steep faces, so that lit
        // surfaces do not shade themselves in specks.
        gl.PolygonOffset(1.5f, 3.0f);
        depthProgram.Use();
        gl.UniformMatrix4fv(depthProgram.Uniform("uViewProjection"), 1, GL_FALSE, lightVp.m);
        for (int p = 0; p < kPrimitiveCount; ++p) DrawPrimitiveInstances(p, casters[p]);
        // A material of -1 leaves the colour and texture uniforms alone, which the depth program
        // has no use for.
        for (const ModelBatch& b : modelBatches) DrawModelBatch(b, b.casters, -1);
        if (!skinnedDraws.empty()) {
            depthSkinnedProgram.Use();
            gl.UniformMatrix4fv(depthSkinnedProgram.Uniform("uViewProjection"), 1, GL_FALSE, lightVp.m);
            const GLint joints = depthSkinnedProgram.Uniform("uJoints");
            for (const SkinnedDraw& d : skinnedDraws)
                if (d.casts) DrawSkinnedOne(d, joints, -1);
        }
        gl.Disable(GL_POLYGON_OFFSET_FILL);
        // Blending, framebuffer and viewport are put back here, because the mesh pass that follows
        // does not set them itself.
        gl.Enable(GL_BLEND);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, window.width(), window.height());
    }

    // Writes into the bound vertex array and takes the bound array buffer as the source, so
    // callers bind both first.
    void SetMeshLayout() {
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kVertexFloats * sizeof(float), reinterpret_cast<void*>(0));
        gl.EnableVertexAttribArray(1);
        gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kVertexFloats * sizeof(float),
                               reinterpret_cast<void*>(3 * sizeof(float)));
    }

    // A mat4 attribute takes four locations, one a column, so the matrix fills 2 to 5 and the
    // colour 6. A divisor of 1 steps them once an instance instead of once a vertex. Leaves
    // instanceVbo bound.
    void SetInstanceLayout() {
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        const GLsizei stride = kInstanceFloats * sizeof(float);
        for (int i = 0; i < 5; ++i) {  // four matrix columns, then the colour
            gl.EnableVertexAttribArray(2 + i);
            gl.VertexAttribPointer(2 + i, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(i * 4 * sizeof(float)));
            gl.VertexAttribDivisor(2 + i, 1);
        }
    }

    // Expects four bytes a pixel, red first; `pitch` is the length of a row in bytes and may
    // exceed w * 4. Leaves the new texture bound to the active unit.
    GLuint MakeTexture(int w, int h, const uint8_t* rgba, int pitch) {
        GLuint id = 0;
        gl.GenTextures(1, &id);
        gl.BindTexture(GL_TEXTURE_2D, id);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // GL counts this in pixels, hence the division: a pitch of 256 bytes is 64 pixels. It is
        // set back to 0 below because the setting is global and model images are uploaded with
        // tight rows.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
        // Plain RGBA, not sRGB as for the model images: the UI shader shows texels without
        // encoding them at the end.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        return id;
    }

    // The GL texture for an engine texture, uploaded again when its pixels changed.
    const GpuTexture* Upload(const std::shared_ptr<Texture>& tex) {
        // Null means there are no pixels to show; no cache entry is made for it.
        if (!tex || tex->width() <= 0 || tex->height() <= 0 || tex->pixels().empty()) return nullptr;
        GpuTexture& g = textures[tex.get()];
        // A texture can be created at the address of a destroyed one, so the cached source has to
        // be this very object.
        bool stale = g.source.expired() || g.source.lock() != tex;
        if (g.id && (stale || g.version != tex->version() || g.width != tex->width() || g.height != tex->height())) {
            gl.DeleteTextures(1, &g.id);
            g.id = 0;
        }
        if (!g.id) {
            g.id = MakeTexture(tex->width(), tex->height(), tex->pixels().data(), tex->width() * 4);
            g.width = tex->width();
            g.height = tex->height();
            g.version = tex->version();
            g.source = tex;
        }
        g.lastUsed = frame;
        return &g;
    }

    // The size is held to 4..400 before the lookup, so a request for 500 shares the entry of 400.
    // Null when the font cannot be opened.
    TTF_Font* Font(int pixels, bool bold) {
        pixels = std::clamp(pixels, 4, 400);
        auto key = std::make_pair(pixels, bold);
        if (auto it = fonts.find(key); it != fonts.end()) return it->second;
        TTF_Font* f = TTF_WasInit() ? TTF_OpenFont(bold ? kBoldFontPath : kFontPath, pixels) : nullptr;
        if (!f && !fontWarned) {
            fontWarned = true;
            Log::Warning(std::string("no font for text (install fonts-dejavu-core): ") + TTF_GetError());
        }
        fonts[key] = f;
        return f;
    }

    // White text on transparent, tinted when drawn; wrapped at `wrap` pixels when above 0.
    const GpuTexture* TextTexture(const std::string& s, int pixels, bool bold, int wrap) {
        if (s.empty()) return nullptr;
        // All that changes the image is in the key: size 24, bold, no wrap and the text Hi give
        // 24b0|Hi. The colour is left out, so one white image serves every tint.
        std::string key = std::to_string(pixels) + (bold ? "b" : "r") + std::to_string(wrap) + "|" + s;
        if (auto it = texts.find(key); it != texts.end()) {
            it->second.lastUsed = frame;
            return &it->second;
        }
        TTF_Font* f = Font(pixels, bold);
        if (!f) return nullptr;
        SDL_Color c{255, 255, 255, 255};
        SDL_Surface* surface = wrap > 0 ? TTF_RenderUTF8_Blended_Wrapped(f, s.c_str(), c, static_cast<Uint32>(wrap))
                                        : TTF_RenderUTF8_Blended(f, s.c_str(), c);
        if (!surface) return nullptr;
        // ABGR8888 names a packed 32-bit value, whose bytes on a little-endian machine lie red,
        // green, blue, alpha, the order GL_RGBA reads.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(surface);
        if (!rgba) return nullptr;
        GpuTexture g;
        g.id = MakeTexture(rgba->w, rgba->h, static_cast<const uint8_t*>(rgba->pixels), rgba->pitch);
        g.width = rgba->w;
        g.height = rgba->h;
        g.lastUsed = frame;
        SDL_FreeSurface(rgba);
        // Elements of an unordered_map stay in place when others are added, so DrawText can hold
        // several of these pointers at once.
        return &texts.emplace(std::move(key), g).first->second;
    }

    // Draw runs this after the UI has been sent, when nothing waits for these textures any more.
    // Texts go by age alone, engine textures also when their source is gone. erase returns the
    // next entry, so the loops step on only where they keep one.
    void Evict() {
        for (auto it = texts.begin(); it != texts.end();)
            if (frame - it->second.lastUsed > kEvictAfterFrames) {
                gl.DeleteTextures(1, &it->second.id);
                it = texts.erase(it);
            } else ++it;
        for (auto it = textures.begin(); it != textures.end();)
            if (it->second.source.expired() || frame - it->second.lastUsed > kEvictAfterFrames) {
                gl.DeleteTextures(1, &it->second.id);
                it = textures.erase(it);
            } else ++it;
    }

    // ---- 3D ------------------------------------------------------------------------------

    void DrawScene() {
        // The order matters: casters are gathered before the map is drawn, the map before the
        // meshes that read it, and the blended extras come last, over what is already there.
        Camera* cam = Camera::main();
        ClearFrame(cam ? cam->backgroundColor : kNoCameraBackground);
        // The frame has been cleared all the same, and Draw goes on to the UI.
        if (!cam) return;
        const Mat4 vp = ViewProjection(*cam);
        sweep.Gather();
        const SceneLight light = Lighting(*cam);
        SetSceneDrawState();
        GatherMeshInstances(*cam, vp);
        if (shadows) {
            const Mat4 lightVp = ShadowViewProjection(light.direction);
            DrawShadowMap(lightVp);
            // Clip space to the map's texture space.
            const Mat4 toTexture{{0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1}};
            // toTexture halves and adds a half, so -1..1 becomes 0..1 on each axis, depth
            // included. The light's projection is orthographic and leaves w at 1, so the fragment
            // shader needs no divide.
            shadowMatrix = toTexture * lightVp;
        } else {
            shadowMatrix = Mat4{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1, -1, 1}};  // every point outside the map
        }
        DrawMeshInstances(vp, light);
        if (!shadows) DrawBlobShadows(vp);
        DrawLinesAndParticles(cam->transform(), vp);
    }

    // The colour is not passed through Linear, since no shader encodes a clear. Depth writes must
    // be on, or the depth buffer keeps the last frame's values.
    void ClearFrame(Color background) {
        gl.ClearColor(background.r, background.g, background.b, 1);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    Mat4 ViewProjection(const Camera& cam) const {
        const Transform& ct = cam.transform();
        // The max keeps a window of height 0 from dividing by zero.
        float aspect = static_cast<float>(window.width()) / std::max(1, window.height());
        Mat4 proj = cam.orthographic ? Orthographic(cam.orthographicSize, aspect, cam.nearClipPlane, cam.farClipPlane)
                                     : Perspective(cam.fieldOfView, aspect, cam.nearClipPlane, cam.farClipPlane);
        return proj * ViewMatrix(ct.position(), ct.rotation());
    }

    void SetSceneDrawState() {
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LEQUAL);
        // Both faces are drawn, so planes, quads and the strips of lines show whichever way their
        // corners run.
        gl.Disable(GL_CULL_FACE);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }

    // Fills the per-primitive instance lists with the meshes the camera can see: those that
    // cast shadows (opaque, castShadows) apart from the rest.
    void GatherMeshInstances(const Camera& cam, const Mat4& vp) {
        for (auto& list : instances) list.clear();
        for (auto& list : casters) list.clear();
        // Set before the loop, because NearShadow measures from it.
        shadowCentre = ShadowCentre(cam);
        const Frustum frustum(vp);
        const FocusSight sight = cam.Sight();
        for (MeshRenderer* mr : sweep.meshes) {
            const Transform& t = mr->transform();
            const Vector3 position = t.position(), scale = t.lossyScale();
            if (!InView(mr->primitive, position, scale, frustum)) {
                ++stats.culled;
                continue;
            }
            // Scenery the camera looks (or stands) through on a turn would hide the rider.
            if (sight.Blocks(*mr)) {
                ++stats.hidden;
                continue;
            }
            // A plane or a slab (the road, a pavement) lies under what stands on it: nothing for
            // it to shade, and the most texels of the map to fill.
            const float largest = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
            const float thinnest = std::min({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
            // A box 0.1 thick and 8 wide is a slab (0.1 < 0.25 and 0.1 < 0.8); one 0.1 thick and
            // 0.5 long is not, as 0.1 is more than 0.05, and may cast.
            const bool slab = mr->primitive == PrimitiveType::Plane || mr->primitive == PrimitiveType::Quad ||
                              (thinnest < kSlabThickness && thinnest < largest * 0.1f);
            const bool casts = shadows && mr->castShadows && !slab && mr->color.a >= 0.99f &&
                               NearShadow(position, kBoundingRadius[static_cast<int>(mr->primitive)] * largest);
            // Each mesh goes into one list or the other. The scene pass draws both, the shadow
            // pass the casters alone.
            AddInstance(casts ? casters : instances, mr->primitive, ModelMatrix(position, t.rotation(), scale), mr->color);
            ++stats.meshes;
        }
        GatherModels(frustum, sight);
    }

    // Squares each channel to match the square root at the end of the mesh shader: 0.5 becomes
    // 0.25, and under light of strength 1 shows as 0.5 again. Negative values become 0, and alpha
    // is kept because it is coverage, not light.
    static Color Linear(Color c) {
        auto f = [](float v) { return v <= 0 ? 0.0f : v * v; };
        return {f(c.r), f(c.g), f(c.b), c.a};
    }

    // Appends in the order SetInstanceLayout describes to GL: the matrix by columns, then the
    // colour. It converts nothing, so colours for the mesh shaders must be linear already.
    static void PushInstance(std::vector<float>& list, const Mat4& model, Color c) {
        list.insert(list.end(), model.m, model.m + kModelFloats);
        list.insert(list.end(), {c.r, c.g, c.b, c.a});
    }

    // Model meshes: static ones into their primitives' instance lists, posed skinned ones as
    // draws of their own.
    void GatherModels(const Frustum& frustum, const FocusSight& sight) {
        // Batches stay in place with empty lists, so the indices in batchOf remain valid.
        for (ModelBatch& b : modelBatches) {
            b.instances.clear();
            b.casters.clear();
        }
        skinnedDraws.clear();
        for (ModelRenderer* mr : sweep.models) {
            std::shared_ptr<const ModelAsset> asset = mr->asset();
            if (!asset) continue;
            if (!frustum.MayContain(mr->boundsCenter(), mr->boundsRadius())) {
                ++stats.culled;
                continue;
            }
            const Bounds& box = asset->meshBounds[static_cast<size_t>(mr->meshIndex())];
            // Skinned models are exempt from the sight test and stay in the picture even where
            // they stand in the camera's way.
            if (!mr->skinned() && sight.Blocks(mr->transform(), box.center, box.extents)) {
                ++stats.hidden;
                continue;
            }
            // Asked for after the culling, so models out of view are neither uploaded nor stamped
            // as used. Not null, since the asset is not.
            const GpuModel* g = models.Get(asset, instanceVbo, frame);
            const std::vector<GpuPrimitive>& mesh = g->meshes[static_cast<size_t>(mr->meshIndex())];
            const Color tint = Linear(mr->color);
            const bool casts =
                shadows && mr->castShadows && mr->color.a >= 0.99f && NearShadow(mr->boundsCenter(), mr->boundsRadius());
            ++stats.meshes;
            // A mesh without matrices falls through and is drawn by its transform, like the static
            // ones.
            if (std::span<const Matrix4> joints = mr->skinMatrices(); !joints.empty()) {
                skinnedDraws.push_back({&mesh, joints, tint, casts});
                continue;
            }
            const Transform& t = mr->transform();
            const Mat4 model = ModelMatrix(t.position(), t.rotation(), t.lossyScale());
            for (const GpuPrimitive& p : mesh) {
                // try_emplace offers the next free index and leaves an existing entry as it was;
                // the push_back right after puts a batch at that new index.
                auto [it, added] = batchOf.try_emplace(&p, modelBatches.size());
                if (added) modelBatches.push_back({&p, {}, {}});
                ModelBatch& batch = modelBatches[it->second];
                // A see-through material keeps its primitive out of the shadow map even when the
                // rest of the model casts.
                PushInstance(casts && !p.blended ? batch.casters : batch.instances, model, tint);
            }
        }
    }

    // Whether the shape's bounding sphere reaches into the view.
    static bool InView(PrimitiveType primitive, Vector3 position, Vector3 scale, const Frustum& frustum) {
        // The sphere has to cover the longest axis: a cube scaled 1, 4, 1 gets a radius of 0.8661
        // * 4, about 3.46, where its corners reach 2.12. The error is towards drawing too much.
        const float largestScale = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
        return frustum.MayContain(position, kBoundingRadius[static_cast<int>(primitive)] * largestScale);
    }

    static void AddInstance(std::vector<float> (&lists)[kPrimitiveCount], PrimitiveType primitive, const Mat4& model, Color c) {
        PushInstance(lists[static_cast<int>(primitive)], model, Linear(c));
    }

    struct SceneLight {
        Vector3 direction, sun, sky, ground, eye;
    };

    // Takes the first directional light in the list and passes over later ones; with none, a white
    // sun of intensity 1 shines along the default direction.
    SceneLight Lighting(const Camera& cam) const {
        SceneLight l;
        l.direction = kDefaultLightDirection.Normalized();
        Color sun{1, 1, 1, 1};
        float intensity = 1;
        for (Light* light : sweep.lights)
            if (light->type == LightType::Directional) {
                l.direction = light->transform().forward();
                sun = Linear(light->color);
                intensity = light->intensity;
                break;
            }
        l.sun = Vector3{sun.r, sun.g, sun.b} * (intensity * kSunShare);
        const Color bg = Linear(cam.backgroundColor);
        // A background channel of 0.5 is 0.25 when linear and gives a sky light of 0.075.
        l.sky = Vector3{bg.r, bg.g, bg.b} * kSkyShare;
        l.ground = kGroundLight;
        l.eye = cam.transform().position();
        return l;
    }

    // Must run before DrawModelBatch or DrawSkinnedOne is given a material, as it renews
    // texturedUniform. It leaves a neutral state: material white, texturing off, the white texture
    // on unit 0.
    void UseMeshProgram(const GlProgram& program, const Mat4& vp, const SceneLight& l) {
        program.Use();
        gl.UniformMatrix4fv(program.Uniform("uViewProjection"), 1, GL_FALSE, vp.m);
        gl.UniformMatrix4fv(program.Uniform("uShadowMatrix"), 1, GL_FALSE, shadowMatrix.m);
        gl.Uniform3f(program.Uniform("uLightDir"), l.direction.x, l.direction.y, l.direction.z);
        gl.Uniform3f(program.Uniform("uSunColor"), l.sun.x, l.sun.y, l.sun.z);
        gl.Uniform3f(program.Uniform("uSky"), l.sky.x, l.sky.y, l.sky.z);
        gl.Uniform3f(program.Uniform("uGround"), l.ground.x, l.ground.y, l.ground.z);
        gl.Uniform3f(program.Uniform("uEye"), l.eye.x, l.eye.y, l.eye.z);
        gl.Uniform4f(program.Uniform("uMaterial"), 1, 1, 1, 1);
        gl.Uniform1i(program.Uniform("uTex"), 0);
        texturedUniform = program.Uniform("uTextured");
        gl.Uniform1i(texturedUniform, 0);
        // GL does not allow a depth-comparing sampler and a plain one on the same unit in one
        // draw, so the map has unit 1 to itself.
        gl.Uniform1i(program.Uniform("uShadowMap"), 1);
        gl.ActiveTexture(GL_TEXTURE1);
        gl.BindTexture(GL_TEXTURE_2D, shadowTexture);
        // Back to unit 0, because the later BindTexture calls for materials do not choose a unit
        // themselves.
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, white);
    }

    void DrawPrimitiveInstances(int p, const std::vector<float>& list) {
        if (list.empty()) return;
        const MeshBuffer& b = primitives[p];
        gl.BindVertexArray(b.vao);
        // The shape's vertex array already names this buffer, so new contents need no new layout.
        // GL runs its commands in order, so refilling it does not disturb draws already issued.
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(float)), list.data(), GL_STREAM_DRAW);
        gl.DrawArraysInstanced(GL_TRIANGLES, 0, b.vertices, static_cast<GLsizei>(list.size() / kInstanceFloats));
        ++stats.drawCalls;
    }

    // `material` -1: the depth pass, which takes no colour.
    void DrawModelBatch(const ModelBatch& b, const std::vector<float>& list, GLint material) {
        if (list.empty()) return;
        const GpuPrimitive& p = *b.primitive;
        gl.BindVertexArray(p.vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.size() * sizeof(float)), list.data(), GL_STREAM_DRAW);
        if (material >= 0) {
            gl.Uniform4f(material, p.color.r, p.color.g, p.color.b, p.color.a);
            gl.BindTexture(GL_TEXTURE_2D, p.texture ? p.texture : white);
            gl.Uniform1i(texturedUniform, p.texture != 0);
        }
        // The null pointer is an offset of 0 into the index buffer that the vertex array
        // remembers.
        gl.DrawElementsInstanced(GL_TRIANGLES, p.indices, p.indexType, nullptr,
                                 static_cast<GLsizei>(list.size() / kInstanceFloats));
        ++stats.drawCalls;
    }

    // One upload of the joints' rows (a 3x4 matrix each) and one draw per primitive.
    void DrawSkinnedOne(const SkinnedDraw& d, GLint joints, GLint material) {
        const size_t n = std::min(d.joints.size(), static_cast<size_t>(kMaxJoints));
        // The matrices are column-major and the shader wants their top three rows, so the loop
        // transposes them: the x of the translation, element 12 of the matrix, becomes float 3 of
        // its joint.
        jointRows.resize(n * 12);
        for (size_t j = 0; j < n; ++j)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    jointRows[j * 12 + static_cast<size_t>(r * 4 + c)] = d.joints[j][static_cast<size_t>(c * 4 + r)];
        gl.Uniform4fv(joints, static_cast<GLsizei>(n * 3), jointRows.data());
        // The skinned shader places vertices by their joints and ignores this matrix; the identity
        // just fills the layout in front of the tint.
        const float instance[kInstanceFloats] = {1, 0, 0, 0, 0, 1, 0,        0,        0,        0,
                                                 1, 0, 0, 0, 0, 1, d.tint.r, d.tint.g, d.tint.b, d.tint.a};
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        gl.BufferData(GL_ARRAY_BUFFER, sizeof instance, instance, GL_STREAM_DRAW);
        for (const GpuPrimitive& p : *d.primitives) {
            gl.BindVertexArray(p.vao);
            if (material >= 0) {
                gl.Uniform4f(material, p.color.r, p.color.g, p.color.b, p.color.a);
                gl.BindTexture(GL_TEXTURE_2D, p.texture ? p.texture : white);
                gl.Uniform1i(texturedUniform, p.texture != 0);
            }
            gl.DrawElementsInstanced(GL_TRIANGLES, p.indices, p.indexType, nullptr, 1);
            ++stats.drawCalls;
        }
    }

    // One instanced draw call per primitive shape and per model primitive that has
    // instances (casters and the rest apart), then one per posed skinned primitive.
    void DrawMeshInstances(const Mat4& vp, const SceneLight& light) {
        UseMeshProgram(meshProgram, vp, light);
        // The primitive shapes have no vertex colours or texture coordinates.
        gl.VertexAttrib4f(attrib::kColor, 1, 1, 1, 1);
        gl.VertexAttrib4f(attrib::kUv, 0, 0, 0, 0);
        // Before the model batches, which change the material and texture that the shapes need
        // neutral. Casters come first because they are opaque, while the other list may hold
        // see-through meshes that blend over them.
        for (int p = 0; p < kPrimitiveCount; ++p) {
            DrawPrimitiveInstances(p, casters[p]);
            DrawPrimitiveInstances(p, instances[p]);
        }
        const GLint material = meshProgram.Uniform("uMaterial");
        for (const ModelBatch& b : modelBatches) {
            DrawModelBatch(b, b.casters, material);
            DrawModelBatch(b, b.instances, material);
        }
        if (skinnedDraws.empty()) return;
        // Uniforms belong to a program, so the light and the matrices are sent again for this one.
        UseMeshProgram(skinnedProgram, vp, light);
        const GLint skinnedMaterial = skinnedProgram.Uniform("uMaterial"), joints = skinnedProgram.Uniform("uJoints");
        for (const SkinnedDraw& d : skinnedDraws) DrawSkinnedOne(d, joints, skinnedMaterial);
    }

    // Every blob shadow in view in one instanced draw, over the ground already drawn: blended,
    // depth tested but not written, pulled towards the camera so the road does not hide it.
    void DrawBlobShadows(const Mat4& vp) {
        blobs.clear();
        const Frustum frustum(vp);
        for (BlobShadow* b : sweep.blobs) {
            const Transform& t = b->transform();
            const Vector3 scale = t.lossyScale();
            // The blob lies on the ground, so size.y runs along the object's z axis. Absolute
            // values keep a mirrored scale from making a negative size.
            const Vector3 size{std::fabs(b->size.x * scale.x), 1, std::fabs(b->size.y * scale.z)};
            const Vector3 at = t.position() + Vector3{0, kBlobLift, 0};
            // Half the longer side is enough for a radius: the shader fades to nothing at the
            // inscribed ellipse, so the square's corners do not show.
            if (b->darkness <= 0 || !frustum.MayContain(at, std::max(size.x, size.z) * 0.5f)) continue;
            Vector3 heading = t.forward();
            // Flattened so that the blob stays level when its object pitches. One that points
            // straight up or down has no heading left and is not turned.
            heading.y = 0;
            const Quaternion yaw = heading.SqrMagnitude() > 1e-8f ? Quaternion::LookRotation(heading) : Quaternion::Identity();
            PushInstance(blobs, ModelMatrix(at, yaw, size), {0, 0, 0, std::min(b->darkness, 1.0f)});
        }
        stats.blobShadows = static_cast<int>(blobs.size() / kInstanceFloats);
        if (blobs.empty()) return;
        blobProgram.Use();
        gl.UniformMatrix4fv(blobProgram.Uniform("uViewProjection"), 1, GL_FALSE, vp.m);
        gl.DepthMask(GL_FALSE);
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        gl.PolygonOffset(-1.0f, -2.0f);
        gl.BindVertexArray(blobQuad.vao);
        gl.BindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(blobs.size() * sizeof(float)), blobs.data(), GL_STREAM_DRAW);
        gl.DrawArraysInstanced(GL_TRIANGLES, 0, blobQuad.vertices, static_cast<GLsizei>(blobs.size() / kInstanceFloats));
        ++stats.drawCalls;
        gl.Disable(GL_POLYGON_OFFSET_FILL);
        // Must be on again before the next frame, as glClear leaves the depth buffer alone while
        // the mask is off.
        gl.DepthMask(GL_TRUE);
    }

    // Lines and particles: flat-coloured quads built in world space, one draw call each.
    void DrawLinesAndParticles(const Transform& camera, const Mat4& vp) {
        flatProgram.Use();
        gl.UniformMatrix4fv(flatProgram.Uniform("uViewProjection"), 1, GL_FALSE, vp.m);
        const GLint color = flatProgram.Uniform("uColor");
        for (LineRenderer* line : sweep.lines) DrawLine(*line, camera, color);
        for (ParticleSystem* ps : sweep.particles) DrawParticles(*ps, camera, color);
    }

    // Each segment a quad of the line's width at its ends, turned to face the camera.
    void DrawLine(const LineRenderer& line, const Transform& camera, GLint color) {
        auto pts = line.positions();
        // A single point makes no segment, and the division by size() - 1 below needs at least
        // two.
        if (pts.size() < 2) return;
        const Vector3 camForward = camera.forward(), camRight = camera.right();
        dynamicVertices.clear();
        for (size_t i = 0; i + 1 < pts.size(); ++i) {
            Vector3 a = line.useWorldSpace ? pts[i] : line.transform().TransformPoint(pts[i]);
            Vector3 b = line.useWorldSpace ? pts[i + 1] : line.transform().TransformPoint(pts[i + 1]);
            // Measured by point count, not by length: with 3 points and widths from 1 to 0, the
            // first segment narrows from a half width of 0.5 to 0.25 and the second from 0.25 to
            // 0.
            float t0 = static_cast<float>(i) / (pts.size() - 1), t1 = static_cast<float>(i + 1) / (pts.size() - 1);
            float halfWidth0 = Scalar::Lerp(line.startWidth, line.endWidth, t0) * 0.5f;
            float halfWidth1 = Scalar::Lerp(line.startWidth, line.endWidth, t1) * 0.5f;
            // At right angles to both the segment and the view, so the strip turns its width to
            // the camera.
            Vector3 side = Vector3::Cross(b - a, camForward).Normalized();
            // A segment running along the view gives no cross product; the camera's right then
            // serves as its side.
            if (side.SqrMagnitude() == 0) side = camRight;
            PushQuad(a - side * halfWidth0, a + side * halfWidth0, b + side * halfWidth1, b - side * halfWidth1);
        }
        FlushFlat(line.startColor, color);
    }

    // Each particle a square of its size facing the camera.
    void DrawParticles(const ParticleSystem& ps, const Transform& camera, GLint color) {
        auto particles = ps.particles();
        if (particles.empty()) return;
        const Vector3 camRight = camera.right(), camUp = camera.up();
        dynamicVertices.clear();
        for (const Particle& p : particles) {
            float half = p.size * 0.5f;
            // Built from the camera's own axes, so the squares stay upright on the screen however
            // the camera rolls.
            Vector3 r = camRight * half, u = camUp * half;
            PushQuad(p.position - r - u, p.position - r + u, p.position + r + u, p.position + r - u);
        }
        FlushFlat(ps.startColor, color);
    }

    // The colour is a uniform, one for the whole draw, which is why each line and each particle
    // system is sent on its own.
    void FlushFlat(Color c, GLint colorUniform) {
        gl.Uniform4f(colorUniform, c.r, c.g, c.b, c.a);
        FlushDynamic();
    }

    // The corners come in order round the edge and make the triangles abc and acd. The three zeros
    // take the place of the normal, which the flat shader does not read, and keep the stride that
    // SetMeshLayout set.
    void PushQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
        for (Vector3 p : {a, b, c, a, c, d}) dynamicVertices.insert(dynamicVertices.end(), {p.x, p.y, p.z, 0, 0, 0});
    }

    // Does not empty the list; DrawLine and DrawParticles do that before they fill it.
    void FlushDynamic() {
        if (dynamicVertices.empty()) return;
        gl.BindVertexArray(dynamicVao);
        gl.BindBuffer(GL_ARRAY_BUFFER, dynamicVbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dynamicVertices.size() * sizeof(float)), dynamicVertices.data(),
                      GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(dynamicVertices.size() / kVertexFloats));
        ++stats.drawCalls;
    }

    // ---- UI ------------------------------------------------------------------------------

    void DrawUi() {
        // Without the depth test the order of drawing alone decides what lies on top. Blending is
        // set again below, because DrawScene returns before setting it when there is no camera.
        gl.Disable(GL_DEPTH_TEST);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        uiProgram.Use();
        gl.Uniform2f(uiProgram.Uniform("uScreen"), static_cast<float>(window.width()), static_cast<float>(window.height()));
        gl.Uniform1i(uiProgram.Uniform("uTex"), 0);
        gl.ActiveTexture(GL_TEXTURE0);
        // Filled before the canvases are walked, so that DrawElement can tell from an object's
        // address whether a slider or toggle governs it.
        sliderFills.clear();
        toggleMarks.clear();
        for (Slider* s : sweep.sliders)
            if (UiRect* f = s->fillRect.Get()) sliderFills[&f->sceneObject()] = s;
        for (Toggle* t : sweep.toggles)
            if (Graphic* g = t->graphic.Get()) toggleMarks[&g->sceneObject()] = t;
        Vector2 screen{static_cast<float>(window.width()), static_cast<float>(window.height())};
        for (Canvas* c : Canvas::RootCanvasesInDrawOrder()) {
            const float scale = c->ScaleFor(screen);
            c->VisitElements(screen, [&](SceneObject& o, const Rect& rect, const GroupState& groups) {
                DrawElement(o, rect, groups.alpha, scale);
            });
        }
        // No change of texture follows the last batch, so it has to be sent here.
        FlushUi();
    }

    void DrawElement(const SceneObject& o, Rect r, float alpha, float scale) {
        if (alpha <= 0.001f) return;
        // The mark of a toggle that is off is skipped whole, with any image or text on the same
        // object.
        if (auto mark = toggleMarks.find(&o); mark != toggleMarks.end() && !mark->second->isOn()) return;
        if (auto fill = sliderFills.find(&o); fill != sliderFills.end()) r = SliderFill(*fill->second, r);
        // Shades the Image on the control's own object; raw images and text keep their colours.
        Color tint = Color::White();
        if (auto* sel = o.GetComponent<Selectable>()) {
            if (!sel->IsInteractable()) tint = {0.62f, 0.62f, 0.62f, 0.8f};
            else if (sel->isPointerDown()) tint = {0.78f, 0.78f, 0.78f, 1};
        }
        if (auto* img = o.GetComponent<Image>(); img && img->isActiveAndEnabled()) DrawImage(*img, r, alpha, tint);
        if (auto* raw = o.GetComponent<RawImage>(); raw && raw->isActiveAndEnabled()) DrawRaw(*raw, r, alpha);
        if (auto* text = o.GetComponent<Text>(); text && text->isActiveAndEnabled()) DrawText(*text, r, scale, alpha);
    }

    // Cuts the fill area to the slider's share, with y growing upwards. RightToLeft at 0.25 in an
    // area at x 10 and 200 wide gives x = 10 + 200 * 0.75 = 160 and a width of 50.
    static Rect SliderFill(const Slider& s, Rect area) {
        float t = s.normalizedValue();
        switch (s.direction) {
            case SliderDirection::LeftToRight:
                return {area.x, area.y, area.width * t, area.height};
            case SliderDirection::RightToLeft:
                return {area.x + area.width * (1 - t), area.y, area.width * t, area.height};
            case SliderDirection::BottomToTop:
                return {area.x, area.y, area.width, area.height * t};
            case SliderDirection::TopToBottom:
                return {area.x, area.y + area.height * (1 - t), area.width, area.height * t};
        }
        return area;
    }

    static Color Mul(Color a, Color b, float alpha) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a * alpha}; }

    void DrawImage(const Image& img, Rect r, float alpha, Color tint) {
        Color c = Mul(img.color, tint, alpha);
        if (c.a <= 0.001f) return;
        // Stays white when the sprite has no texture that can be uploaded, and the image is then a
        // plain coloured rectangle.
        GLuint tex = white;
        float u0 = 0, v0 = 0, u1 = 1, v1 = 1;  // v0: top edge, v1: bottom edge
        if (img.sprite && img.sprite->texture) {
            if (const GpuTexture* g = Upload(img.sprite->texture)) {
                tex = g->id;
                Rect sr = img.sprite->rect;
                // A sprite without a rect of its own shows the whole texture.
                if (sr.width <= 0 || sr.height <= 0) sr = {0, 0, static_cast<float>(g->width), static_cast<float>(g->height)};
                u0 = sr.x / g->width;
                u1 = (sr.x + sr.width) / g->width;
                // Sprite rects count from the bottom of the picture, while v counts from the top
                // row of the pixels. In a texture 100 high, a sprite at y 20 and 30 high runs from
                // v0 = 0.5 to v1 = 0.8.
                v0 = 1 - (sr.y + sr.height) / g->height;
                v1 = 1 - sr.y / g->height;
                // Fits the picture inside the rect and centres it: a square sprite in a rect of
                // 200 x 100 has want 1 and have 2, so it becomes 100 wide and moves 50 to the
                // right.
                if (img.preserveAspect && sr.height > 0 && r.height > 0) {
                    float want = sr.width / sr.height, have = r.width / r.height;
                    if (have > want) r = {r.x + (r.width - r.height * want) / 2, r.y, r.height * want, r.height};
                    else r = {r.x, r.y + (r.height - r.width / want) / 2, r.width, r.width / want};
                }
            }
        }
        if (img.type != ImageType::Filled || img.fillAmount() >= 1) {
            Quad(tex, r, u0, v0, u1, v1, c);
            return;
        }
        float f = img.fillAmount();
        if (f <= 0) return;
        // The quad and its texture range are cut by the same share, so the picture is uncovered
        // bit by bit instead of squeezed.
        switch (img.fillMethod) {
            case FillMethod::Horizontal:
                // Origin 1 fills from the right: at 0.25 the quad is the last quarter of the rect
                // and shows the last quarter of the picture.
                if (img.fillOrigin == 1)
                    Quad(tex, {r.x + r.width * (1 - f), r.y, r.width * f, r.height}, u1 - (u1 - u0) * f, v0, u1, v1, c);
                else Quad(tex, {r.x, r.y, r.width * f, r.height}, u0, v0, u0 + (u1 - u0) * f, v1, c);
                break;
            case FillMethod::Vertical:
                // Origin 1 fills from the top, so v0, the picture's top edge, stays fixed;
                // otherwise v1, the bottom, does.
                if (img.fillOrigin == 1)
                    Quad(tex, {r.x, r.y + r.height * (1 - f), r.width, r.height * f}, u0, v0, u1, v0 + (v1 - v0) * f, c);
                else Quad(tex, {r.x, r.y, r.width, r.height * f}, u0, v1 - (v1 - v0) * f, u1, v1, c);
                break;
            default:
                Radial(tex, r, f, img.fillOrigin, img.fillClockwise, u0, v0, u1, v1, c);
                break;
        }
    }

    // A pie of the rect from the origin side (0 bottom, 1 right, 2 top, 3 left).
    void Radial(GLuint tex, Rect r, float f, int origin, bool clockwise, float u0, float v0, float u1, float v1, Color c) {
        // Degrees counterclockwise from the right, as y points up, so -90 is the bottom.
        static const float starts[] = {-90, 0, 90, 180};
        float start = starts[std::clamp(origin, 0, 3)];
        // Clockwise runs the angle downwards: a quarter from the bottom goes from -90 to -180, the
        // left side.
        float arc = 360 * f * (clockwise ? -1 : 1);
        // A full turn has 48 segments and a quarter 12; small shares keep at least 2.
        const int segments = std::max(2, static_cast<int>(48 * f));
        Vector2 center = r.center();
        auto at = [&](float deg) {
            float a = deg * Scalar::Deg2Rad;
            // At 45 degrees both are about 0.707, so k is about 1.414 and the point lands on the
            // rect's corner.
            float x = std::cos(a), y = std::sin(a);
            float k = 1 / std::max(std::fabs(x), std::fabs(y));  // out to the rect's edge
            return Vector2{center.x + x * k * r.width / 2, center.y + y * k * r.height / 2};
        };
        // Finds a point's place in the rect and reads the picture there. v runs from v1 at the
        // bottom to v0 at the top, and a rect without width or height gives 0 instead of dividing
        // by it.
        auto uv = [&](Vector2 p) {
            float tx = r.width > 0 ? (p.x - r.x) / r.width : 0, ty = r.height > 0 ? (p.y - r.y) / r.height : 0;
            return Vector2{u0 + (u1 - u0) * tx, v1 + (v0 - v1) * ty};
        };
        // Before the vertices are added, so that those waiting for another texture are sent first.
        Bind(tex);
        for (int i = 0; i < segments; ++i) {
            Vector2 a = at(start + arc * i / segments), b = at(start + arc * (i + 1) / segments);
            for (Vector2 p : {center, a, b}) {
                Vector2 t = uv(p);
                uiVertices.push_back({p.x, p.y, t.x, t.y, c.r, c.g, c.b, c.a});
            }
        }
    }

    void DrawRaw(const RawImage& raw, Rect r, float alpha) {
        Color c = Mul(raw.color, Color::White(), alpha);
        GLuint tex = white;
        if (const GpuTexture* g = Upload(raw.texture)) tex = g->id;
        else if (raw.texture) return;  // a texture not ready yet draws nothing
        const Rect& uv = raw.uvRect;
        // uvRect is in fractions of the picture counted from the bottom left, so v is turned over:
        // y 0 and height 0.25 give v from 0.75 to 1, the bottom quarter.
        Quad(tex, r, uv.x, 1 - (uv.y + uv.height), uv.x + uv.width, 1 - uv.y, c);
    }

    void DrawText(const Text& text, Rect r, float scale, float alpha) {
        int pixels = std::max(1, static_cast<int>(std::lround(text.fontSize * scale)));
        bool bold = text.font.find("Bold") != std::string::npos;
        std::vector<TextRun> runs = text.Runs();
        std::vector<std::pair<const GpuTexture*, Color>> pieces;
        float width = 0, height = 0;
        // A text of one run is wrapped to the rect's width. Several runs, each with its colour,
        // are laid side by side on a single line without wrapping.
        if (runs.size() == 1) {
            if (const GpuTexture* g = TextTexture(runs[0].text, pixels, bold, static_cast<int>(r.width))) {
                pieces.push_back({g, runs[0].color});
                width = static_cast<float>(g->width);
                height = static_cast<float>(g->height);
            }
        } else {
            for (const auto& run : runs)
                if (const GpuTexture* g = TextTexture(run.text, pixels, bold, 0)) {
                    pieces.push_back({g, run.color});
                    width += g->width;
                    height = std::max(height, static_cast<float>(g->height));
                }
        }
        if (pieces.empty()) return;
        // Nine alignments counted row by row from the top left: 4 gives column 1 and row 1, the
        // middle.
        int a = static_cast<int>(text.alignment);
        int column = a % 3, row = a / 3;  // row 0 is the top
        float x = column == 0 ? r.x : column == 1 ? r.x + (r.width - width) / 2 : r.x + r.width - width;
        // The text's top edge, as y points up: in a rect at y 100 and 40 high, a text 20 high in
        // the middle row has its top at 130 and its bottom at 110.
        float top = row == 0 ? r.y + r.height : row == 1 ? r.y + (r.height + height) / 2 : r.y + height;
        for (const auto& [g, color] : pieces) {
            Color c = Mul(color, Color::White(), alpha);
            float w = static_cast<float>(g->width), h = static_cast<float>(g->height);
            // Rounded to whole pixels, so that the linear filter does not blur the letters.
            Quad(g->id, {std::round(x), std::round(top - h), w, h}, 0, 0, 1, 1, c);
            x += w;
        }
    }

    // Sends the waiting quads under their own texture before taking up the new one. Quads that
    // share a texture therefore go out in one draw, and the order of drawing is kept.
    void Bind(GLuint tex) {
        if (tex != batchTexture) {
            FlushUi();
            batchTexture = tex;
        }
    }

    // v0 belongs to the top edge and v1 to the bottom one. A rect without area is dropped before
    // Bind, so it does not break up the batch.
    void Quad(GLuint tex, Rect r, float u0, float v0, float u1, float v1, Color c) {
        if (r.width <= 0 || r.height <= 0) return;
        Bind(tex);
        float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
        UiVertex bl{x0, y0, u0, v1, c.r, c.g, c.b, c.a}, br{x1, y0, u1, v1, c.r, c.g, c.b, c.a};
        UiVertex tl{x0, y1, u0, v0, c.r, c.g, c.b, c.a}, tr{x1, y1, u1, v0, c.r, c.g, c.b, c.a};
        uiVertices.insert(uiVertices.end(), {bl, tl, tr, bl, tr, br});
        ++stats.uiElements;
    }

    void FlushUi() {
        if (uiVertices.empty()) return;
        // Bound here and not in Bind, because an upload between two quads binds its own texture to
        // the same unit.
        gl.BindTexture(GL_TEXTURE_2D, batchTexture);
        gl.BindVertexArray(uiVao);
        gl.BindBuffer(GL_ARRAY_BUFFER, uiVbo);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(UiVertex)), uiVertices.data(),
                      GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiVertices.size()));
        ++stats.drawCalls;
        // Emptied so that the next quad starts a new batch.
        uiVertices.clear();
    }

    void Draw() {
        // Raised first, so that all that is used in this frame is stamped with its number.
        ++frame;
        stats = {};
        gl.Viewport(0, 0, window.width(), window.height());
        DrawScene();
        DrawUi();
        // Cleaning up comes after the drawing, when the lists that point into the caches have done
        // their work for this frame.
        if (frame % kEvictEveryFrames == 0) {
            Evict();
            models.Evict(frame, kEvictAfterFrames);
            modelBatches.clear();  // they may name freed primitives
            // Its indices refer to modelBatches, so the two are cleared together; GatherModels
            // builds them up again.
            batchOf.clear();
        }
    }
};

// Null with the reason in `whyNot` when Init fails; what was built by then is released with
// `impl`.
std::unique_ptr<Renderer> Renderer::Create(Window& window, std::string& whyNot, bool shadowMap) {
    auto impl = std::make_unique<Impl>(window);
    if (!impl->Init(shadowMap, whyNot)) return nullptr;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, as the unique_ptr needs to destroy it.
Renderer::~Renderer() = default;
void Renderer::Draw() { impl_->Draw(); }
// A reference to the live counters, which the next Draw resets; copy them to compare frames.
const FrameStats& Renderer::lastFrame() const { return impl_->stats; }

}  // namespace frontend
