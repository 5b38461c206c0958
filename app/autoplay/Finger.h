#pragma once
// One finger on the screen: queues down, move and up events through the event system, at
// most one gesture step per frame, and remembers where it is.
#include "platform/engine/core/Math.h"

namespace autoplay {

class Finger {
public:
    explicit Finger(int pointerId) : id_(pointerId) {}

    bool down() const { return down_; }
    engine::Vector2 position() const { return position_; }

    void Down(engine::Vector2 at);
    void MoveBy(engine::Vector2 delta);
    void Up();

private:
    int id_;
    bool down_ = false;
    engine::Vector2 position_{};
};

}  // namespace autoplay
