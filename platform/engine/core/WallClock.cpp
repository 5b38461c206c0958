#include "platform/engine/core/WallClock.h"

#include "platform/engine/core/OutsideInput.h"

namespace engine::WallClock {
namespace {
std::function<TimePoint()>& Source() {
    static std::function<TimePoint()> source;
    return source;
}
}  // namespace
// A reading of the device's clock is outside input: it passes the engine's door.
TimePoint Now() { return Outside::WallClockNow(Source() ? Source()() : std::chrono::system_clock::now()); }
void SetSource(std::function<TimePoint()> source) { Source() = std::move(source); }
}  // namespace engine::WallClock
