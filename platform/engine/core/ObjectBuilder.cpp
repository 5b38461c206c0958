/*
 * Turns JSON object descriptions into live scene objects and back, and hands out template
 * instances, built on the spot or ahead of time. BuildNode creates a tree depth first, merging in
 * templates, while reference fix-ups are queued; ResolveAndActivate then runs the fix-ups and
 * switches the roots on, so it has to come last. Copying an object takes the same path:
 * DescribeObject writes it as JSON and BuildObject reads that. Spawning a template first looks in
 * the engine's `prepared` list, which KeepReady sizes and PrepareOneAhead fills.
 */
#include "platform/engine/core/ObjectBuilder.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <type_traits>

#include "platform/engine/core/ComponentType.h"
#include "platform/engine/core/EngineInternals.h"
#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"

namespace engine {
namespace builder {
namespace {

// The objects a reference path may start from: the roots of a scene file, or the root of
// one template instance under its authored name.
struct Scope {
    // Roots may share a name; ResolvePath tries them in the order they were added.
    std::vector<std::pair<std::string, SceneObject*>> roots;
    // The file around a template instance: paths its overrides name from there resolve
    // when the template's own tree has no such object.
    std::shared_ptr<Scope> outer;
};

// Accepts the two forms DescribeObject writes: a handle object, or a path whose first step names a
// root. For "Car/Wheel/Hub" the root is "Car" and Find gets "Wheel/Hub". Null when nothing matches
// in this scope or the ones around it.
SceneObject* ResolvePath(const Scope& scope, const Json& ref) {
    if (ref.is_object()) {
        auto h = ref.find("handle");
        // The cast gives null both for a handle whose object is gone and for one that names a
        // component.
        if (h != ref.end() && h->is_array() && h->size() == 2 && (*h)[0].is_number_unsigned() && (*h)[1].is_number_unsigned())
            return dynamic_cast<SceneObject*>(Object::FromHandle((*h)[0].get<uint32_t>(), (*h)[1].get<uint32_t>()));
        return nullptr;
    }
    if (!ref.is_string()) return nullptr;
    std::string_view path = ref.get_ref<const std::string&>();
    size_t slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    for (const auto& [name, object] : scope.roots) {
        if (name != first) continue;
        if (slash == std::string_view::npos) return object;
        // A miss does not end the search, since a later root of the same name may hold the rest of
        // the path.
        if (Transform* t = object->transform().Find(path.substr(slash + 1))) return &t->sceneObject();
    }
    return scope.outer ? ResolvePath(*scope.outer, ref) : nullptr;
}

// The field when it has the fallback's type, else the fallback (and *wrong set): a description
// of the wrong shape is reported, never thrown out of the build.
template <class T> T FieldOr(const Json& node, const char* key, const T& fallback, bool* wrong = nullptr) {
    if (!node.is_object()) return fallback;
    auto it = node.find(key);
    if (it == node.end()) return fallback;
    // Anything but bool is tested as a string, so T has to be bool or std::string; another type
    // needs its own test here before get<T>() is reached.
    const bool fits = std::is_same_v<T, bool> ? it->is_boolean() : it->is_string();
    if (fits) return it->get<T>();
    if (wrong) *wrong = true;
    return fallback;
}

// Keys that are absent leave that part of the transform as it was created.
void ReadTransform(const Json& node, SceneObject& o, ReadContext& ctx) {
    Transform& t = o.transform();
    if (auto it = node.find("position"); it != node.end()) {
        Vector3 p;
        FieldCodec<Vector3>::Read(*it, p, ctx);
        t.SetLocalPosition(p);
    }
    if (auto it = node.find("rotation"); it != node.end()) {
        Quaternion q;
        FieldCodec<Quaternion>::Read(*it, q, ctx);
        t.SetLocalRotation(q);
    }
    if (auto it = node.find("scale"); it != node.end()) {
        Vector3 s = Vector3::One();
        FieldCodec<Vector3>::Read(*it, s, ctx);
        t.SetLocalScale(s);
    }
    if (auto it = node.find("rect"); it != node.end() && it->is_object()) {
        auto* r = dynamic_cast<UiRect*>(&t);
        if (!r) return;
        auto read2 = [&](const char* key, Vector2& out) {
            if (auto f = it->find(key); f != it->end()) FieldCodec<Vector2>::Read(*f, out, ctx);
        };
        read2("anchorMin", r->anchorMin);
        read2("anchorMax", r->anchorMax);
        read2("pivot", r->pivot);
        read2("anchoredPosition", r->anchoredPosition);
        read2("sizeDelta", r->sizeDelta);
    }
}

// One Builder serves one load. It gathers fix-ups, contexts, scopes and the roots' authored
// activity over the BuildNode calls and spends them in a single ResolveAndActivate; nothing is
// cleared there, so a second call would run the fix-ups again.
class Builder {
public:
    Builder(std::string file) : file_(std::move(file)) {}

