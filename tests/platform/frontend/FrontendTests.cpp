// The front end on SDL's offscreen driver: what reaches the screen and what reaches the engine.
#include <SDL.h>
#include <stb/stb_image.h>

#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

#include "platform/engine/render/BlobShadow.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Light.h"
#include "platform/engine/render/LineRenderer.h"
#include "platform/engine/render/MeshRenderer.h"
#include "platform/engine/render/ModelRenderer.h"
#include "platform/engine/ui/Button.h"
#include "platform/engine/ui/Canvas.h"
#include "platform/engine/ui/EventSystem.h"
#include "platform/engine/ui/Image.h"
#include "platform/engine/ui/PointerEvents.h"
#include "platform/engine/ui/Text.h"
#include "platform/frontend/Frontend.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/GlbWriter.h"

using namespace engine;

namespace {

struct Pixels {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    // Top-left origin, as the PNG stores it.
    const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
    int CountNear(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b, int tol = 40) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = At(x, y);
                n += std::abs(p[0] - r) < tol && std::abs(p[1] - g) < tol && std::abs(p[2] - b) < tol;
            }
        return n;
    }
};

Pixels ReadPng(const std::string& path) {
    Pixels p;
    int comp = 0;
    unsigned char* data = stbi_load(path.c_str(), &p.w, &p.h, &comp, 4);
    if (data) {
        p.rgba.assign(data, data + static_cast<size_t>(p.w) * p.h * 4);
        stbi_image_free(data);
    }
    return p;
}

class DragProbe : public Component, public IDragHandler, public IPointerDownHandler {
public:
    Vector2 total;
    int downs = 0;
    void OnPointerDown(PointerEventData&) override { ++downs; }
    void OnDrag(PointerEventData& e) override { total += e.delta; }
};

class OnScreen : public testsupport::EngineTest {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        EngineTest::SetUp();
        std::string why;
        screen = frontend::Frontend::Open(640, 360, why, ShadowMap());
        if (!screen) GTEST_SKIP() << "no offscreen GL here: " << why;
        screen->PumpEvents(E());  // reports the window size to the engine
    }
    virtual bool ShadowMap() const { return true; }
    void TearDown() override {
        screen.reset();
        EngineTest::TearDown();
    }
    SceneObject* MakeCanvas() {
        SceneObject* c = SceneObject::Create("Canvas", nullptr, true);
        auto* canvas = c->AddComponent<Canvas>();
        canvas->referenceResolution = {640, 360};
        return c;
    }
    UiRect& Rect(SceneObject* o) { return static_cast<UiRect&>(o->transform()); }
    SceneObject* Widget(SceneObject* parent, const char* name, Vector2 pos, Vector2 size) {
        SceneObject* o = SceneObject::Create(name, parent, true);
        Rect(o).anchoredPosition = pos;  // from the canvas centre
        Rect(o).sizeDelta = size;
        return o;
    }
    void Frame() {
        screen->PumpEvents(E());
        Step();
        screen->Render();
    }
    std::unique_ptr<frontend::Frontend> screen;
};

