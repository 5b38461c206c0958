#pragma once
// Field reflection: each component or plain record lists its data fields once,
//
//   void DetectPackage::Fields(FieldList<DetectPackage>& f) {
//       f.Add("PackageDetected", &DetectPackage::PackageDetected)
//        .Add("Particles", &DetectPackage::Particles)
//        .Method("DestroyFirstChild", &DetectPackage::DestroyFirstChild);
//   }
//
// and that one list drives scene and template loading, cloning, settings records and the
// JSON records of files and the wire. Field kinds: bool, integers, float, double, string,
// enums with EnumNames, Vector2/3, Quaternion (Euler degrees in files), Color, Ref<T> to
// objects, transforms and components, Template, shared_ptr to an Asset, vectors and arrays of
// these, and nested records that have their own Fields.
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/engine/core/Asset.h"
#include "platform/engine/core/Enum.h"
#include "platform/engine/core/Json.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/MethodArgument.h"
#include "platform/engine/core/Object.h"
#include "platform/engine/core/SceneObject.h"
#include "platform/engine/core/Template.h"

namespace engine {

class Component;
class SceneObject;

// Where data is read from: reports problems with the file and object path, and resolves
// references once every object of the file exists.
struct ReadContext {
    explicit ReadContext(std::string fileName = {}, std::string path = {})
        : file(std::move(fileName)), objectPath(std::move(path)) {}
    std::string file;        // for messages
    std::string objectPath;  // for messages
    int errors = 0;
    // Quiet contexts only count their errors and keep the first message, for a caller that
    // reports them in its own terms.
    bool quiet = false;
    std::string firstError;
    // Set by the object builder; null when references are not allowed (plain records).
    std::function<SceneObject*(const Json& reference)> resolveObject;
    std::vector<std::function<void()>> deferred;  // reference fix-ups

    void Error(std::string_view message);

