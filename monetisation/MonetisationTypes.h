#pragma once
// Registers the monetisation kit's component types, static resets and service hooks, and
// the kit core's below them. Idempotent; the app and the tests call it once at start.
void RegisterMonetisationTypes();
