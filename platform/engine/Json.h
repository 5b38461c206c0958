#pragma once
// The engine's JSON document type: members keep the order they were written in.
#include <nlohmann/json.hpp>

namespace engine {
using Json = nlohmann::ordered_json;
}