TEST_F(OnScreen, SceneArcAndHudReachThePixels) {
    SceneObject* cam = SceneObject::Create("Camera");
    cam->tag = "MainCamera";
    cam->AddComponent<Camera>()->backgroundColor = {0, 0, 0.5f, 1};
    cam->transform().SetPosition({0, 0, -5});
    SceneObject* cube = SceneObject::Create("Cube");
    cube->AddComponent<MeshRenderer>()->color = {1, 0, 0, 1};
    SceneObject* arc = SceneObject::Create("Arc");
    auto* line = arc->AddComponent<LineRenderer>();
    line->SetColor({0, 1, 0, 1});
    line->SetWidth(0.2f);
    std::vector<Vector3> pts;
    for (int i = 0; i < 31; ++i) pts.push_back({-3 + 0.2f * i, 1.5f - 0.01f * (i - 15) * (i - 15), 0});
    line->SetPositions(pts);
    SceneObject* canvas = MakeCanvas();
    SceneObject* bar = Widget(canvas, "Bar", {0, -150}, {400, 20});
    auto* img = bar->AddComponent<Image>();
    img->color = {1, 1, 0, 1};
    img->type = ImageType::Filled;
    img->SetFillAmount(0.5f);
    SceneObject* label = Widget(canvas, "Label", {0, 150}, {400, 50});
    auto* text = label->AddComponent<Text>();
    text->text = "Level 3";
    text->fontSize = 32;
    text->alignment = TextAnchor::MiddleCenter;
    Frame();
    std::string file = (dataDir / "shot.png").string();
    ASSERT_TRUE(screen->Screenshot(file));
    Pixels p = ReadPng(file);
    ASSERT_EQ(p.w, 640);
    EXPECT_GT(p.CountNear(300, 160, 340, 200, 255, 0, 0, 130), 1000) << "the cube at the centre";
    EXPECT_GT(p.CountNear(0, 0, 640, 100, 0, 255, 0), 50) << "the arc above it";
    EXPECT_GT(p.CountNear(0, 0, 640, 360, 0, 0, 128), 10000) << "the background";
    // The fill covers the left half of the bar only (bar spans x 120..520, y 320..340 from the top).
    EXPECT_GT(p.CountNear(125, 322, 315, 338, 255, 255, 0), 2500);
    EXPECT_EQ(p.CountNear(330, 322, 515, 338, 255, 255, 0), 0);
    EXPECT_GT(p.CountNear(200, 5, 440, 55, 255, 255, 255, 60), 100) << "the label's glyphs";
    EXPECT_GT(screen->lastFrame().drawCalls, 0);
}

// Meshes wholly outside the view are skipped; one whose centre is off screen but whose body
// reaches into view is still drawn; hidden branches are neither drawn nor counted.
TEST_F(OnScreen, OnlyMeshesOutsideTheViewAreCulled) {
    SceneObject* cam = SceneObject::Create("Camera");
    cam->tag = "MainCamera";
    auto* camera = cam->AddComponent<Camera>();
    camera->backgroundColor = {0, 0, 0, 1};
    camera->farClipPlane = 100;
    cam->transform().SetPosition({0, 0, -5});
    struct Placed {
        const char* name;
        Vector3 position;
        Vector3 scale;
    };
    const Placed outside[] = {
        {"Behind", {0, 0, -12}, {1, 1, 1}},
        {"PastFar", {0, 0, 200}, {1, 1, 1}},
        {"FarLeft", {-60, 0, 5}, {1, 1, 1}},
    };
    for (const Placed& o : outside) {
        SceneObject* g = SceneObject::Create(o.name);
        g->AddComponent<MeshRenderer>();
        g->transform().SetPosition(o.position);
    }
    // Centre 5 to the right of the view's edge at this depth, 8 wide: its left part shows.
    SceneObject* wide = SceneObject::Create("Wide");
    wide->AddComponent<MeshRenderer>()->color = {0, 1, 0, 1};
    wide->transform().SetPosition({10.8f, 0, 5});
    wide->transform().SetLocalScale({16, 1, 1});
    SceneObject* hidden = SceneObject::Create("Hidden");
    SceneObject::Create("Child", hidden)->AddComponent<MeshRenderer>();
    hidden->SetActive(false);
    Frame();
    EXPECT_EQ(screen->lastFrame().meshes, 1);
    EXPECT_EQ(screen->lastFrame().culled, 3);
    std::string file = (dataDir / "culled.png").string();
    ASSERT_TRUE(screen->Screenshot(file));
    EXPECT_GT(ReadPng(file).CountNear(400, 150, 640, 210, 0, 255, 0, 120), 1000) << "the wide box's left part";
}

