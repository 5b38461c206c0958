/*
 * Checks the arithmetic that turns canvas settings and anchored rects into screen rectangles, then
 * the walk that hands those elements out in draw order. The canvas scale comes first, since it
 * multiplies the rects below it; each rect is then resolved inside its parent's. Coordinates start
 * at the bottom left of the screen. Group state is gathered down the same tree, and is checked
 * both during the walk and by asking for one object directly.
 */
#include "platform/engine/ui/RectLayout.h"
#include "tests/platform/engine/ui/UiFixture.h"

namespace uitest {
namespace {

struct ScaleCase {
    Vector2 screen;
    float match;
    float expected;
};

TEST_F(UiTest, CanvasScaleBlendsWidthAndHeightGeometrically) {
    Canvas* c = MakeCanvas()->GetComponent<Canvas>();
    c->referenceResolution = {1280, 720};
    // The scale is (width ratio)^(1 - match) * (height ratio)^match. At 1280 x 1440 the ratios are
    // 1 and 2, so a match of 0.5 gives the square root of 2, where a plain average would give 1.5.
    // In the last case an unlimited match of 3 would give 0.5^-2 = 4.
    const ScaleCase cases[] = {
        {{1280, 720}, 0, 1},  {{2560, 1440}, 0.5f, 2},           {{1280, 1440}, 0, 1},
        {{1280, 1440}, 1, 2}, {{1280, 1440}, 0.5f, 1.41421356f}, {{640, 720}, 0, 0.5f},
        {{640, 720}, 3, 1},  // match is limited to 0 .. 1
    };
    for (const auto& k : cases) {
        c->matchWidthOrHeight = k.match;
        EXPECT_NEAR(c->ScaleFor(k.screen), k.expected, 1e-5) << k.screen.x << "x" << k.screen.y << " match " << k.match;
    }
    c->scaleWithScreenSize = false;
    c->scaleFactor = 1.5f;
    EXPECT_FLOAT_EQ(c->ScaleFor({100, 100}), 1.5f);
}

struct RectCase {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect expected;  // on a 1280 x 720 screen, canvas at 1:1
};

TEST_F(UiTest, ElementRectsFollowAnchorsPivotAndSize) {
    SceneObject* canvas = MakeCanvas();
    // Size is the anchor span times the parent's size, plus sizeDelta; the pivot then decides
    // which point of the rect sits at the anchored position. Centred: x = 640 + 10 - 50 = 600 and
    // y = 360 + 20 - 25 = 355. Stretched: the width is 1280 - 20 = 1260, leaving a margin of 10 on
    // both sides.
    const RectCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 50}, {600, 355, 100, 50}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {10, 10, 1260, 700}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {5, 6}, {30, 40}, {5, 6, 30, 40}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {0, 0}, {30, 40}, {1250, 680, 30, 40}},
        {"bottom bar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 80}, {0, 0, 1280, 80}},
    };
    for (const auto& k : cases) {
        SceneObject* o = SceneObject::Create(k.what, canvas, true);
        auto& r = static_cast<UiRect&>(o->transform());
        r.anchorMin = k.anchorMin;
        r.anchorMax = k.anchorMax;
        r.pivot = k.pivot;
        r.anchoredPosition = k.anchoredPosition;
        r.sizeDelta = k.sizeDelta;
        Rect got = RectLayout::ScreenRect(r, {1280, 720});
        EXPECT_NEAR(got.x, k.expected.x, 1e-3) << k.what;
        EXPECT_NEAR(got.y, k.expected.y, 1e-3) << k.what;
        EXPECT_NEAR(got.width, k.expected.width, 1e-3) << k.what;
        EXPECT_NEAR(got.height, k.expected.height, 1e-3) << k.what;
    }
}

