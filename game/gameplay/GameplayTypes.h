#pragma once
// Registers the game-play layer's component types and static resets, and the kit core's
// below them. Idempotent; the app and the tests call it once at start.
void RegisterGameplayTypes();
