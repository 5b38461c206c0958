#pragma once
// A mixer asset: a tree of groups, each with a volume in decibels, and parameters exposed
// by name that drive a group's volume ("MusicVolume" -> the Music group). Volumes are
// limited to -80 .. +20 dB; -80 dB counts as silence. A resource "<path>.mixer.json":
//   {"groups": [{"name": "Master"}, {"name": "Music", "parent": "Master", "volume": 0}],
//    "exposed": [{"name": "MusicVolume", "group": "Music"}]}
// An audio source field refers to a group as "<mixer path>/<group name>".
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core/Asset.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

// The range of every group volume and exposed parameter, in decibels.
inline constexpr float kMixerMinDecibels = -80.0f;
inline constexpr float kMixerMaxDecibels = 20.0f;

class AudioMixer;

class AudioMixerGroup {
public:
    std::string name;
    float volumeDb = 0;
    AudioMixerGroup* parent = nullptr;
    AudioMixer* audioMixer = nullptr;
    // The group's linear gain times its parents'.
    float EffectiveGain() const;
};

class AudioMixer : public Asset {
public:
    std::string name;
    // Sets an exposed parameter; false (and a warning) when no such parameter is exposed.
    bool SetFloat(std::string_view parameter, float decibels);
    bool GetFloat(std::string_view parameter, float& decibels) const;
    bool ClearFloat(std::string_view parameter);  // back to the authored value

    AudioMixerGroup* FindGroup(std::string_view groupName) const;
    const std::vector<std::unique_ptr<AudioMixerGroup>>& groups() const { return groups_; }
    std::vector<std::string> ExposedParameters() const;

    // Builds a mixer from its JSON description; null (and a log line) when malformed.
    static std::shared_ptr<AudioMixer> FromJson(const Json& description, std::string name);
    // A group of a loaded mixer, sharing the mixer's ownership; null when either is missing.
    static std::shared_ptr<AudioMixerGroup> LoadGroup(std::string_view mixerPathAndGroup);

private:
    struct Exposed {
        AudioMixerGroup* group;
        float authored;
    };
    std::vector<std::unique_ptr<AudioMixerGroup>> groups_;
    std::map<std::string, Exposed, std::less<>> exposed_;
};

float DecibelsToGain(float decibels);  // -80 dB and below: 0

// Scene fields name a group by "<mixer path>/<group name>".
template <> struct FieldCodec<std::shared_ptr<AudioMixerGroup>> {
    static void Read(const Json& v, std::shared_ptr<AudioMixerGroup>& out, ReadContext& ctx);
    static Json Write(const std::shared_ptr<AudioMixerGroup>& g, WriteContext&);
};

}  // namespace engine
