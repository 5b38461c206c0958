#pragma once
// The analytics SDK: progression and design events under a game key and a secret key.
#include <string>
#include <vector>

namespace sdk {

enum class ProgressionStatus { Start, Complete, Fail };
const char* ToString(ProgressionStatus status);

class Analytics {
public:
    virtual ~Analytics() = default;
    static Analytics& Instance();
    static void Install(Analytics* implementation);  // nullptr restores the default

    // The SDK's own settings: the platforms it is configured for, in order ("Android",
    // "iOS"), each with its keys.
    virtual std::vector<std::string> ConfiguredPlatforms() const = 0;
    virtual void SetPlatformKeys(int platformIndex, const std::string& gameKey, const std::string& secretKey) = 0;

    // Starts with the keys of the running platform. Events before it are dropped.
    virtual void Initialize() = 0;
    // One to three progression names, from the outermost.
    virtual void AddProgressionEvent(ProgressionStatus status, const std::string& progression1,
                                     const std::string& progression2 = "", const std::string& progression3 = "") = 0;
    // An id of one to five non-empty parts joined by ':'.
    virtual void AddDesignEvent(const std::string& eventId) = 0;
};

}  // namespace sdk
