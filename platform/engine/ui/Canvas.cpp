/*
 * Registers enabled canvases and walks their element trees to find screen rects, group state and
 * raycast targets. OnEnable and OnDisable maintain a registry held by the current Engine, which
 * RootCanvasesInDrawOrder filters and sorts. VisitElements and CollectRaycastTargets both run
 * through VisitCanvas and Visit, so they see the same order and rects. A nested canvas is walked
 * as part of its root, where its own sortingOrder plays no part. GroupStateOf works upward from
 * one object and seeds each walk with the groups above the canvas.
 */
#include "platform/engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/core/Application.h"
#include "platform/engine/core/Engine.h"
#include "platform/engine/core/Transform.h"
#include "platform/engine/ui/Graphic.h"

namespace engine {
namespace {
// Enabled canvases in the order they were enabled; the tie-break for equal sort orders.
struct CanvasRegistry : EngineService {
    std::vector<Ref<Canvas>> canvases;
};
CanvasRegistry& Registry() { return Engine::Current().Service<CanvasRegistry>(); }

// What a component's type is to the UI, worked out once per type: the tree walks below
// run for every element on every pointer event, and repeated dynamic casts dominate them.
struct TypeFacts {
    const std::type_info* type;
    bool group, graphic, rect;
};
// A linear search by type_info address, adding an entry the first time a type is seen. The result
// is a copy because a later push_back may move the cache's storage.
TypeFacts FactsOf(const Component& c) {
    static std::vector<TypeFacts> cache;
    const std::type_info* t = &typeid(c);
    for (const auto& f : cache)
        if (f.type == t) return f;
    cache.push_back({t, dynamic_cast<const CanvasGroup*>(&c) != nullptr, dynamic_cast<const Graphic*>(&c) != nullptr,
                     dynamic_cast<const UiRect*>(&c) != nullptr});
    return cache.back();
}

// Walks the active tree below `o` in draw order, calling visit(object, screenRect, groups).
template <class F> void Visit(SceneObject& o, const UiSpace& space, const Rect& rect, GroupState groups, F& visit) {
    // The first enabled group on the object counts and the loop stops there. groups is a by-value
    // parameter, so the change reaches this object and its descendants but not its siblings.
    for (const auto& c : o.components()) {
        if (FactsOf(*c).group && c->isActiveAndEnabled()) {
            const auto& g = static_cast<const CanvasGroup&>(*c);
            groups = g.ignoreParentGroups ? GroupState{}.With(g) : groups.With(g);
            break;
        }
    }
    visit(o, RectLayout::ToScreen(space, rect), groups);
    Transform& t = o.transform();
    for (int i = 0; i < t.childCount(); ++i) {
        Transform* child = t.GetChild(i);
        // activeSelf is enough here because the walk does not enter an inactive child, so nothing
        // below one is reached.
        if (!child->sceneObject().activeSelf()) continue;
        if (FactsOf(*child).rect) {
            auto& r = static_cast<UiRect&>(*child);
            Visit(child->sceneObject(), RectLayout::ChildSpace(space, rect, r), RectLayout::LocalRect(r, rect.size()), groups,
                  visit);
        } else {
            // A child without a UiRect adds no layout of its own: it and its children use the
            // parent's space and rect.
            Visit(child->sceneObject(), space, rect, groups, visit);
        }
    }
}

template <class F> void VisitCanvas(const Canvas& canvas, Vector2 screenSize, F& visit) {
    Rect rect;
    UiSpace space = RectLayout::CanvasSpace(canvas, screenSize, rect);
    SceneObject* parent = canvas.sceneObject().Parent();
    // Visit folds in the canvas object's own group, so the starting state comes from its parent;
    // starting at the canvas itself would multiply its alpha twice.
    Visit(canvas.sceneObject(), space, rect, parent ? GroupStateOf(*parent) : GroupState{}, visit);
}
}  // namespace

void Canvas::Fields(FieldList<Canvas>& f) {
    f.Add("renderMode", &Canvas::renderMode)
        .Add("sortingOrder", &Canvas::sortingOrder)
        .Add("scaleWithScreenSize", &Canvas::scaleWithScreenSize)
        .Add("referenceResolution", &Canvas::referenceResolution)
        .Add("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
        .Add("scaleFactor", &Canvas::scaleFactor);
}

float Canvas::ScaleFor(Vector2 screen) const {
    if (!scaleWithScreenSize) return scaleFactor > 0 ? scaleFactor : 1.0f;
    // Ruled out before the division and the logarithms, which would give infinities or NaN for
    // such sizes.
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1.0f;
    // Geometric blend: halfway between a 2x wider and a 2x taller screen is 1, not 1.25.
    float logW = std::log2(screen.x / referenceResolution.x);
    float logH = std::log2(screen.y / referenceResolution.y);
    // With a 1280x720 reference and a 2560x720 screen, logW is 1 and logH is 0: match 0 gives 2,
    // match 1 gives 1, and match 0.5 gives about 1.41.
    return std::exp2(Scalar::LerpUnclamped(logW, logH, Scalar::Clamp01(matchWidthOrHeight)));
}

float Canvas::CurrentScale() const {
    return ScaleFor({static_cast<float>(Screen::width()), static_cast<float>(Screen::height())});
}

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (t->sceneObject().GetComponent<Canvas>()) return false;
    return true;
}

void Canvas::VisitElements(Vector2 screenSize, const ElementVisitor& visit) const {
    auto call = [&visit](SceneObject& o, const Rect& r, const GroupState& g) { visit(o, r, g); };
    VisitCanvas(*this, screenSize, call);
}

void Canvas::CollectRaycastTargets(Vector2 screenSize, Vector2 point, std::vector<SceneObject*>& out) const {
    auto test = [&](SceneObject& o, const Rect& r, const GroupState& groups) {
        // Rejects this element only. Its children are still visited, so a child reaching outside
        // its parent's rect can be hit.
        if (!groups.blocksRaycasts || !r.Contains(point)) return;
        for (const auto& c : o.components()) {
            if (FactsOf(*c).graphic && static_cast<const Graphic&>(*c).raycastTarget && c->isActiveAndEnabled()) {
                out.push_back(&o);
                // One entry per object, even when it carries several graphics.
                return;
            }
        }
    };
    VisitCanvas(*this, screenSize, test);
}

std::vector<Canvas*> Canvas::RootCanvasesInDrawOrder() {
    std::vector<Canvas*> out;
    RootCanvasesInDrawOrder(out);
    return out;
}

void Canvas::RootCanvasesInDrawOrder(std::vector<Canvas*>& out) {
    out.clear();
    auto& list = Registry().canvases;
    // Destroyed canvases go first, since the loop below dereferences each entry.
    std::erase_if(list, [](const Ref<Canvas>& c) { return !c; });
    for (auto& c : list)
        if (c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c.Get());
    // A stable insertion sort: a few canvases, and no scratch buffer as std::stable_sort takes.
    for (size_t i = 1; i < out.size(); ++i) {
        Canvas* c = out[i];
        size_t j = i;
        // The strict comparison keeps equal orders in registry order: with 0, 5, 0 the last canvas
        // moves past the 5 and stops behind the first 0.
        for (; j > 0 && c->sortingOrder < out[j - 1]->sortingOrder; --j) out[j] = out[j - 1];
        out[j] = c;
    }
}

void Canvas::OnEnable() {
    auto& list = Registry().canvases;
    // A second entry would list the canvas twice. OnDisable removes it, so enabling it again puts
    // it at the end and it loses its earlier place among equal orders.
    for (auto& c : list)
        if (c == this) return;
    list.push_back(this);
}

void Canvas::OnDisable() {
    auto& list = Registry().canvases;
    std::erase_if(list, [this](const Ref<Canvas>& c) { return !c || c == this; });
}

// ---- canvas groups -----------------------------------------------------------------------

void CanvasGroup::Fields(FieldList<CanvasGroup>& f) {
    f.Add("alpha", &CanvasGroup::alpha)
        .Add("interactable", &CanvasGroup::interactable)
        .Add("blocksRaycasts", &CanvasGroup::blocksRaycasts)
        .Add("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
}

GroupState GroupState::With(const CanvasGroup& g) const {
    // Each alpha is limited before multiplying, so a group cannot brighten what its parents dim:
    // 0.5 under 0.5 gives 0.25, and 3 under 0.5 stays 0.5.
    return {alpha * Scalar::Clamp01(g.alpha), interactable && g.interactable, blocksRaycasts && g.blocksRaycasts};
}

GroupState GroupStateOf(const SceneObject& object) {
    // Folded from the farthest group down to the nearest: recursion only at group objects.
    for (const SceneObject* o = &object; o; o = o->Parent()) {
        const CanvasGroup* g = o->GetComponent<CanvasGroup>();
        if (!g || !g->enabled()) continue;
        const SceneObject* above = o->Parent();
        // The recursive call supplies everything above this group, or the defaults when the group
        // ignores its parents, and With then applies the group itself.
        return (g->ignoreParentGroups || !above ? GroupState{} : GroupStateOf(*above)).With(*g);
    }
    return {};
}

}  // namespace engine
