// The shipped rider drawn by the front end on SDL's offscreen driver: his leans reach the
// picture. The game-play scene is loaded as the game loads it; everything but the rider, the
// sun and the camera is hidden, and the camera stands still behind or beside him.
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "game/rider/CameraHandle.h"
#include "game/rider/PlayerIK.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/SceneManager.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/render/Camera.h"
#include "tests/game/screen/GameOnScreen.h"

namespace {

using engine::Vector3;

// Pixels near one colour, in picture coordinates with y pointing up.
struct Blob {
    int count = 0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    void Add(double x, double y) {
        ++count;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    double cx() const { return sx / count; }
    double cy() const { return sy / count; }
    // Degrees the blob's long axis leans from upright: negative when its top is to the left.
    double TiltDegrees() const {
        const double vy = syy / count - cy() * cy(), cxy = sxy / count - cx() * cy();
        return std::atan(cxy / vy) * 180 / 3.14159265358979;
    }
};

// Pixels whose hue is the wanted one, whatever the light on them.
using Classifier = bool (*)(int r, int g, int b);
Blob Find(const std::string& png, Classifier is, double aboveShare = 0) {
    int w = 0, h = 0, comp = 0;
    unsigned char* data = stbi_load(png.c_str(), &w, &h, &comp, 4);
    Blob blob;
    if (!data) return blob;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = data + (static_cast<size_t>(y) * w + x) * 4;
            if (h - 1 - y >= aboveShare * h && is(p[0], p[1], p[2])) blob.Add(x, h - 1 - y);
        }
    stbi_image_free(data);
    return blob;
}

// Anything drawn on the white background.
bool Drawn(int r, int g, int b) { return r < 230 || g < 230 || b < 230; }
// The first rider's orange helmet (assets/Scenes/make_scenes.py); nothing else of him or
// his bike is orange.
bool Helmet(int r, int g, int b) { return r > 120 && r > g + 30 && g > b + 40; }

class RiderOnScreen : public testsupport::GameOnScreen {
protected:
    void SetUp() override {
        GameOnScreen::SetUp();
        OpenScreen(640, 480);
        if (IsSkipped()) return;
        engine::SceneManager::LoadScene("GamePlay");
        Step(2);
        rider = engine::SceneObject::Find("Mara");
        ASSERT_NE(rider, nullptr);
        ik = rider->transform().GetChild(0)->sceneObject().GetComponent<PlayerIK>();
        ASSERT_NE(ik, nullptr);
        camera = engine::Camera::main();
        ASSERT_NE(camera, nullptr);
        camera->GetComponent<CameraHandle>()->SetEnabled(false);
        camera->backgroundColor = {1, 1, 1, 1};
        for (engine::SceneObject* o : E().RootObjects())
            if (o != rider && o != &camera->sceneObject() && o->name != "Sun") o->SetActive(false);
    }
    // The camera `offset` from the rider (in his space), looking at his middle.
    void LookFrom(Vector3 offset) {
        const engine::Transform& t = rider->transform();
        const Vector3 middle = t.TransformPoint({0, 1.3f, 0});
        engine::Transform& cam = camera->transform();
        cam.SetPosition(t.TransformPoint(offset));
        cam.SetRotation(engine::Quaternion::LookRotation(middle - cam.position(), Vector3::Up()));
    }
    std::string Shot(const char* name) {
        Step(20);  // the leans settle within a few frames
        screen->PumpEvents(E());
        screen->Render();
        const std::string file = (dataDir / (std::string(name) + ".png")).string();
        EXPECT_TRUE(screen->Screenshot(file));
        return file;
    }

    engine::SceneObject* rider = nullptr;
    PlayerIK* ik = nullptr;
    engine::Camera* camera = nullptr;
};

TEST_F(RiderOnScreen, ASidewaysLeanTiltsTheRidersSilhouette) {
    // Straight behind him, looking at his middle: the picture's upper half above the crate
    // holds his upper body alone.
    LookFrom({0, 1.4f, -3.5f});
    const double upperHalf = 0.53;
    const Blob upright = Find(Shot("upright"), Drawn, upperHalf);
    ik->LeanLeft();
    const Blob left = Find(Shot("left"), Drawn, upperHalf);
    ik->LeanRight();
    const Blob right = Find(Shot("right"), Drawn, upperHalf);
    ASSERT_GT(upright.count, 1000) << "he is in the picture";
    EXPECT_LT(std::fabs(upright.TiltDegrees()), 4) << upright.TiltDegrees();
    // From behind, a left lean (+25 degrees of roll) puts his top to the left of the picture.
    EXPECT_LT(left.TiltDegrees(), -12) << left.TiltDegrees();
    EXPECT_GT(right.TiltDegrees(), 12) << right.TiltDegrees();
    EXPECT_LT(left.cx(), upright.cx() - 10);
    EXPECT_GT(right.cx(), upright.cx() + 10);
}

TEST_F(RiderOnScreen, AForwardLeanBendsHimOverTheHandlebar) {
    LookFrom({3.5f, 1.4f, 0});  // from his right: his forward is the picture's right
    const Blob upright = Find(Shot("side"), Helmet);
    ik->LeanForward();
    const Blob bent = Find(Shot("bent"), Helmet);
    ASSERT_GT(upright.count, 100) << "the helmet is in the picture";
    ASSERT_GT(bent.count, 100);
    EXPECT_GT(bent.cx(), upright.cx() + 15) << "the head goes forward";
    EXPECT_LT(bent.cy(), upright.cy() - 5) << "and down";
}

}  // namespace
