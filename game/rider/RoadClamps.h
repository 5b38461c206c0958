#pragma once
// The rider-control pad's sideways shift keeps the rider on the road: an auto-linked axis
// moving the rider is limited per track heading (and his body's forward shift to 0 .. 3).
// Installs that rule into the touch axes; idempotent.
void InstallRoadClamps();

// The frame time the pads were tuned at; the shift per unit of drag is what it was then.
inline constexpr float kRoadShiftFrame = 1.0f / 60.0f;
// World units the rider shifts across the road per unit (pixel) of drag on an axis of this speed.
float RoadShiftPerUnit(float axisSpeed);
