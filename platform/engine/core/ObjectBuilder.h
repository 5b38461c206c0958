#pragma once
// Building objects from data: scenes, templates and clones take this one path.
#include <string>
#include <vector>

#include "platform/engine/core/Json.h"
#include "platform/engine/core/Math.h"

namespace engine {

class SceneObject;
class Transform;

namespace builder {
constexpr int kPersistentScene = -1;
// Builds each object description of `list` (a JSON array) under `parent`, then activates
// the roots that are authored active. `pose` applies to a single root when given.
std::vector<SceneObject*> BuildObjects(const Json& list, Transform* parent, const std::string& file,
                                       const Vector3* position = nullptr, const Quaternion* rotation = nullptr);
// Builds one object description; activates its root when authored active, or, when
// `authoredActive` is given, leaves it inactive and says there whether it is.
SceneObject* BuildObject(const Json& node, Transform* parent, const std::string& file, const Vector3* position,
                         const Quaternion* rotation, bool* authoredActive = nullptr);
// Describes a live object tree; references inside it become paths, outside ones handles.
Json DescribeObject(const SceneObject& root);
}  // namespace builder

}  // namespace engine
