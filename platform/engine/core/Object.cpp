/*
 * Gives an Object a slot index and a generation when it is made, so FromHandle can turn that pair
 * back into a pointer, or into null once the object is gone.
 */
#include "platform/engine/core/Object.h"

#include <vector>

#include "platform/engine/core/FreeSlots.h"

namespace engine {
namespace {
struct Slot {
    Object* target = nullptr;
    uint32_t generation = 0;
};
// Slots are reused with a new generation, so a stale handle never finds a newcomer.
std::vector<Slot>& Slots() {
    static std::vector<Slot> slots;
    return slots;
}
std::vector<uint32_t>& FreeSlots() {
    static std::vector<uint32_t> free;
    return free;
}
}  // namespace

Object::Object() {
    auto& slots = Slots();
    handleIndex_ = TakeSlot(slots, FreeSlots());
    slots[handleIndex_].target = this;
    handleGeneration_ = slots[handleIndex_].generation;
}

Object::~Object() {
    auto& slot = Slots()[handleIndex_];
    slot.target = nullptr;
    // A handle taken at generation 3 stops matching once this makes it 4, even after the slot
    // holds another object.
    ++slot.generation;
    FreeSlots().push_back(handleIndex_);
}

Object* Object::FromHandle(uint32_t index, uint32_t generation) {
    auto& slots = Slots();
    if (index >= slots.size()) return nullptr;
    const Slot& s = slots[index];
    return s.generation == generation ? s.target : nullptr;
}

}  // namespace engine