    // Creates the node and its subtree (inactive roots stay inactive until Activate).
    SceneObject* BuildNode(const Json& authored, Transform* parent, const std::shared_ptr<Scope>& scope, const std::string& path,
                           int depth) {
        // Depth grows by one per child level, starting at 0, so at most 65 levels are built. This
        // is what ends the recursion when a template contains itself among its children.
        if (depth > 64) {
            Report(path, "templates nest too deeply");
            return nullptr;
        }
        if (!authored.is_object()) {
            Report(path, "an object description must be a JSON object");
            return nullptr;
        }
        const Json* node = &authored;
        // Owns the merged description while `node` points into it; it has to outlive the
        // components and children read below.
        std::shared_ptr<const Json> merged;
        std::shared_ptr<Scope> nodeScope = scope;
        bool isTemplate = false;
        if (auto t = authored.find("template"); t != authored.end()) {
            if (!t->is_string()) {
                Report(path, "\"template\" must be a resource path");
                return nullptr;
            }
            Template tmpl = Resources::LoadTemplate(t->get<std::string>());
            if (!tmpl) {
                Report(path, "missing template \"" + t->get<std::string>() + "\"");
                return nullptr;
            }
            merged = Merged(tmpl, authored, path);
            node = merged.get();
            isTemplate = true;
        }
        std::string name = Field(*node, "name", std::string("SceneObject"), path);
        bool rect = node->contains("rect");
        SceneObject* o = SceneObject::Create(name, parent ? &parent->sceneObject() : nullptr, rect);
        if (!parent) o->SetActive(false);  // activated once the whole tree exists
        std::string myPath = path.empty() ? name : path + "/" + name;
        if (isTemplate) {
            // The template's own references start from its authored root name.
            nodeScope = std::make_shared<Scope>();
            // An instance may be renamed while the template's paths are not: with a root authored
            // as "Car" and placed as "Car2", the template's "Car/Wheel" still has to find this
            // object.
            nodeScope->roots.push_back({FieldOr(*merged, "$authoredName", name), o});
            nodeScope->outer = scope;
            scopes_.push_back(nodeScope);
            // An instance at the top of a file is one of that file's roots, by its own name.
            if (!parent && scope) scope->roots.push_back({name, o});
        } else if (!parent && scope) {
            // Children are not listed, since Find reaches them from their root.
            scope->roots.push_back({name, o});
        }
        // Kept for the reference fix-ups, which count their errors in it once the file is read.
        ReadContext& ctx = *contexts_.emplace_back(std::make_unique<ReadContext>(file_, myPath));
        // The lambda holds a bare pointer and may run as late as the fix-ups. Template scopes stay
        // alive in `scopes_`, and the outermost one is held by BuildObjects or BuildObject until
        // ResolveAndActivate has returned.
        ctx.resolveObject = [s = nodeScope.get()](const Json& ref) { return ResolvePath(*s, ref); };
        o->tag = Field(*node, "tag", std::string("Untagged"), myPath);
        if (auto l = node->find("layer"); l != node->end() && l->is_number_integer()) o->layer = l->get<int>();
        ReadTransform(*node, *o, ctx);
        const bool active = Field(*node, "active", true, myPath);
        // A child can take its own flag at once because its root is still inactive; a root's flag
        // waits for ResolveAndActivate.
        if (parent) o->SetActive(active);
        else authoredActive_.push_back({o, active});

        if (auto comps = node->find("components"); comps != node->end()) {
            if (!comps->is_array()) ctx.Error("\"components\" must be a list");
            else
                for (const auto& c : *comps) BuildComponent(c, *o, ctx);
        }
        // A reference may name an object further down the file, so the fix-ups wait until the
        // whole tree exists.
        for (auto& d : ctx.deferred) deferred_.push_back(std::move(d));
        ctx.deferred.clear();

        // Children get `nodeScope`, so inside a template instance paths are tried against the
        // template's tree before the surrounding file. A child that fails to build is left out and
        // its siblings still follow.
        if (auto kids = node->find("children"); kids != node->end()) {
            if (!kids->is_array()) Report(myPath, "\"children\" must be a list");
            else
                for (const auto& k : *kids) BuildNode(k, &o->transform(), nodeScope, myPath, depth + 1);
        }
        return o;
    }

