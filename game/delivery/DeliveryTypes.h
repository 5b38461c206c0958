#pragma once
// Registers the parcel delivery components (and the layers below). Idempotent.
void RegisterDeliveryTypes();
