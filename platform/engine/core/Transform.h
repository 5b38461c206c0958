#pragma once
// Position, rotation and scale of an object, local to its parent, and the object tree.
#include <vector>

#include "platform/engine/core/Component.h"
#include "platform/engine/core/Math.h"
#include "platform/engine/core/WorldPose.h"

namespace engine {

class Transform : public Component {
public:
    Vector3 localPosition() const { return localPosition_; }
    Quaternion localRotation() const { return localRotation_; }
    Vector3 localScale() const { return localScale_; }
    Vector3 localEulerAngles() const { return localRotation_.EulerAngles(); }
    void SetLocalPosition(Vector3 p) {
        localPosition_ = p;
        MarkWorldStale();
    }
    void SetLocalRotation(Quaternion q) {
        localRotation_ = q.Normalized();
        MarkWorldStale();
    }
    void SetLocalScale(Vector3 s) {
        localScale_ = s;
        MarkWorldStale();
    }
    void SetLocalEulerAngles(Vector3 e) { SetLocalRotation(Quaternion::Euler(e)); }

    // Roots answer from their own fields; the rest from the kept world pose.
    Vector3 position() const { return parent_ ? World().position : localPosition_; }
    Quaternion rotation() const { return parent_ ? World().rotation : localRotation_; }
    Vector3 eulerAngles() const { return rotation().EulerAngles(); }
    Vector3 lossyScale() const;
    void SetPosition(Vector3 worldPosition) {
        if (parent_) SetPositionBelowParent(worldPosition);
        else SetLocalPosition(worldPosition);
    }
    void SetRotation(Quaternion worldRotation);
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    void SetPositionAndRotation(Vector3 p, Quaternion q) {
        SetPosition(p);
        SetRotation(q);
    }

    Vector3 forward() const { return rotation() * Vector3::Forward(); }
    Vector3 right() const { return rotation() * Vector3::Right(); }
    Vector3 up() const { return rotation() * Vector3::Up(); }

    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
    Vector3 InverseTransformDirection(Vector3 world) const { return Quaternion::Inverse(rotation()) * world; }

    void Translate(Vector3 delta, bool worldSpace = false);
    void Rotate(Vector3 eulerDegrees, bool worldSpace = false);
    void LookAt(Vector3 worldTarget, Vector3 worldUp = Vector3::Up());

    Transform* parent() const { return parent_; }
    // Moves under a new parent (null: a root), keeping the world pose when asked to.
    void SetParent(Transform* newParent, bool keepWorldPose = true);
    Transform* root();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;  // null when out of range
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    // A child by name, or a '/'-separated path of names below this one.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& other) const;  // true for itself too

private:
    friend class SceneObject;
    friend class Engine;
    friend inline WorldPose WorldPoseOf(const Transform& t);
    void DetachChild(Transform* child);
    // The world pose is kept from the last time it was asked for until this transform or
    // one above it changes. A stale transform has only stale descendants, so marking stops
    // at the first one already stale.
    void MarkWorldStale() {
        if (!worldStale_) MarkSubtreeStale();
    }
    void MarkSubtreeStale();
    void SetPositionBelowParent(Vector3 worldPosition);
    const WorldPose& World() const { return worldStale_ ? ComposeWorld() : world_; }
    const WorldPose& ComposeWorld() const;
    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable WorldPose world_;
    mutable bool worldStale_ = true;
};

inline WorldPose WorldPoseOf(const Transform& t) {
    if (!t.parent_) return {t.localPosition_, t.localRotation_, t.localScale_};
    return t.World();
}

// The transform of UI elements: anchors within the parent rect, pivot, size.
class UiRect : public Transform {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition{};
    Vector2 sizeDelta{100, 100};
};

}  // namespace engine
