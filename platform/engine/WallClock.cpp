/*
 * Gives the current time from a replaceable source, and from the system clock while none is set.
 */
#include "platform/engine/WallClock.h"

namespace engine::WallClock {
namespace {
std::function<TimePoint()>& Source() {
    static std::function<TimePoint()> source;
    return source;
}
}  // namespace
TimePoint Now() { return Source() ? Source()() : std::chrono::system_clock::now(); }
void SetSource(std::function<TimePoint()> source) { Source() = std::move(source); }
}  // namespace engine::WallClock
