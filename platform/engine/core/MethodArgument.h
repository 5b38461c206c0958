#pragma once
// The one value a scene-bound call may hand its method: none, an integer or a text.
#include <cstdint>
#include <string>
#include <variant>

namespace engine {

using MethodArgument = std::variant<std::monostate, int32_t, std::string>;

}  // namespace engine
