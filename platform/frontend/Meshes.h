#pragma once
// Triangle lists (position xyz, normal xyz) for the primitive shapes, in the engine's
// unit sizes: cube 1, sphere diameter 1, capsule and cylinder diameter 1 and height 2
// along Y, plane 10 x 10 on XZ.
#include <vector>

namespace frontend::meshes {
std::vector<float> Cube();
std::vector<float> Sphere(int rings = 10, int segments = 16);
std::vector<float> Cylinder(int segments = 16);
std::vector<float> Capsule(int rings = 6, int segments = 16);
std::vector<float> Plane();
}  // namespace frontend::meshes
