/*
 * Derives world poses from the local values and keeps the tree links behind them. A local setter
 * marks the subtree stale, and the next world query below a root composes the stale chain top down
 * and keeps the results. World-space setters work the other way, converting through the parent's
 * pose into local values. A link is stored twice, as the child's parent pointer and in the
 * parent's child list, so reparenting has to change both.
 */
#include "platform/engine/core/Transform.h"

#include <algorithm>
#include <charconv>

#include "platform/engine/core/WorldPose.h"

namespace engine {

// The offset is scaled first, then rotated: under a parent at x 10 with scale 2 and no rotation,
// local x 1 lands at 12. Scales multiply per axis without regard to rotation.
WorldPose WorldPose::Child(const Transform& child) const {
    return {position + rotation * Vector3::Scale(scale, child.localPosition()), (rotation * child.localRotation()).Normalized(),
            Vector3::Scale(scale, child.localScale())};
}

const WorldPose& Transform::ComposeWorld() const {
    // The stale ones from here up, composed from the root down.
    constexpr int kDepth = 64;
    const Transform* chain[kDepth];
    int depth = 0;
    const Transform* above = this;
    while (above && above->worldStale_ && depth < kDepth) {
        chain[depth++] = above;
        above = above->parent_;
    }
    // The chain's top entry reads its parent's kept pose, so that one must be fresh first. With
    // 150 stale levels, the calls handle 64, 64 and 22.
    if (above && above->worldStale_) above->ComposeWorld();  // deeper than the chain holds
    while (depth > 0) {
        const Transform& t = *chain[--depth];
        // Walking the chain backwards refreshes a parent before its child reads it.
        t.world_ = t.parent_ ? t.parent_->world_.Child(t) : WorldPose{t.localPosition_, t.localRotation_, t.localScale_};
        t.worldStale_ = false;
    }
    return world_;
}

void Transform::MarkSubtreeStale() {
    worldStale_ = true;
    for (Transform* child : children_) child->MarkWorldStale();
}

Vector3 Transform::lossyScale() const { return parent_ ? World().scale : localScale_; }

void Transform::SetPositionBelowParent(Vector3 p) { SetLocalPosition(parent_->InverseTransformPoint(p)); }

void Transform::SetRotation(Quaternion q) {
    // World rotation is parent times local, so the parent's inverse goes on the left.
    localRotation_ = (parent_ ? Quaternion::Inverse(parent_->rotation()) * q : q).Normalized();
    MarkWorldStale();
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    const WorldPose pose = WorldPoseOf(*this);
    Vector3 p = pose.position + pose.rotation * Vector3::Scale(pose.scale, local);
    return p;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    const WorldPose pose = WorldPoseOf(*this);
    Vector3 s = pose.scale;
    Vector3 d = Quaternion::Inverse(pose.rotation) * (world - pose.position);
    // An axis with zero scale cannot be inverted and gives 0: offset (4, 3, 5) at scale (2, 0, 1)
    // becomes (2, 0, 5).
    return {s.x != 0 ? d.x / s.x : 0, s.y != 0 ? d.y / s.y : 0, s.z != 0 ? d.z / s.z : 0};
}

void Transform::Translate(Vector3 delta, bool worldSpace) { SetPosition(position() + (worldSpace ? delta : rotation() * delta)); }

void Transform::Rotate(Vector3 e, bool worldSpace) {
    Quaternion q = Quaternion::Euler(e);
    // Multiplying on the left turns about the world axes, on the right about the object's own.
    if (worldSpace) SetRotation(q * rotation());
    else SetLocalRotation(localRotation_ * q);
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
    Vector3 d = target - position();
    // A target at this very position gives no direction, so the rotation stays.
    if (d.SqrMagnitude() > 0) SetRotation(Quaternion::LookRotation(d, worldUp));
}

void Transform::SetParent(Transform* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) return;  // would make a cycle
    // Read before the link changes, because these go through the current parent.
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();
    if (parent_) parent_->DetachChild(this);
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    MarkWorldStale();
    if (keepWorldPose) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::One();
        // Dividing undoes the new parent's scale: world scale 6 under a parent of 2 becomes local
        // 3.
        SetLocalScale(
            {ps.x != 0 ? worldScale.x / ps.x : 0, ps.y != 0 ? worldScale.y / ps.y : 0, ps.z != 0 ? worldScale.z / ps.z : 0});
    }
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    auto& c = parent_->children_;
    return static_cast<int>(std::find(c.begin(), c.end(), this) - c.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_) return;
    auto& c = parent_->children_;
    c.erase(std::find(c.begin(), c.end(), this));
    // Clamped after the removal, so the size now means last place: among 4 siblings, 1 << 30
    // becomes 3 and appends.
    index = std::clamp(index, 0, static_cast<int>(c.size()));
    c.insert(c.begin() + index, this);
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* at = this;
    // An empty path returns this transform itself. Among children of equal name, the first in
    // sibling order wins.
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const Transform* next = nullptr;
        if (part.size() > 1 && part[0] == '#') {  // "#3": the child at that index
            // Stays -1 when no number can be read, and GetChild then answers null.
            int index = -1;
            std::from_chars(part.data() + 1, part.data() + part.size(), index);
            next = at->GetChild(index);
        } else {
            for (Transform* c : at->children_)
                if (c->sceneObject().name == part && !c->sceneObject().isDestroying()) {
                    next = c;
                    break;
                }
        }
        if (!next) return nullptr;
        at = next;
    }
    return const_cast<Transform*>(at);
}

bool Transform::IsChildOf(const Transform& other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &other) return true;
    return false;
}

// Leaves the child's own parent pointer alone; SetParent overwrites it right after.
void Transform::DetachChild(Transform* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) children_.erase(it);
}

}  // namespace engine
