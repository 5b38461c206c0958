#pragma once
// The install-attribution SDK: it only needs to be connected, at start and on resume.
#include <string>

namespace sdk {

class Attribution {
public:
    virtual ~Attribution() = default;
    static Attribution& Instance();
    static void Install(Attribution* implementation);  // nullptr restores the default

    virtual void Connect(const std::string& apiKey) = 0;
};

}  // namespace sdk
