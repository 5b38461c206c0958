/*
 * Keeps a line's points in a buffer that grows but does not shrink, with a separate count marking
 * how many are live. Readers and writers must go by that count, because old points can remain
 * beyond it.
 */
#include "platform/engine/render/LineRenderer.h"

#include <algorithm>

#include "platform/engine/core/Log.h"

namespace engine {

void LineRenderer::Fields(FieldList<LineRenderer>& f) {
    f.Add("useWorldSpace", &LineRenderer::useWorldSpace)
        .Add("startWidth", &LineRenderer::startWidth)
        .Add("endWidth", &LineRenderer::endWidth)
        .Add("startColor", &LineRenderer::startColor)
        .Add("endColor", &LineRenderer::endColor);
}

void LineRenderer::SetPositionCount(int count) {
    size_t n = static_cast<size_t>(std::max(count, 0));
    if (n > points_.size()) points_.resize(n);
    // Starts at the old count to wipe leftovers as well as new slots: going from 5 points to 2 and
    // then 4 zeroes points 2 and 3.
    for (size_t i = count_; i < n; ++i) points_[i] = Vector3::Zero();
    count_ = n;
}

void LineRenderer::SetPosition(int index, Vector3 position) {
    if (index < 0 || static_cast<size_t>(index) >= count_) {
        Log::Error("LineRenderer on " + name() + ": point " + std::to_string(index) + " is out of range (count " +
                   std::to_string(count_) + ")");
        return;
    }
    points_[static_cast<size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= count_) return Vector3::Zero();
    return points_[static_cast<size_t>(index)];
}

void LineRenderer::SetPositions(std::span<const Vector3> positions) {
    if (positions.size() > points_.size()) points_.resize(positions.size());
    std::copy(positions.begin(), positions.end(), points_.begin());
    count_ = positions.size();
}

int LineRenderer::GetPositions(std::span<Vector3> out) const {
    // Limited by the live count too, so leftovers are not handed out.
    size_t n = std::min(out.size(), count_);
    std::copy_n(points_.begin(), n, out.begin());
    return static_cast<int>(n);
}

}  // namespace engine