    // With `keep`, the roots stay inactive and their authored activity is written there.
    void ResolveAndActivate(bool* keep = nullptr) {
        // Fix-ups come first: they may add errors to the contexts summed next, and the roots
        // should wake with their references already set.
        for (auto& d : deferred_) d();
        for (const auto& c : contexts_) errors_ += c->errors;
        for (auto& [o, active] : authoredActive_) {
            Ref<SceneObject> alive(o);
            if (keep) *keep = active;
            else if (alive && active) o->SetActive(true);
        }
        if (errors_ > 0) Log::Warning(file_ + ": loaded with " + std::to_string(errors_) + " problem(s)");
    }

private:
    // The context here is a temporary that the sum in ResolveAndActivate does not see, so the
    // error is counted by hand.
    void Report(const std::string& path, const std::string& message) {
        ReadContext ctx{file_, path};
        ctx.Error(message);
        ++errors_;
    }

    template <class T> T Field(const Json& node, const char* key, const T& fallback, const std::string& path) {
        bool wrong = false;
        T value = FieldOr(node, key, fallback, &wrong);
        if (wrong) Report(path, std::string("\"") + key + "\" has the wrong type");
        return value;
    }

    void BuildComponent(const Json& c, SceneObject& o, ReadContext& ctx) {
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) {
            ctx.Error("a component needs a \"type\"");
            return;
        }
        const std::string& typeName = c["type"].get_ref<const std::string&>();
        const ComponentType* type = FindComponentType(typeName);
        // An unknown type costs just this component; the object and its other components are still
        // built.
        if (!type) {
            ctx.Error("unknown component \"" + typeName + "\"");
            return;
        }
        Component* comp = o.AddComponent(*type);
        if (auto e = c.find("enabled"); e != c.end() && e->is_boolean()) comp->SetEnabled(e->get<bool>());
        if (auto f = c.find("fields"); f != c.end()) {
            if (!f->is_object()) ctx.Error("\"fields\" of " + typeName + " must be an object");
            else {
                ReadContext::Scope scope(ctx, typeName);
                ReadFields(type->fields, *f, comp, ctx, typeName, true);
            }
        }
    }

    // A template instance's description: the template's tree with the node's changes.
    std::shared_ptr<const Json> Merged(const Template& tmpl, const Json& authored, const std::string& path) {
        return std::make_shared<const Json>(MergeTemplate(*tmpl.data, authored, path));
    }

    // The template's tree with this node's name, tag, activity and transform on top, its
    // extra children appended and its per-component field overrides applied.
    Json MergeTemplate(const Json& templ, const Json& node, const std::string& path) {
        // Works on a copy, because the template's own data is shared by its later instances.
        Json out = templ;
        out["$authoredName"] = FieldOr(templ, "name", std::string("SceneObject"));
        // Each key replaces the template's value whole, without merging inside it. A node whose
        // "rect" holds just "pivot" drops the template's anchors and sizes, and a "name" of the
        // wrong type ends up as the default name, not the template's.
        for (const char* key : {"name", "tag", "layer", "active", "position", "rotation", "scale", "rect"})
            if (auto it = node.find(key); it != node.end()) out[key] = *it;
        if (auto kids = node.find("children"); kids != node.end() && kids->is_array()) {
            if (!out.contains("children")) out["children"] = Json::array();
            // Appending keeps the sibling indices of the template's own children unchanged.
            for (const auto& k : *kids) out["children"].push_back(k);
        }
        if (auto ov = node.find("overrides"); ov != node.end() && ov->is_object()) {
            for (auto it = ov->begin(); it != ov->end(); ++it) {
                bool applied = false;
                if (auto comps = out.find("components"); comps != out.end() && comps->is_array())
                    for (auto& comp : *comps) {
                        // Overrides are keyed by component type and reach the template root's
                        // components, not those of its children. With two components of one type,
                        // the first takes the override and the second stays as authored.
                        if (!comp.is_object() || FieldOr(comp, "type", std::string()) != it.key()) continue;
                        if (!comp.contains("fields")) comp["fields"] = Json::object();
                        for (auto f = it->begin(); f != it->end(); ++f) {
                            // "enabled" belongs to the component entry itself, not to its fields:
                            // {"enabled": false, "range": 5} switches the component off and sets
                            // the field "range" to 5.
                            if (f.key() == "enabled") comp["enabled"] = f.value();
                            else comp["fields"][f.key()] = f.value();
                        }
                        applied = true;
                        break;
                    }
                if (!applied) Report(path, "override for a component the template lacks: " + it.key());
            }
        }
        return out;
    }

