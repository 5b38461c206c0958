/*
 * Holds the resets in one list and runs them in the order added.
 */
#include "platform/engine/core/StaticReset.h"

#include <vector>

namespace engine::StaticReset {
namespace {
std::vector<std::function<void()>>& Resets() {
    // Built on first use, so static initialisers elsewhere can call Add in any order.
    static std::vector<std::function<void()>> r;
    return r;
}
}  // namespace
void Add(std::function<void()> reset) { Resets().push_back(std::move(reset)); }
void RunAll() {
    for (auto& r : Resets()) r();
}
}  // namespace engine::StaticReset
