/*
 * Builds mixers from JSON, changes group volumes through named parameters and resolves group paths
 * in scene fields. Groups are owned by their mixer and point to each other and back to it with
 * plain pointers, so a group is usable only while its mixer lives. Volumes are stored in decibels
 * and turned into linear gain on request, so a change shows in the next EffectiveGain of the group
 * and those below it.
 */
#include "platform/engine/media/AudioMixer.h"

#include <cmath>

#include "platform/engine/core/Log.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Resources.h"

namespace engine {
namespace {
constexpr float kMinDb = kMixerMinDecibels, kMaxDb = kMixerMaxDecibels;
// NaN becomes 0 dB, which is unchanged volume, while DecibelsToGain turns NaN into silence.
float LimitDb(float db) { return std::isnan(db) ? 0.0f : Scalar::Clamp(db, kMinDb, kMaxDb); }
}  // namespace

float DecibelsToGain(float db) {
    // The lowest level is exact silence; the formula alone would give 0.0001 at -80 dB.
    if (std::isnan(db) || db <= kMinDb) return 0;
    // 0 dB gives 1, -20 dB gives 0.1 and the upper limit of 20 dB gives 10.
    return std::pow(10.0f, LimitDb(db) / 20.0f);
}

float AudioMixerGroup::EffectiveGain() const {
    float g = 1;
    // A group at -20 dB under a parent at -20 dB has gain 0.1 * 0.1 = 0.01. One silent group on
    // the way up silences the result.
    for (const AudioMixerGroup* x = this; x; x = x->parent) g *= DecibelsToGain(x->volumeDb);
    return g;
}

AudioMixerGroup* AudioMixer::FindGroup(std::string_view groupName) const {
    for (const auto& g : groups_)
        if (g->name == groupName) return g.get();
    return nullptr;
}

bool AudioMixer::SetFloat(std::string_view parameter, float db) {
    auto it = exposed_.find(parameter);
    if (it == exposed_.end()) {
        Log::Warning("audio mixer \"" + name + "\" exposes no parameter \"" + std::string(parameter) + "\"");
        return false;
    }
    // Writes the group's own volume, so two parameters on one group share it and the last write
    // wins. A value out of range is limited and still counts as set: 100 is stored as 20.
    it->second.group->volumeDb = LimitDb(db);
    return true;
}

bool AudioMixer::GetFloat(std::string_view parameter, float& db) const {
    auto it = exposed_.find(parameter);
    if (it == exposed_.end()) return false;
    // Reads the group's present volume, including changes made without SetFloat. When the
    // parameter is unknown, db is left as it was.
    db = it->second.group->volumeDb;
    return true;
}

bool AudioMixer::ClearFloat(std::string_view parameter) {
    auto it = exposed_.find(parameter);
    if (it == exposed_.end()) return false;
    it->second.group->volumeDb = it->second.authored;
    return true;
}

// Names come out in sorted order, since the map keeps them so.
std::vector<std::string> AudioMixer::ExposedParameters() const {
    std::vector<std::string> names;
    for (const auto& [n, e] : exposed_) names.push_back(n);
    return names;
}

// Reads all groups before the exposed parameters, so parameters may name any group. The first
// error drops the partly built mixer and returns null.
std::shared_ptr<AudioMixer> AudioMixer::FromJson(const Json& d, std::string mixerName) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<AudioMixer> {
        Log::Error("audio mixer \"" + mixerName + "\": " + why);
        return nullptr;
    };
    if (!d.is_object()) return fail("expected an object");
    auto m = std::make_shared<AudioMixer>();
    m->name = mixerName;
    auto groups = d.find("groups");
    if (groups == d.end() || !groups->is_array() || groups->empty()) return fail("no \"groups\"");
    for (const auto& g : *groups) {
        if (!g.is_object() || !g.contains("name") || !g["name"].is_string()) return fail("a group without a name");
        auto group = std::make_unique<AudioMixerGroup>();
        group->name = g["name"].get<std::string>();
        // Names must be unique because parents, parameters and group paths all find a group by
        // name.
        if (m->FindGroup(group->name)) return fail("two groups named \"" + group->name + "\"");
        // A volume that is missing or not a number leaves the group at 0 dB. Likewise, a parent
        // that is not a string leaves it without one.
        if (auto v = g.find("volume"); v != g.end() && v->is_number()) group->volumeDb = LimitDb(v->get<float>());
        if (auto p = g.find("parent"); p != g.end() && p->is_string()) {
            // Parents come first, so the tree cannot loop.
            group->parent = m->FindGroup(p->get<std::string>());
            if (!group->parent) return fail("group \"" + group->name + "\" names an unknown or later parent");
        }
        group->audioMixer = m.get();
        // Each group has its own allocation, so the pointers held by children and parameters stay
        // valid when the list grows.
        m->groups_.push_back(std::move(group));
    }
    if (auto exposed = d.find("exposed"); exposed != d.end()) {
        if (!exposed->is_array()) return fail("\"exposed\" is not a list");
        for (const auto& e : *exposed) {
            if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("group") ||
                !e["group"].is_string())
                return fail("an exposed parameter needs a name and a group");
            AudioMixerGroup* group = m->FindGroup(e["group"].get<std::string>());
            if (!group) return fail("parameter \"" + e["name"].get<std::string>() + "\" names an unknown group");
            // Keeps the volume from the file as the value ClearFloat restores. A parameter listed
            // twice takes its last entry.
            m->exposed_[e["name"].get<std::string>()] = {group, group->volumeDb};
        }
    }
    return m;
}