TEST_F(OnScreen, AMouseClickAtAButtonPressesIt) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* b = Widget(canvas, "Play", {100, 50}, {120, 60});
    b->AddComponent<Image>();
    int clicks = 0;
    b->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    Frame();
    // Window coordinates start at the top left: the button's centre is at (420, 130).
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = 420;
        e.button.y = 130;
        SDL_PushEvent(&e);
        Frame();
    }
    EXPECT_EQ(clicks, 1);
    SDL_Event miss{};
    miss.type = SDL_MOUSEBUTTONDOWN;
    miss.button.button = SDL_BUTTON_LEFT;
    miss.button.x = 100;
    miss.button.y = 300;
    SDL_PushEvent(&miss);
    miss.type = SDL_MOUSEBUTTONUP;
    SDL_PushEvent(&miss);
    Frame();
    EXPECT_EQ(clicks, 1);
}

TEST_F(OnScreen, ATouchDragReachesTheDragHandlerWithItsDelta) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* pad = Widget(canvas, "Pad", {0, 0}, {400, 300});
    pad->AddComponent<Image>()->color = {1, 1, 1, 0.1f};
    auto* probe = pad->AddComponent<DragProbe>();
    Frame();
    auto finger = [&](Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = 7;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
        Frame();
    };
    finger(SDL_FINGERDOWN, 0.5f, 0.5f);
    finger(SDL_FINGERMOTION, 0.6f, 0.5f);
    finger(SDL_FINGERMOTION, 0.7f, 0.4f);
    finger(SDL_FINGERUP, 0.7f, 0.4f);
    EXPECT_EQ(probe->downs, 1);
    EXPECT_NEAR(probe->total.x, 0.2f * 640, 1);
    EXPECT_NEAR(probe->total.y, 0.1f * 360, 1);  // up the screen is positive
}

// A camera with a focus leaves out what stands between it and the focus - a wall in the
// sight line, a box the camera stands inside - and draws the rest: the focus, its own shapes
// (even in the sight line) and everything beside the sight line.
TEST_F(OnScreen, ShapesBetweenTheCameraAndItsFocusAreNotDrawn) {
    SceneObject* camObject = SceneObject::Create("Camera");
    camObject->tag = "MainCamera";
    auto* camera = camObject->AddComponent<Camera>();
    camera->backgroundColor = {0, 0, 0, 1};
    camObject->transform().SetPosition({0, 1, -10});
    auto shape = [](const char* name, Vector3 at, Vector3 scale, Color c, SceneObject* parent = nullptr) {
        SceneObject* o = SceneObject::Create(name, parent);
        o->transform().SetPosition(at);
        o->transform().SetLocalScale(scale);
        o->AddComponent<MeshRenderer>()->color = c;
        return o;
    };
    SceneObject* rider = shape("Rider", {0, 1, 0}, {1, 2, 1}, {1, 0, 0, 1});
    shape("Shield", {0, 1.2f, -3}, {0.3f, 0.15f, 0.3f}, {1, 0, 1, 1}, rider);
    shape("Wall", {0, 1, -5}, {4, 4, 0.5f}, {0, 1, 0, 1});
    shape("Beside", {4, 1, -5}, {1.5f, 1.5f, 1.5f}, {0, 0, 1, 1});
    shape("AroundTheCamera", {0, 1, -10}, {3, 3, 3}, {1, 1, 1, 1});

    camera->focus = &rider->transform();
    camera->focusHeight = 1;
    Frame();
    std::string file = (dataDir / "focus.png").string();
    ASSERT_TRUE(screen->Screenshot(file));
    Pixels p = ReadPng(file);
    EXPECT_GT(p.CountNear(0, 0, 640, 360, 255, 0, 0, 120), 200) << "the focus shows";
    EXPECT_GT(p.CountNear(0, 0, 640, 360, 255, 0, 255, 120), 20) << "its own shape in the sight line stays";
    EXPECT_EQ(p.CountNear(0, 0, 640, 360, 0, 255, 0, 120), 0) << "the wall in the sight line is left out";
    EXPECT_GT(p.CountNear(0, 0, 640, 360, 0, 0, 255, 120), 500) << "the box beside the sight line is drawn";
    EXPECT_EQ(screen->lastFrame().hidden, 2) << "the wall and the box round the camera";
    // A focus lying on its side (a fallen rider) still looks along upright sight lines: the
    // ground under him stays.
    SceneObject* ground = shape("Ground", {0, -0.05f, -5}, {40, 0.1f, 40}, {1, 1, 0, 1});
    rider->transform().SetPositionAndRotation({0, 0.3f, 0}, Quaternion::Euler(0, 0, 90));
    Frame();
    EXPECT_EQ(screen->lastFrame().hidden, 2) << "not the ground";
    ground->SetActive(false);
    rider->transform().SetPositionAndRotation({0, 1, 0}, Quaternion::Identity());

    camera->focus = nullptr;  // without a focus everything is drawn: the box round the camera fills the view
    Frame();
    ASSERT_TRUE(screen->Screenshot(file));
    p = ReadPng(file);
    EXPECT_EQ(screen->lastFrame().hidden, 0);
    EXPECT_EQ(p.CountNear(0, 0, 640, 360, 255, 0, 0, 120), 0) << "the focus is hidden";
}

