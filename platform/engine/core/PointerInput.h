#pragma once
// Pointer events as the engine's door (OutsideInput.h) hands them on. The door knows only
// this interface; the UI's event system implements it.
#include "platform/engine/core/Math.h"

namespace engine {

enum class PointerPhase { Down, Move, Up, Cancel };

class PointerReceiver {
public:
    virtual ~PointerReceiver() = default;
    // Queues one pointer event past the door; Cancel releases the pointer without a click.
    virtual void Inject(int pointerId, PointerPhase phase, Vector2 screenPosition) = 0;
};

}  // namespace engine
