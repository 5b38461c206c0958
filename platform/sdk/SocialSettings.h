#pragma once
// The social SDK's settings: its application labels and ids, slot by slot.
#include <string>
#include <vector>

namespace sdk {

class SocialSettings {
public:
    virtual ~SocialSettings() = default;
    static SocialSettings& Instance();
    static void Install(SocialSettings* implementation);  // nullptr restores the default

    // Slots past the end are added.
    virtual void SetAppLabel(int index, const std::string& label) = 0;
    virtual void SetAppId(int index, const std::string& appId) = 0;
    virtual std::vector<std::string> AppLabels() const = 0;
    virtual std::vector<std::string> AppIds() const = 0;
};

}  // namespace sdk