// The sun's shadow: a box high above the ground darkens the ground where the sun, slanting
// along +Z, puts its shadow, and nowhere else; the camera looks straight down.
TEST_F(OnScreen, AShapeCastsItsShadowOnTheGround) {
    SceneObject* camObject = SceneObject::Create("Camera");
    camObject->tag = "MainCamera";
    camObject->AddComponent<Camera>()->backgroundColor = {0, 0, 0, 1};
    camObject->transform().SetPositionAndRotation({0, 10, 0}, Quaternion::Euler(90, 0, 0));
    SceneObject* sun = SceneObject::Create("Sun");
    sun->AddComponent<Light>();
    sun->transform().SetRotation(Quaternion::Euler(60, 0, 0));
    SceneObject* ground = SceneObject::Create("Ground");
    ground->AddComponent<MeshRenderer>()->primitive = PrimitiveType::Plane;
    ground->transform().SetLocalScale({3, 1, 3});
    SceneObject* box = SceneObject::Create("Box");
    box->AddComponent<MeshRenderer>();
    box->transform().SetPosition({0, 4, 0});
    Frame();
    std::string file = (dataDir / "shadow.png").string();
    ASSERT_TRUE(screen->Screenshot(file));
    Pixels p = ReadPng(file);
    // The shadow falls 2.3 m along +Z from under the box: above the middle of the picture.
    const uint8_t* shaded = p.At(320, 126);
    const uint8_t* lit = p.At(120, 126);
    EXPECT_LT(shaded[0] * 10, lit[0] * 7) << "shaded " << int(shaded[0]) << ", lit " << int(lit[0]);
    EXPECT_NEAR(p.At(520, 126)[0], lit[0], 6) << "the ground beside it is lit alike";
}

// Blob shadows: where the shadow map is off, a thing with a blob shadow darkens an ellipse of
// the ground under it (longer along its heading), in one draw; with the map on, none is drawn.
class BlobsOnScreen : public OnScreen {
protected:
    bool ShadowMap() const override { return false; }
};

void BlobScene() {
    SceneObject* camObject = SceneObject::Create("Camera");
    camObject->tag = "MainCamera";
    camObject->AddComponent<Camera>()->backgroundColor = {0, 0, 0, 1};
    camObject->transform().SetPositionAndRotation({0, 10, 0}, Quaternion::Euler(90, 0, 0));
    SceneObject::Create("Sun")->AddComponent<Light>()->transform().SetRotation(Quaternion::Euler(60, 0, 0));
    SceneObject* ground = SceneObject::Create("Ground");
    ground->AddComponent<MeshRenderer>()->primitive = PrimitiveType::Plane;
    ground->transform().SetLocalScale({3, 1, 3});
    for (float x : {0.0f, 50.0f}) {  // the second one far outside the view
        SceneObject* thing = SceneObject::Create("Walker");
        auto* blob = thing->AddComponent<BlobShadow>();
        blob->size = {2, 4};
        blob->darkness = 0.5f;
        thing->transform().SetPosition({x, 0, 0});
    }
}

