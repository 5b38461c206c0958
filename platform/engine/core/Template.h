#pragma once
// A reference to a template: an object tree stored as data that Spawn builds anew.
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace engine {

struct Template {
    std::string path;                                    // resource path it came from
    std::shared_ptr<const nlohmann::ordered_json> data;  // the template's root object
    explicit operator bool() const { return static_cast<bool>(data); }
    const std::string& Name() const;  // the root object's name
};

}  // namespace engine
