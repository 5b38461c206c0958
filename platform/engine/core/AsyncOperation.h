#pragma once
// Something that completes in a later frame: a web request, a background scene load,
// a video preparing. A timed sequence can `co_await` one; it is polled once a frame.
namespace engine {

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    virtual bool IsDone() const = 0;
    virtual float Progress() const { return IsDone() ? 1.0f : 0.0f; }
};

}  // namespace engine
