#pragma once
// Registers the kit shell's component types, static resets and service hooks, and the
// layers below it. Idempotent; the app and the tests call it once at start.
void RegisterKitShellTypes();