    // Names the field being read in messages for as long as it lives.
    struct Scope {
        Scope(ReadContext& c, const std::string& field) : ctx(c), saved(c.objectPath) {
            ctx.objectPath += ctx.objectPath.empty() ? field : "." + field;
        }
        ~Scope() { ctx.objectPath = saved; }
        ReadContext& ctx;
        std::string saved;
    };
};

// Where data is written to: encodes references (paths inside a cloned tree, handles outside).
struct WriteContext {
    std::function<Json(const SceneObject* target)> encodeObject;
};

template <class T> class FieldList;

template <class T, class = void> struct HasFields : std::false_type {};
template <class T> struct HasFields<T, std::void_t<decltype(T::Fields(std::declval<FieldList<T>&>()))>> : std::true_type {};

struct FieldInfo {
    std::string name;
    std::function<void(void* owner, const Json& value, ReadContext& ctx)> read;
    std::function<void(const void* owner, Json& out, WriteContext& ctx)> write;
};

struct MethodInfo {
    std::string name;
    std::function<void(void* owner)> call;  // methods without arguments; null for the others
    // Methods of one argument: its kind (the MethodArgument index: 1 integer, 2 text) and the
    // call that hands it over.
    size_t argumentKind = 0;
    std::function<void(void* owner, const MethodArgument& argument)> callWith;
};

// Reading and writing one field kind.
template <class M, class = void> struct FieldCodec;

namespace reflection_detail {
Template LoadTemplate(const std::string& path, ReadContext& ctx);
std::shared_ptr<Asset> LoadAsset(const std::string& path, std::type_index type, ReadContext& ctx);
std::string TypeName(const Json& v);
}  // namespace reflection_detail

// Plain records: the fields listed by T::Fields, collected once.
template <class T> const std::vector<FieldInfo>& FieldsOf();
template <class T> const std::vector<MethodInfo>& MethodsOf();

// Overlays `value` onto `record`: a present member replaces the field, a missing one keeps it,
// an unknown one is ignored. Returns false (and reports) when `value` is not an object.
template <class T> bool ReadRecord(const Json& value, T& record, ReadContext& ctx);
template <class T> Json WriteRecord(const T& record, WriteContext& ctx);

template <class T> class FieldList {
public:
    template <class M> FieldList& Add(std::string name, M T::*member) {
        fields.push_back(FieldInfo{name,
                                   [member](void* owner, const Json& v, ReadContext& ctx) {
                                       FieldCodec<M>::Read(v, static_cast<T*>(owner)->*member, ctx);
                                   },
                                   [member](const void* owner, Json& out, WriteContext& ctx) {
                                       out = FieldCodec<M>::Write(static_cast<const T*>(owner)->*member, ctx);
                                   }});
        return *this;
    }
    FieldList& Method(std::string name, void (T::*method)()) {
        methods.push_back(
            MethodInfo{std::move(name), [method](void* owner) { (static_cast<T*>(owner)->*method)(); }, 0, nullptr});
        return *this;
    }
    // Methods of one integer or text argument, bindable with the value a scene gives.
    FieldList& Method(std::string name, void (T::*method)(int32_t)) {
        methods.push_back(MethodInfo{std::move(name), nullptr, 1, [method](void* owner, const MethodArgument& a) {
                                         (static_cast<T*>(owner)->*method)(std::get<int32_t>(a));
                                     }});
        return *this;
    }
    FieldList& Method(std::string name, void (T::*method)(const std::string&)) {
        methods.push_back(MethodInfo{std::move(name), nullptr, 2, [method](void* owner, const MethodArgument& a) {
                                         (static_cast<T*>(owner)->*method)(std::get<std::string>(a));
                                     }});
        return *this;
    }
    // Takes over the fields and methods a base class registers.
    template <class B> FieldList& Inherit() {
        static_assert(std::is_base_of_v<B, T>);
        FieldList<B> base;
        B::Fields(base);
        for (auto& f : base.fields)
            fields.push_back(FieldInfo{
                f.name, [r = f.read](void* o, const Json& v, ReadContext& c) { r(static_cast<B*>(static_cast<T*>(o)), v, c); },
                [w = f.write](const void* o, Json& out, WriteContext& c) {
                    w(static_cast<const B*>(static_cast<const T*>(o)), out, c);
                }});
        for (auto& m : base.methods) {
            MethodInfo inherited{m.name, nullptr, m.argumentKind, nullptr};
            if (m.call) inherited.call = [c = m.call](void* o) { c(static_cast<B*>(static_cast<T*>(o))); };
            if (m.callWith)
                inherited.callWith = [c = m.callWith](void* o, const MethodArgument& a) {
                    c(static_cast<B*>(static_cast<T*>(o)), a);
                };
            methods.push_back(std::move(inherited));
        }
        return *this;
    }

    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
};

// ---- codecs -----------------------------------------------------------------------------

template <> struct FieldCodec<bool> {
    static void Read(const Json& v, bool& out, ReadContext& ctx) {
        if (v.is_boolean()) out = v.get<bool>();
        else if (v.is_number_integer()) out = v.get<long long>() != 0;
        else ctx.Error("expected a boolean, got " + reflection_detail::TypeName(v));
    }
    static Json Write(bool v, WriteContext&) { return v; }
};

template <class M> struct FieldCodec<M, std::enable_if_t<std::is_arithmetic_v<M> && !std::is_same_v<M, bool>>> {
    static void Read(const Json& v, M& out, ReadContext& ctx) {
        if (!v.is_number()) {
            ctx.Error("expected a number, got " + reflection_detail::TypeName(v));
            return;
        }
        if constexpr (std::is_integral_v<M>) {
            if (v.is_number_float()) {
                ctx.Error("expected an integer, got " + v.dump());
                return;
            }
            // A number beyond the field's range is as wrong as text: it would wrap.
            const bool fits = v.is_number_unsigned()
                                  ? v.get<unsigned long long>() <= static_cast<unsigned long long>(std::numeric_limits<M>::max())
                                  : std::in_range<M>(v.get<long long>());
            if (!fits) {
                ctx.Error("integer out of range, got " + v.dump());
                return;
            }
            out = v.is_number_unsigned() ? static_cast<M>(v.get<unsigned long long>()) : static_cast<M>(v.get<long long>());
        } else {
            const double value = v.get<double>();
            if (value > static_cast<double>(std::numeric_limits<M>::max()) ||
                value < static_cast<double>(std::numeric_limits<M>::lowest())) {
                ctx.Error("number out of range, got " + v.dump());
                return;
            }
            out = static_cast<M>(value);
        }
    }
    static Json Write(M v, WriteContext&) { return v; }
};

template <> struct FieldCodec<std::string> {
    static void Read(const Json& v, std::string& out, ReadContext& ctx) {
        if (v.is_string()) out = v.get<std::string>();
        else if (v.is_null()) out.clear();
        else ctx.Error("expected text, got " + reflection_detail::TypeName(v));
    }
    static Json Write(const std::string& v, WriteContext&) { return v; }
};

template <class E> struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E> && HasEnumNames<E>::value>> {
    static void Read(const Json& v, E& out, ReadContext& ctx) {
        if (v.is_string()) {
            if (auto e = EnumFromString<E>(v.get<std::string>())) out = *e;
            else ctx.Error("unknown value \"" + v.get<std::string>() + "\"");
        } else {
            ctx.Error("expected a name, got " + reflection_detail::TypeName(v));
        }
    }
    static Json Write(E v, WriteContext&) { return EnumToString(v); }
};

template <> struct FieldCodec<Vector2> {
    static void Read(const Json& v, Vector2& out, ReadContext& ctx);
    static Json Write(Vector2 v, WriteContext&) { return Json::array({v.x, v.y}); }
};
template <> struct FieldCodec<Vector3> {
    static void Read(const Json& v, Vector3& out, ReadContext& ctx);
    static Json Write(Vector3 v, WriteContext&) { return Json::array({v.x, v.y, v.z}); }
};
template <> struct FieldCodec<Quaternion> {  // Euler degrees in files
    static void Read(const Json& v, Quaternion& out, ReadContext& ctx);
    static Json Write(Quaternion q, WriteContext& ctx);
};
template <> struct FieldCodec<Color> {  // [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA"
    static void Read(const Json& v, Color& out, ReadContext& ctx);
    static Json Write(Color c, WriteContext&) { return Json::array({c.r, c.g, c.b, c.a}); }
};

template <> struct FieldCodec<Template> {
    static void Read(const Json& v, Template& out, ReadContext& ctx) {
        if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) out = {};
        else if (v.is_string()) out = reflection_detail::LoadTemplate(v.get<std::string>(), ctx);
        else ctx.Error("expected a template path, got " + reflection_detail::TypeName(v));
    }
    static Json Write(const Template& p, WriteContext&) { return p ? Json(p.path) : Json(); }
};

