#pragma once
// Registers the kit core's component types and static resets, and the engine's below them.
// Idempotent; the app and the tests call it once at start.
void RegisterKitCoreTypes();
