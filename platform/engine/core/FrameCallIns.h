#pragma once
// Which per-frame call-ins a component type overrides, found when the type is compiled, so
// the frame loop (and an animator's IK pass) visits only the components that take each one.
#include <cstdint>
#include <type_traits>

namespace engine {

class Component;

enum FrameCallIn : uint8_t { kUpdateCallIn = 1, kAfterAnimationCallIn = 2, kIKPassCallIn = 4, kEveryFrameCallIn = 7 };

namespace callin_detail {
// True unless the name still means the base's own do-nothing call-in. A type that declares
// its own (also privately, or as an overload set) counts as overriding it.
template <class T> constexpr bool OverridesUpdate() {
    if constexpr (requires { &T::Update; }) return !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    else return true;
}
template <class T> constexpr bool OverridesAfterAnimation() {
    if constexpr (requires { &T::AfterAnimation; }) return !std::is_same_v<decltype(&T::AfterAnimation), void (Component::*)()>;
    else return true;
}
template <class T> constexpr bool OverridesIKPass() {
    if constexpr (requires { &T::OnIKPass; }) return !std::is_same_v<decltype(&T::OnIKPass), void (Component::*)(int)>;
    else return true;
}
}  // namespace callin_detail

template <class T> constexpr uint8_t FrameCallInsOf() {
    return (callin_detail::OverridesUpdate<T>() ? kUpdateCallIn : 0) |
           (callin_detail::OverridesAfterAnimation<T>() ? kAfterAnimationCallIn : 0) |
           (callin_detail::OverridesIKPass<T>() ? kIKPassCallIn : 0);
}

}  // namespace engine
