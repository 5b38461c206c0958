#pragma once
// Registers the cross-promotion service and its seven views by name, their static resets,
// and the layers below. Idempotent; the app and the tests call it once at start.
void RegisterCrossPromoTypes();