template <class A> struct FieldCodec<std::shared_ptr<A>, std::enable_if_t<std::is_base_of_v<Asset, A>>> {
    static void Read(const Json& v, std::shared_ptr<A>& out, ReadContext& ctx) {
        if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) out.reset();
        else if (v.is_string())
            out = std::static_pointer_cast<A>(reflection_detail::LoadAsset(v.get<std::string>(), typeid(A), ctx));
        else ctx.Error("expected a resource path, got " + reflection_detail::TypeName(v));
    }
    static Json Write(const std::shared_ptr<A>& a, WriteContext&) {
        return a && !a->resourcePath.empty() ? Json(a->resourcePath) : Json();
    }
};

template <class T> struct FieldCodec<Ref<T>> {
    static void Read(const Json& v, Ref<T>& out, ReadContext& ctx) {
        out = nullptr;
        if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) return;
        if (!ctx.resolveObject) {
            ctx.Error("object references are not allowed here");
            return;
        }
        // Resolved once the whole file exists; `out` lives in a component, which stays put.
        ctx.deferred.push_back([&out, v, &ctx, resolve = ctx.resolveObject, file = ctx.file, path = ctx.objectPath] {
            SceneObject* target = resolve(v);
            if (!target) {
                ReadContext report{file, path};
                report.Error("broken reference " + v.dump());
                ++ctx.errors;
                return;
            }
            T* typed = nullptr;
            if constexpr (std::is_same_v<T, SceneObject>) typed = target;
            else typed = target->GetComponent<T>();
            if (!typed) {
                ReadContext report{file, path};
                report.Error("reference " + v.dump() + " has no " + typeid(T).name());
                ++ctx.errors;
                return;
            }
            out = typed;
        });
    }
    static Json Write(const Ref<T>& r, WriteContext& ctx) {
        T* t = r.Get();
        if (!t || !ctx.encodeObject) return Json();
        if constexpr (std::is_same_v<T, SceneObject>) return ctx.encodeObject(t);
        else return ctx.encodeObject(&t->sceneObject());
    }
};

