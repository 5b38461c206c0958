#pragma once
// A polyline for the renderer. Setting the same point count again keeps the buffer, so a
// line rewritten every frame allocates nothing after its first frame.
#include <span>
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/Reflection.h"

namespace engine {

class LineRenderer : public Component {
public:
    bool useWorldSpace = true;
    float startWidth = 0.1f;
    float endWidth = 0.1f;
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 1};

    int positionCount() const { return static_cast<int>(count_); }
    void SetPositionCount(int count);               // negative counts are taken as 0; new points are zero
    void SetPosition(int index, Vector3 position);  // ignored (with a log line) out of range
    Vector3 GetPosition(int index) const;           // zero out of range
    // Replaces the points and the count.
    void SetPositions(std::span<const Vector3> positions);
    int GetPositions(std::span<Vector3> out) const;  // copies up to out.size(); returns how many
    std::span<const Vector3> positions() const { return {points_.data(), count_}; }
    void SetWidth(float width) { startWidth = endWidth = width; }
    void SetColor(Color color) { startColor = endColor = color; }

    static void Fields(FieldList<LineRenderer>& f);

private:
    std::vector<Vector3> points_;  // capacity kept; only the first count_ are live
    size_t count_ = 0;
};

}  // namespace engine
