#pragma once
// The rider-control pad's sideways shift keeps the rider on the road: an auto-linked axis
// moving the rider is limited per track heading (and his body's forward shift to 0 .. 3).
// Installs that rule into the touch axes; idempotent.
void InstallRoadClamps();
