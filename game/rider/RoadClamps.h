#pragma once
// The rider-control pad's sideways shift keeps the rider on the road: an auto-linked axis
// moving the rider is limited per track heading (and his body's forward shift to 0 .. 3).
// Installs that rule into the touch axes; idempotent.
void InstallRoadClamps();

// The road's extents the clamps keep the rider in (the level chunks are laid out to them):
// half the road's width either side of its centre line, x 0 at heading 0 before any turn,
// z kTurnedRoadZ at +-90, x +-kTurnedBackRoadX at 0 after turning back.
inline constexpr float kRoadHalfWidth = 5;
inline constexpr float kTurnedRoadZ = 125;
inline constexpr float kTurnedBackRoadX = 115;

// The frame time the pads were tuned at; the shift per unit of drag is what it was then.
inline constexpr float kRoadShiftFrame = 1.0f / 60.0f;
// World units the rider shifts across the road per unit (pixel) of drag on an axis of this speed.
float RoadShiftPerUnit(float axisSpeed);
