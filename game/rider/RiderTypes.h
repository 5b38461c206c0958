#pragma once
// Registers the rider layer's component types, and the game-play layer's below them.
// Idempotent; the app and the tests call it once at start.
void RegisterRiderTypes();
