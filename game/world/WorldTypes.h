#pragma once
// Registers the level world components (and the layers below). Idempotent.
void RegisterWorldTypes();
