#pragma once
// Base of everything the engine owns (objects and components) and the weak handle
// Ref<T> that tests false once its target has been destroyed.
#include <cstdint>
#include <string>
#include <type_traits>

namespace engine {

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    uint32_t HandleIndex() const { return handleIndex_; }
    uint32_t HandleGeneration() const { return handleGeneration_; }

    // Looks a live object up by its handle; null once it has been destroyed.
    static Object* FromHandle(uint32_t index, uint32_t generation);

private:
    uint32_t handleIndex_;
    uint32_t handleGeneration_;
};

template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Assign(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>> Ref(const Ref<U>& other) { Assign(other.Get()); }

    Ref& operator=(T* target) {
        Assign(target);
        return *this;
    }
    Ref& operator=(std::nullptr_t) {
        index_ = kNone;
        return *this;
    }

    T* Get() const {
        if (index_ == kNone) return nullptr;
        return static_cast<T*>(Object::FromHandle(index_, generation_));
    }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

private:
    static constexpr uint32_t kNone = 0xffffffffu;
    void Assign(T* target) {
        if (!target) {
            index_ = kNone;
            return;
        }
        index_ = target->HandleIndex();
        generation_ = target->HandleGeneration();
    }
    uint32_t index_ = kNone;
    uint32_t generation_ = 0;
};

}  // namespace engine