    std::string file_;
    int errors_ = 0;
    std::vector<std::function<void()>> deferred_;
    std::vector<std::unique_ptr<ReadContext>> contexts_;  // deferred fix-ups count errors here
    std::vector<std::shared_ptr<Scope>> scopes_;
    std::vector<std::pair<SceneObject*, bool>> authoredActive_;
};

// Names `target` by sibling indices below the root, since siblings may share a name. The climb
// collects the deepest index first, so 2 then 0 becomes "Car/#0/#2"; for the root itself the path
// is just its name. `target` has to lie within `root`, or the climb would run past the top;
// DescribeObject checks that.
std::string RelativePath(const SceneObject& root, const SceneObject& target) {
    std::vector<int> indices;
    for (const Transform* t = &target.transform(); t != &root.transform(); t = t->parent())
        indices.push_back(t->GetSiblingIndex());
    std::string path = root.name;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) path += "/#" + std::to_string(*it);
    return path;
}

// The reverse of BuildNode: it writes the keys that one reads, with the transform in local terms
// and `active` as the object's own flag, not the one inherited from its parents.
Json Describe(const SceneObject& o, WriteContext& ctx) {
    Json node = Json::object();
    node["name"] = o.name;
    node["tag"] = o.tag;
    node["layer"] = o.layer;
    node["active"] = o.activeSelf();
    const Transform& t = o.transform();
    WriteContext plain;
    node["position"] = FieldCodec<Vector3>::Write(t.localPosition(), plain);
    node["rotation"] = FieldCodec<Quaternion>::Write(t.localRotation(), plain);
    node["scale"] = FieldCodec<Vector3>::Write(t.localScale(), plain);
    if (auto* r = dynamic_cast<const UiRect*>(&t)) {
        node["rect"] = {{"anchorMin", FieldCodec<Vector2>::Write(r->anchorMin, plain)},
                        {"anchorMax", FieldCodec<Vector2>::Write(r->anchorMax, plain)},
                        {"pivot", FieldCodec<Vector2>::Write(r->pivot, plain)},
                        {"anchoredPosition", FieldCodec<Vector2>::Write(r->anchoredPosition, plain)},
                        {"sizeDelta", FieldCodec<Vector2>::Write(r->sizeDelta, plain)}};
    }
    Json comps = Json::array();
    for (const auto& c : o.components()) {
        // The transform is also in the component list, but the node's position, rotation, scale
        // and rect already carry it.
        if (c.get() == &t || o.isDestroying()) continue;
        const ComponentType* type = ComponentTypeOf(*c);
        // Without a registered type there is no name to write and no field list to read, so the
        // copy goes without this component.
        if (!type) {
            Log::Warning("cannot copy an unregistered component on " + o.name);
            continue;
        }
        comps.push_back({{"type", type->name}, {"enabled", c->enabled()}, {"fields", WriteFields(type->fields, c.get(), ctx)}});
    }
    node["components"] = std::move(comps);
    Json kids = Json::array();
    // Children are written in sibling order, so the index steps from RelativePath lead to the
    // matching objects in the copy.
    for (int i = 0; i < t.childCount(); ++i) kids.push_back(Describe(t.GetChild(i)->sceneObject(), ctx));
    node["children"] = std::move(kids);
    return node;
}

}  // namespace