template <class M> struct FieldCodec<std::vector<M>> {
    static void Read(const Json& v, std::vector<M>& out, ReadContext& ctx) {
        if (v.is_null()) {
            out.clear();
            return;
        }
        if (!v.is_array()) {
            ctx.Error("expected a list, got " + reflection_detail::TypeName(v));
            return;
        }
        out.clear();
        out.reserve(v.size());  // element addresses stay put for reference fix-ups
        for (const auto& item : v) {
            out.emplace_back();
            FieldCodec<M>::Read(item, out.back(), ctx);
        }
    }
    static Json Write(const std::vector<M>& v, WriteContext& ctx) {
        Json out = Json::array();
        for (const auto& item : v) out.push_back(FieldCodec<M>::Write(item, ctx));
        return out;
    }
};

template <class M, size_t N> struct FieldCodec<std::array<M, N>> {
    static void Read(const Json& v, std::array<M, N>& out, ReadContext& ctx) {
        if (!v.is_array()) {
            ctx.Error("expected a list, got " + reflection_detail::TypeName(v));
            return;
        }
        if (v.size() > N) ctx.Error("list longer than " + std::to_string(N) + "; extra items ignored");
        for (size_t i = 0; i < N && i < v.size(); ++i) FieldCodec<M>::Read(v[i], out[i], ctx);
    }
    static Json Write(const std::array<M, N>& v, WriteContext& ctx) {
        Json out = Json::array();
        for (const auto& item : v) out.push_back(FieldCodec<M>::Write(item, ctx));
        return out;
    }
};

template <class R> struct FieldCodec<R, std::enable_if_t<HasFields<R>::value && !std::is_base_of_v<Object, R>>> {
    static void Read(const Json& v, R& out, ReadContext& ctx) { ReadRecord(v, out, ctx); }
    static Json Write(const R& r, WriteContext& ctx) { return WriteRecord(r, ctx); }
};

// ---- records ----------------------------------------------------------------------------

template <class T> const std::vector<FieldInfo>& FieldsOf() {
    static const std::vector<FieldInfo> fields = [] {
        FieldList<T> list;
        T::Fields(list);
        return list.fields;
    }();
    return fields;
}

template <class T> const std::vector<MethodInfo>& MethodsOf() {
    static const std::vector<MethodInfo> methods = [] {
        FieldList<T> list;
        T::Fields(list);
        return list.methods;
    }();
    return methods;
}

void ReadFields(const std::vector<FieldInfo>& fields, const Json& value, void* owner, ReadContext& ctx, std::string_view typeName,
                bool reportUnknown);
Json WriteFields(const std::vector<FieldInfo>& fields, const void* owner, WriteContext& ctx);

template <class T> bool ReadRecord(const Json& value, T& record, ReadContext& ctx) {
    if (!value.is_object()) {
        ctx.Error("expected an object, got " + reflection_detail::TypeName(value));
        return false;
    }
    ReadFields(FieldsOf<T>(), value, &record, ctx, "", false);
    return true;
}

template <class T> Json WriteRecord(const T& record, WriteContext& ctx) { return WriteFields(FieldsOf<T>(), &record, ctx); }

}  // namespace engine
