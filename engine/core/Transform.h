#pragma once
// Transform: an Object's position, rotation and scale and its place in the hierarchy.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace skarvel {

enum class Space { World, Self };

// Position, rotation and scale of an Object, and its place in the hierarchy.
class Transform final : public Component {
public:
    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p);
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q);
    Vector3 localEulerAngles() const { return EulerAngles(localRotation_); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Euler(e)); }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s);

    Vector3 position() const;
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;
    void SetRotation(const Quaternion& q);
    Vector3 eulerAngles() const { return EulerAngles(rotation()); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Euler(e)); }
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    // Product of the scales up the hierarchy (exact while no parent is rotated and scaled unevenly).
    Vector3 lossyScale() const;

    // Cached until this transform or one above it changes.
    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    // Rotation only: unaffected by scale and position.
    Vector3 TransformDirection(const Vector3& d) const;
    Vector3 InverseTransformDirection(const Vector3& d) const;
    // Rotation and scale, no position.
    Vector3 TransformVector(const Vector3& v) const;
    Vector3 InverseTransformVector(const Vector3& v) const;
    Vector3 right() const { return TransformDirection({1, 0, 0}); }
    Vector3 up() const { return TransformDirection({0, 1, 0}); }
    Vector3 forward() const { return TransformDirection({0, 0, 1}); }

    void Translate(const Vector3& d, Space space = Space::Self);
    void Rotate(const Vector3& eulers, Space space = Space::Self);
    void Rotate(float x, float y, float z, Space space = Space::Self) { Rotate(Vector3{x, y, z}, space); }

    Transform* parent() const { return parent_; }
    // With worldPositionStays the world pose is kept; otherwise the local values are.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    bool IsChildOf(const Transform* other) const;
    int childCount() const { return int(children_.size()); }
    Transform* GetChild(int i) const { return children_.at(size_t(i)); }
    const std::vector<Transform*>& children() const { return children_; }
    // A direct child by name, or a path of names separated by '/'.
    Transform* Find(const std::string& path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
    void DetachChildren();

    // Increases whenever this transform's local values change (not its parents').
    uint64_t version() const { return version_; }
    // Takes a value no transform had before whenever this transform's world pose may have changed:
    // its own local values, its parent, or anything above it. Lets caches of world-space values
    // (renderers' bounds) be checked without walking up the hierarchy.
    uint64_t chainVersion() const { return chainVersion_; }

private:
    friend class Object;
    friend class Lifecycle;
    static uint64_t NextChainVersion();
    // Gives this transform and everything below it a fresh chainVersion.
    void TouchChain();
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    uint64_t version_ = 0;
    uint64_t chainVersion_ = NextChainVersion();
    // World matrix cache: valid while the local values, the parent and the parent's own cache
    // (by its stamp) are those it was computed from. Stamps are unique across all transforms.
    mutable Matrix4x4 world_{1.0f};
    mutable uint64_t worldStamp_ = 0;
    mutable uint64_t cachedVersion_ = ~uint64_t(0);
    mutable uint64_t cachedParentStamp_ = 0;
    mutable const Transform* cachedParent_ = nullptr;
};

}  // namespace skarvel
