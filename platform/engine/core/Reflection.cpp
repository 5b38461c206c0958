/*
 * Turns JSON into engine values and back, collecting problems in a ReadContext as it goes.
 * ReadFields matches each JSON member to a listed field and calls that field's reader, which ends
 * in a FieldCodec such as those for vectors, rotations and colours here. A codec that rejects its
 * value reports through ReadContext::Error and leaves the field as it was, so reading carries on
 * with the next member. WriteFields walks the same list in the other direction.
 */
#include "platform/engine/core/Reflection.h"

#include <cstdlib>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Resources.h"

namespace engine {

// Builds "file: path: message", with "data" standing in for an unnamed file; file "a.json" and
// path "Speed" give "a.json: Speed: ...". Quiet contexts still count the error and keep the first
// line.
void ReadContext::Error(std::string_view message) {
    ++errors;
    std::string line = file.empty() ? "data" : file;
    if (!objectPath.empty()) line += ": " + objectPath;
    line += ": ";
    line += message;
    if (firstError.empty()) firstError = line;
    if (!quiet) Log::Error(line);
}

namespace reflection_detail {
// The error raised here adds the file and field that asked for the template, and counts towards
// ctx.errors.
Template LoadTemplate(const std::string& path, ReadContext& ctx) {
    Template p = Resources::LoadTemplate(path);
    if (!p) ctx.Error("missing template \"" + path + "\"");
    return p;
}
std::shared_ptr<Asset> LoadAsset(const std::string& path, std::type_index type, ReadContext& ctx) {
    auto a = Resources::LoadAsset(path, type);
    if (!a) ctx.Error("missing resource \"" + path + "\"");
    return a;
}
std::string TypeName(const Json& v) { return v.type_name(); }
}  // namespace reflection_detail

namespace {
// Fills `out` from an array of exactly n numbers or from an object with x, y, z, w members.
// Callers preload `out`, because an absent member keeps its value: {"y": 5} over (1, 2, 3) gives
// (1, 5, 3). A failed array may already have overwritten some items, so callers pass a local copy
// and use it only on true.
bool ReadFloats(const Json& v, float* out, size_t n, ReadContext& ctx, const char* what) {
    if (v.is_array() && v.size() == n) {
        for (size_t i = 0; i < n; ++i) {
            if (!v[i].is_number()) {
                ctx.Error(std::string("expected numbers in ") + what);
                return false;
            }
            out[i] = v[i].get<float>();
        }
        return true;
    }
    static const char* const names[] = {"x", "y", "z", "w"};
    if (v.is_object() && n <= 4) {
        for (size_t i = 0; i < n; ++i) {
            auto it = v.find(names[i]);
            if (it != v.end() && it->is_number()) out[i] = it->get<float>();
        }
        return true;
    }
    ctx.Error(std::string("expected ") + what + ", got " + v.dump());
    return false;
}
}  // namespace

void FieldCodec<Vector2>::Read(const Json& v, Vector2& out, ReadContext& ctx) {
    float f[2] = {out.x, out.y};
    if (ReadFloats(v, f, 2, ctx, "a 2-vector")) out = {f[0], f[1]};
}

void FieldCodec<Vector3>::Read(const Json& v, Vector3& out, ReadContext& ctx) {
    float f[3] = {out.x, out.y, out.z};
    if (ReadFloats(v, f, 3, ctx, "a 3-vector")) out = {f[0], f[1], f[2]};
}

void FieldCodec<Quaternion>::Read(const Json& v, Quaternion& out, ReadContext& ctx) {
    // Starts from zero rather than the current rotation, so {"y": 90} means exactly (0, 90, 0).
    float f[3] = {0, 0, 0};
    if (ReadFloats(v, f, 3, ctx, "Euler angles")) out = Quaternion::Euler(f[0], f[1], f[2]);
}

Json FieldCodec<Quaternion>::Write(Quaternion q, WriteContext&) {
    Vector3 e = q.EulerAngles();
    return Json::array({e.x, e.y, e.z});
}

void FieldCodec<Color>::Read(const Json& v, Color& out, ReadContext& ctx) {
    if (v.is_string()) {
        std::string s = v.get<std::string>();
        // The lengths include the '#': six digits, or eight with alpha.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
            char* end = nullptr;
            unsigned long bits = std::strtoul(s.c_str() + 1, &end, 16);
            // Parsing must reach the end of the text; "#12G456" stops at the G and falls through
            // to the error.
            if (end && *end == '\0') {
                // Six digits get an opaque alpha byte, so both forms unpack alike: FF8000 becomes
                // FF8000FF.
                if (s.size() == 7) bits = (bits << 8) | 0xff;
                out = {((bits >> 24) & 0xff) / 255.0f, ((bits >> 16) & 0xff) / 255.0f, ((bits >> 8) & 0xff) / 255.0f,
                       (bits & 0xff) / 255.0f};
                return;
            }
        }
        ctx.Error("expected a colour like \"#RRGGBB\", got \"" + s + "\"");
        return;
    }
    if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
        float f[4] = {1, 1, 1, 1};
        for (size_t i = 0; i < v.size(); ++i) {
            if (!v[i].is_number()) {
                ctx.Error("expected numbers in a colour");
                return;
            }
            f[i] = v[i].get<float>();
        }
        out = {f[0], f[1], f[2], f[3]};
        return;
    }
    ctx.Error("expected a colour, got " + v.dump());
}

// `owner` must be the type the list was built for, since the readers cast it from void*. Fields
// without a member in `value` are left untouched, which is what makes reading an overlay.
void ReadFields(const std::vector<FieldInfo>& fields, const Json& value, void* owner, ReadContext& ctx, std::string_view typeName,
                bool reportUnknown) {
    for (auto it = value.begin(); it != value.end(); ++it) {
        const FieldInfo* field = nullptr;
        for (const auto& f : fields)
            if (f.name == it.key()) {
                field = &f;
                break;
            }
        if (!field) {
            if (reportUnknown) ctx.Error("unknown field \"" + it.key() + "\" on " + std::string(typeName));
            continue;
        }
        // Extends the object path while this member is read, so nested records report paths such
        // as "Weapon.Damage".
        ReadContext::Scope scope(ctx, it.key());
        field->read(owner, it.value(), ctx);
    }
}

Json WriteFields(const std::vector<FieldInfo>& fields, const void* owner, WriteContext& ctx) {
    Json out = Json::object();
    for (const auto& f : fields) {
        Json v;
        f.write(owner, v, ctx);
        out[f.name] = std::move(v);
    }
    return out;
}

}  // namespace engine