std::vector<SceneObject*> BuildObjects(const Json& list, Transform* parent, const std::string& file, const Vector3* position,
                                       const Quaternion* rotation) {
    std::vector<SceneObject*> roots;
    Builder b(file);
    // One scope for the whole list lets a reference cross from one root to another, even to a
    // later one.
    auto sceneScope = std::make_shared<Scope>();
    if (!list.is_array()) {
        ReadContext ctx{file, ""};
        ctx.Error("expected a list of objects");
        return roots;
    }
    for (const auto& node : list) {
        // A template's root sits under `parent` but activates like a root.
        SceneObject* o = b.BuildNode(node, nullptr, sceneScope, "", 0);
        if (!o) continue;
        if (parent) o->transform().SetParent(parent, false);
        // The given position and rotation are applied after SetParent because they are not local
        // values; they override the authored ones, and each root in the list gets the same.
        if (position) o->transform().SetPosition(*position);
        if (rotation) o->transform().SetRotation(*rotation);
        roots.push_back(o);
    }
    // Activation comes after parenting and placing, so code that runs on it finds the object where
    // it belongs.
    b.ResolveAndActivate();
    return roots;
}

SceneObject* BuildObject(const Json& node, Transform* parent, const std::string& file, const Vector3* position,
                         const Quaternion* rotation, bool* authoredActive) {
    Builder b(file);
    auto sceneScope = std::make_shared<Scope>();
    SceneObject* o = b.BuildNode(node, nullptr, sceneScope, "", 0);
    if (o) {
        if (parent) o->transform().SetParent(parent, false);
        if (position) o->transform().SetPosition(*position);
        if (rotation) o->transform().SetRotation(*rotation);
    }
    // Runs even when the build failed, so that the problem count still reaches the log. With
    // `authoredActive` the object stays inactive and the caller switches it on later.
    b.ResolveAndActivate(authoredActive);
    return o;
}

Json DescribeObject(const SceneObject& root) {
    WriteContext ctx;
    // References inside the copied tree become paths, so the copy points at its own parts. Those
    // leading outside become handles, so the copy shares the original's outside targets.
    ctx.encodeObject = [&root](const SceneObject* target) -> Json {
        if (target->transform().IsChildOf(root.transform())) return RelativePath(root, *target);
        return Json{{"handle", {target->HandleIndex(), target->HandleGeneration()}}};
    };
    return Describe(root, ctx);
}

}  // namespace builder

namespace {
SceneObject* Build(const Json& node, const std::string& file, Transform* parent, const Vector3* p, const Quaternion* q) {
    return builder::BuildObject(node, parent, file, p, q);
}

SceneObject* Build(const Template& tmpl, Transform* parent, const Vector3* p, const Quaternion* q) {
    return builder::BuildObject(*tmpl.data, parent, tmpl.path, p, q);
}

// The build counter rises for a full build alone, not for a prepared instance; PrepareOneAhead
// reads it to stay out of frames that are already busy building.
SceneObject* SpawnTemplate(const Template& tmpl, Transform* parent, const Vector3* p, const Quaternion* q) {
    if (!tmpl) {
        Log::Error("Spawn: the template is missing");
        return nullptr;
    }
    auto& in = Engine::Current().internals();
    if (SceneObject* ready = in.TakePrepared(tmpl, parent, p, q)) return ready;
    ++in.templatesBuiltThisFrame;
    return Build(tmpl, parent, p, q);
}
}  // namespace

// An instance that has been given a parent, activated or destroyed since it was built is in use or
// gone, and no longer counts as ready.
bool PreparedInstance::Waiting() const {
    const SceneObject* o = root.Get();
    return o && !o->isDestroying() && !o->transform().parent() && !o->activeSelf();
}

SceneObject* Engine::Internals::TakePrepared(const Template& tmpl, Transform* parent, const Vector3* position,
                                             const Quaternion* rotation) {
    for (PreparedTemplate& p : prepared) {
        // Templates are matched by their data, not by path. KeepReadyIn makes one entry per data,
        // so the search can stop at the first match even when it has nothing left to give.
        if (p.tmpl.data != tmpl.data) continue;
        while (!p.ready.empty()) {
            PreparedInstance instance = std::move(p.ready.back());
            p.ready.pop_back();
            if (!instance.Waiting()) continue;
            SceneObject* o = instance.root.Get();
            // Components destroyed while they waited give an empty Ref and are skipped. The others
            // join the lists before the activation below, in the order they were added.
            for (auto& [component, callIns] : instance.behaviours)
                if (Component* c = component.Get()) RegisterBehaviour(c, callIns);
            if (parent) o->transform().SetParent(parent, false);
            if (position) o->transform().SetPosition(*position);
            if (rotation) o->transform().SetRotation(*rotation);
            // Comes last, so the object wakes with its final parent and placement, as in a fresh
            // build.
            if (instance.active) o->SetActive(true);
            return o;
        }
        return nullptr;
    }
    return nullptr;
}

