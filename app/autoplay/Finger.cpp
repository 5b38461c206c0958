/*
 * Injects pointer events in well-formed order: down_ drops moves and ups that have no press before
 * them.
 */
#include "app/autoplay/Finger.h"

#include "platform/engine/ui/EventSystem.h"

namespace autoplay {

using engine::EventSystem;
using engine::PointerPhase;

void Finger::Down(engine::Vector2 at) {
    // Lifts at the old position first, so two Downs never run together.
    if (down_) Up();
    position_ = at;
    down_ = true;
    EventSystem::InjectPointer(id_, PointerPhase::Down, at);
}

void Finger::MoveBy(engine::Vector2 delta) {
    if (!down_) return;
    position_ = position_ + delta;
    EventSystem::InjectPointer(id_, PointerPhase::Move, position_);
}

void Finger::Up() {
    if (!down_) return;
    down_ = false;
    EventSystem::InjectPointer(id_, PointerPhase::Up, position_);
}

}  // namespace autoplay