TEST_F(BlobsOnScreen, AThingDarkensAnEllipseOfTheGroundUnderItInOneDraw) {
    BlobScene();
    Frame();
    EXPECT_EQ(screen->lastFrame().blobShadows, 1) << "the one in view";
    std::string file = (dataDir / "blobs.png").string();
    ASSERT_TRUE(screen->Screenshot(file));
    Pixels p = ReadPng(file);
    // 31 pixels a metre at the ground; +Z is up the picture.
    const int lit = p.At(120, 180)[0];
    struct Case {
        const char* where;
        int x, y;
        bool dark;
    } cases[] = {{"under it", 320, 180, true},
                 {"1.5 m ahead (the ellipse is 4 m long)", 320, 134, true},
                 {"1.5 m aside (it is 2 m wide)", 366, 180, false},
                 {"3 m ahead", 320, 87, false}};
    for (const Case& c : cases) {
        const int v = p.At(c.x, c.y)[0];
        if (c.dark) EXPECT_LT(v * 10, lit * 9) << c.where << ": " << v << " against " << lit;
        else EXPECT_NEAR(v, lit, 6) << c.where;
    }
    EXPECT_LT(p.At(320, 180)[0] * 10, lit * 8) << "the centre is the darkest";
}

TEST_F(OnScreen, WithTheShadowMapNoBlobShadowIsDrawn) {
    BlobScene();
    Frame();
    EXPECT_EQ(screen->lastFrame().blobShadows, 0);
    std::string file = (dataDir / "no-blobs.png").string();
    ASSERT_TRUE(screen->Screenshot(file));
    Pixels p = ReadPng(file);
    EXPECT_NEAR(p.At(320, 180)[0], p.At(120, 180)[0], 6);
}