TEST_F(UiTest, NestedRectsScaleWithTheCanvasAndTheirParents) {
    SceneObject* canvas = MakeCanvas();
    // Parent 200 x 100 at the centre; a child filling its right half.
    SceneObject* parent = MakeRect("Panel", canvas, {0, 0}, {200, 100});
    SceneObject* child = SceneObject::Create("Half", parent, true);
    auto& cr = static_cast<UiRect&>(child->transform());
    cr.anchorMin = {0.5f, 0};
    cr.anchorMax = {1, 1};
    cr.sizeDelta = {0, 0};
    // A plain transform in between takes its parent's rect.
    SceneObject* plain = SceneObject::Create("Plain", parent, false);
    SceneObject* under = SceneObject::Create("Under", plain, true);
    static_cast<UiRect&>(under->transform()).sizeDelta = {10, 10};

    // The panel covers x 540 to 740 and y 310 to 410, so its right half starts at 640. The 10 x 10
    // rect below the plain transform is centred on the panel's centre, (640, 360).
    EXPECT_EQ(RectLayout::ScreenRect(child->transform(), {1280, 720}), (Rect{640, 310, 100, 100}));
    EXPECT_EQ(RectLayout::ScreenRect(under->transform(), {1280, 720}), (Rect{635, 355, 10, 10}));
    // Twice the reference size: everything doubles about the screen's origin.
    EXPECT_EQ(RectLayout::ScreenRect(child->transform(), {2560, 1440}), (Rect{1280, 620, 200, 200}));
    // The parent's scale applies about its pivot.
    parent->transform().SetLocalScale({2, 2, 1});
    // Scaled by 2 about (640, 360), the panel covers x 440 to 840 and y 260 to 460. Its right half
    // still starts at 640 but is now 200 x 200.
    EXPECT_EQ(RectLayout::ScreenRect(child->transform(), {1280, 720}), (Rect{640, 260, 200, 200}));
    // Outside any canvas there is no screen rect.
    SceneObject* loose = SceneObject::Create("Loose", nullptr, true);
    EXPECT_EQ(RectLayout::ScreenRect(loose->transform(), {1280, 720}), Rect{});
}

TEST_F(UiTest, ElementsAreVisitedInDrawOrderWithTheirGroupState) {
    SceneObject* canvas = MakeCanvas();
    SceneObject* a = MakeRect("A", canvas, {0, 0}, {10, 10});
    SceneObject* a1 = MakeRect("A1", a, {0, 0}, {5, 5});
    MakeRect("B", canvas, {0, 0}, {10, 10});
    SceneObject* hidden = MakeRect("Hidden", canvas, {0, 0}, {10, 10});
    hidden->SetActive(false);
    auto* group = a->AddComponent<CanvasGroup>();
    group->alpha = 0.5f;
    auto* inner = a1->AddComponent<CanvasGroup>();
    inner->alpha = 0.5f;
    inner->blocksRaycasts = false;

    std::vector<std::string> order;
    std::vector<float> alphas;
    canvas->GetComponent<Canvas>()->VisitElements({1280, 720}, [&](SceneObject& o, const Rect&, const GroupState& g) {
        order.push_back(o.name);
        alphas.push_back(g.alpha);
        if (o.name == "A1") {
            EXPECT_EQ(g.blocksRaycasts, false);
            EXPECT_EQ(GroupStateOf(o).alpha, g.alpha);
        }
    });
    // A parent comes before its children and a whole branch before the next sibling; the inactive
    // object is left out. Alpha multiplies down the branch, 0.5 * 0.5 = 0.25 for A1, and is back
    // at 1 for B, which is outside A's group.
    EXPECT_EQ(order, (std::vector<std::string>{"Canvas", "A", "A1", "B"}));
    EXPECT_EQ(alphas, (std::vector<float>{1, 0.5f, 0.25f, 1}));

    inner->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(GroupStateOf(*a1).alpha, 0.5f);
    inner->SetEnabled(false);  // a disabled group has no effect
    // The same 0.5 as above, but now from A's group: with the inner group disabled, its
    // ignoreParentGroups no longer counts either. The raycast check tells the two apart, because
    // the inner group had turned blocking off.
    EXPECT_FLOAT_EQ(GroupStateOf(*a1).alpha, 0.5f);
    EXPECT_TRUE(GroupStateOf(*a1).blocksRaycasts);
}

}  // namespace
}  // namespace uitest