void Engine::Internals::PrepareOneAhead() {
    PreparedTemplate* due = nullptr;
    for (PreparedTemplate& p : prepared) {
        // Runs for each entry, also after a due one was found, so used instances do not fill the
        // wanted count.
        std::erase_if(p.ready, [](const PreparedInstance& r) { return !r.Waiting(); });
        if (!due && static_cast<int>(p.ready.size()) < p.wanted) due = &p;
    }
    if (!due) {
        framesWithoutPreparing = 0;
        return;
    }
    // The counter rises just in frames that built a template: 29 such frames are passed over and
    // the 30th prepares anyway. A frame without builds goes straight on.
    if (templatesBuiltThisFrame > 0 && ++framesWithoutPreparing < 30) return;
    framesWithoutPreparing = 0;
    PreparedInstance instance;
    heldBehaviours = &instance.behaviours;
    SceneObject* o = builder::BuildObject(*due->tmpl.data, nullptr, due->tmpl.path, nullptr, nullptr, &instance.active);
    // The pointer leads into the local `instance`, which is about to be moved from, and components
    // added later must go to the regular lists again.
    heldBehaviours = nullptr;
    if (!o) return;
    instance.root = o;
    due->ready.push_back(std::move(instance));
}

namespace {
// Sets the wanted number and the next-scene flag outright, so the latest call wins on both.
// Nothing is built here; missing instances come later, one at a time, from PrepareOneAhead.
void KeepReadyIn(const Template& tmpl, int count, bool forNextScene) {
    if (!tmpl) return;
    auto& in = Engine::Current().internals();
    auto it =
        std::find_if(in.prepared.begin(), in.prepared.end(), [&](const PreparedTemplate& p) { return p.tmpl.data == tmpl.data; });
    if (it == in.prepared.end()) {
        if (count <= 0) return;
        it = in.prepared.insert(in.prepared.end(), PreparedTemplate{tmpl, 0, {}});
    }
    // A negative count is taken as 0. The entry itself stays, with nothing wanted.
    it->wanted = std::max(0, count);
    it->forNextScene = forNextScene;
    // Those no longer wanted go.
    while (static_cast<int>(it->ready.size()) > it->wanted) {
        // With 5 ready and 2 wanted, three leave from the back. One that is no longer waiting is
        // dropped from the list but not destroyed, since something else has taken it over.
        if (it->ready.back().Waiting()) DestroyAtOnce(it->ready.back().root.Get());
        it->ready.pop_back();
    }
}
}  // namespace

void KeepReady(const Template& tmpl, int count) { KeepReadyIn(tmpl, count, false); }

void KeepReadyForNextScene(const Template& tmpl, int count) { KeepReadyIn(tmpl, count, true); }

// Counts with Waiting() rather than taking the list's size, because used instances stay in the
// list until PrepareOneAhead or TakePrepared removes them.
int ReadyCount(const Template& tmpl) {
    auto& in = Engine::Current().internals();
    for (const PreparedTemplate& p : in.prepared)
        if (p.tmpl.data == tmpl.data)
            return static_cast<int>(std::count_if(p.ready.begin(), p.ready.end(), [](const auto& r) { return r.Waiting(); }));
    return 0;
}

SceneObject* Spawn(const Template& tmpl, Transform* parent) { return SpawnTemplate(tmpl, parent, nullptr, nullptr); }

SceneObject* Spawn(const Template& tmpl, Vector3 position, Quaternion rotation, Transform* parent) {
    return SpawnTemplate(tmpl, parent, &position, &rotation);
}

// A copy is built afresh from the original's present state, without looking at prepared instances
// or raising the build counter. An inactive original gives an inactive copy, and the original's
// name stands in for the file in messages.
SceneObject* Spawn(const SceneObject& original, Transform* parent) {
    return Build(builder::DescribeObject(original), original.name, parent, nullptr, nullptr);
}

SceneObject* Spawn(const SceneObject& original, Vector3 position, Quaternion rotation, Transform* parent) {
    return Build(builder::DescribeObject(original), original.name, parent, &position, &rotation);
}

}  // namespace engine