// Model meshes from files: static ones instanced (two objects, one draw call), a skinned one
// in the pose its skin matrices give, and in its rest pose at its object without them.
class ModelsOnScreen : public OnScreen {
protected:
    std::string AssetsDir() override { return (dataDir / "assets").string(); }
    void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
        auto p = dataDir / "assets" / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST_F(ModelsOnScreen, StaticMeshesAreInstancedAndSkinnedOnesFollowTheirPose) {
    Write("Models/Tri.glb", testsupport::TriangleGlb().Write());
    Write("Models/Bar.glb", testsupport::SkinnedBarGlb().Write());
    SceneObject* camObject = SceneObject::Create("Camera");
    camObject->tag = "MainCamera";
    camObject->AddComponent<Camera>()->backgroundColor = {0, 0, 0, 1};
    camObject->transform().SetPosition({0, 1, -6});
    for (float x : {-2.5f, 3.5f}) {
        SceneObject* o = SceneObject::Create("Tri");
        o->transform().SetPosition({x, 0, 0});
        o->transform().SetLocalScale({1.5f, 1.5f, 1.5f});
        auto* m = o->AddComponent<ModelRenderer>();
        m->model = "Models/Tri";
        m->mesh = "Tri";
    }
    SceneObject* bar = SceneObject::Create("Bar");
    bar->transform().SetPosition({0, 0, 0});
    auto* skinned = bar->AddComponent<ModelRenderer>();
    skinned->model = "Models/Bar";
    skinned->color = {0, 1, 0, 1};
    ASSERT_TRUE(skinned->skinned());
    // Both joints moved 1.2 to the right: the bar stands right of the middle.
    const Matrix4 moved{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.2f, 0, 0, 1};
    const std::vector<Matrix4> pose{moved, moved};
    skinned->SetSkinMatrices(pose);
    Frame();
    std::string file = (dataDir / "models.png").string();
    ASSERT_TRUE(screen->Screenshot(file));
    Pixels p = ReadPng(file);
    EXPECT_GT(p.CountNear(0, 0, 320, 360, 255, 0, 0, 130), 800) << "the left triangle";
    EXPECT_GT(p.CountNear(320, 0, 640, 360, 255, 0, 0, 130), 800) << "the right triangle";
    const int middle = p.CountNear(305, 100, 335, 300, 0, 160, 0, 100);
    const int right = p.CountNear(340, 100, 400, 300, 0, 160, 0, 100);
    EXPECT_EQ(middle, 0) << "the posed bar is not at its object";
    EXPECT_GT(right, 300) << "but where its joints are";
    EXPECT_EQ(screen->lastFrame().meshes, 3);
    // One call for both triangles and one for the bar, each in the sun's view and in the camera's.
    EXPECT_EQ(screen->lastFrame().drawCalls - screen->lastFrame().uiElements, 4);
    skinned->SetSkinMatrices({});
    Frame();
    ASSERT_TRUE(screen->Screenshot(file));
    p = ReadPng(file);
    EXPECT_GT(p.CountNear(305, 100, 335, 300, 0, 160, 0, 100), 300) << "without a pose, the rest pose at the object";
}

// A model mesh standing in the sight line from the camera to its focus is left out like a
// shape; its box is the mesh's own, off the object's origin.
TEST_F(ModelsOnScreen, AModelInTheSightLineIsNotDrawn) {
    Write("Models/Tri.glb", testsupport::TriangleGlb().Write());
    SceneObject* camObject = SceneObject::Create("Camera");
    camObject->tag = "MainCamera";
    auto* camera = camObject->AddComponent<Camera>();
    camObject->transform().SetPosition({0, 1, -10});
    SceneObject* rider = SceneObject::Create("Rider");
    rider->transform().SetPosition({0, 0, 0});
    camera->focus = &rider->transform();
    camera->focusHeight = 1;
    auto wall = [&](const char* name, float x) {
        SceneObject* o = SceneObject::Create(name);
        // The triangle spans x -1..0, y 0..1 of its object: scaled 4, set 2 to the right, it
        // stands across the middle.
        o->transform().SetPosition({x, 0, -5});
        o->transform().SetLocalScale({4, 4, 4});
        auto* m = o->AddComponent<ModelRenderer>();
        m->model = "Models/Tri";
    };
    wall("InTheWay", 2);
    wall("Beside", -6);
    Frame();
    EXPECT_EQ(screen->lastFrame().hidden, 1);
    EXPECT_EQ(screen->lastFrame().meshes, 1);
}

// A window asked bigger than the display's usable area is scaled down to fit it, keeping its
// aspect: a portrait window on a 1280x800 display, with or without a frame around it.
TEST(WindowFit, ScalesDownToTheRoomKeepingTheAspect) {
    using frontend::FitWithin;
    using frontend::WindowSize;
    struct Case {
        const char* name;
        WindowSize wanted, room, fitted;
    } cases[] = {
        {"landscape fits", {1280, 720}, {1280, 800}, {1280, 720}},
        {"portrait on 1280x800", {720, 1280}, {1280, 800}, {450, 800}},
        {"portrait with a frame", {720, 1280}, {1276, 770}, {433, 770}},
        {"landscape on a narrow display", {1280, 720}, {1024, 768}, {1024, 576}},
        {"never larger than asked", {640, 360}, {3840, 2160}, {640, 360}},
        {"unknown room", {720, 1280}, {0, 0}, {720, 1280}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowSize got = FitWithin(c.wanted, c.room);
        EXPECT_EQ(got.width, c.fitted.width);
        EXPECT_EQ(got.height, c.fitted.height);
    }
}

}  // namespace