std::shared_ptr<AudioMixerGroup> AudioMixer::LoadGroup(std::string_view path) {
    // Splits at the last slash, since the mixer path may hold slashes itself: "audio/main/Music"
    // is group "Music" in mixer "audio/main".
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        Log::Error("mixer group \"" + std::string(path) + "\" should read <mixer path>/<group name>");
        return nullptr;
    }
    auto mixer = Resources::Load<AudioMixer>(path.substr(0, slash));
    if (!mixer) return nullptr;
    AudioMixerGroup* group = mixer->FindGroup(path.substr(slash + 1));
    if (!group) {
        Log::Error("audio mixer \"" + mixer->name + "\" has no group \"" + std::string(path.substr(slash + 1)) + "\"");
        return nullptr;
    }
    // Points at the group but shares the mixer's reference count, so holding the group keeps the
    // whole mixer alive and the group is not deleted by itself.
    return std::shared_ptr<AudioMixerGroup>(mixer, group);
}

void FieldCodec<std::shared_ptr<AudioMixerGroup>>::Read(const Json& v, std::shared_ptr<AudioMixerGroup>& out, ReadContext& ctx) {
    // Null and the empty string both mean no group and are not errors.
    if (v.is_null() || (v.is_string() && v.get<std::string>().empty())) {
        out.reset();
        return;
    }
    if (!v.is_string()) {
        ctx.Error("expected a mixer group path, got " + reflection_detail::TypeName(v));
        // A value of the wrong type leaves out unchanged, whereas a path that finds no group below
        // sets it to null.
        return;
    }
    out = AudioMixer::LoadGroup(v.get<std::string>());
    if (!out) ctx.Error("missing mixer group \"" + v.get<std::string>() + "\"");
}

Json FieldCodec<std::shared_ptr<AudioMixerGroup>>::Write(const std::shared_ptr<AudioMixerGroup>& g, WriteContext&) {
    // A group whose mixer has no resource path cannot be named in a file, so it is written as
    // null. Otherwise the result is the form that Read takes.
    if (!g || !g->audioMixer || g->audioMixer->resourcePath.empty()) return Json();
    return g->audioMixer->resourcePath + "/" + g->name;
}

}  // namespace engine
