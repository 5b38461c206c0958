#pragma once
// Values the shipped scenes give their components, read from the scene files, so a test can
// check the tuning the game really plays with.
#include <fstream>
#include <optional>
#include <string>

#include "platform/engine/core/Json.h"

namespace testsupport {

// The field of the first component of that type in assets/Scenes/<scene>.json.
inline std::optional<float> ShippedNumber(const std::string& scene, const std::string& type, const std::string& field) {
    std::ifstream in(std::string(ZELK_ASSETS_DIR) + "/Scenes/" + scene + ".json");
    const engine::Json root = engine::Json::parse(in, nullptr, false);
    std::optional<float> found;
    auto walk = [&](auto& self, const engine::Json& node) -> void {
        if (found) return;
        if (node.is_object()) {
            if (node.value("type", "") == type && node.contains("fields") && node["fields"].contains(field) &&
                node["fields"][field].is_number()) {
                found = node["fields"][field].get<float>();
                return;
            }
            for (const auto& [key, child] : node.items()) self(self, child);
        } else if (node.is_array()) {
            for (const auto& child : node) self(self, child);
        }
    };
    walk(walk, root);
    return found;
}

}  // namespace testsupport
