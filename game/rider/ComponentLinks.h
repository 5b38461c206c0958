#pragma once
// Reaching a neighbour component by its registered type name and its fields by name, for
// the rider's neighbours that live in layers above him (the parcel launcher, the stretch
// handler of a "LevelStart" trigger, a pedestrian's walker). Each neighbour only has to
// register its type with the fields it already lists for scenes; a missing one reads as absent.
#include <string_view>

#include "platform/engine/core/Json.h"

namespace engine {
class Component;
class SceneObject;
}  // namespace engine

namespace links {

// The first live component of that registered type on the object; null when none.
engine::Component* FindComponentNamed(const engine::SceneObject& object, std::string_view typeName);
// Overlays one field from its data form; false (with a log line) when the type has no such field.
bool SetField(engine::Component& component, std::string_view field, const engine::Json& value);
// The object a reference field points at; null when unset or when there is no such field.
engine::SceneObject* ReferencedObject(const engine::Component& component, std::string_view field);
// The number of entries of a list field; 0 when unset or when there is no such field.
int ListLength(const engine::Component& component, std::string_view field);

}  // namespace links
