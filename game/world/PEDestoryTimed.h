#pragma once
// Kept for chunk templates that name it; it does nothing.
#include "platform/engine/core/Component.h"

class PEDestoryTimed : public engine::Component {};
