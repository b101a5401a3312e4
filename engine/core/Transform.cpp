#include "engine/core/Transform.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/detail/Lifecycle.h"

namespace skarvel {

void Transform::SetLocalPosition(const Vector3& p) {
    localPosition_ = p;
    ++version_;
    TouchChain();
}
void Transform::SetLocalRotation(const Quaternion& q) {
    localRotation_ = glm::normalize(q);
    ++version_;
    TouchChain();
}
void Transform::SetLocalScale(const Vector3& s) {
    localScale_ = s;
    ++version_;
    TouchChain();
}

uint64_t Transform::NextChainVersion() {
    static uint64_t next = 0;
    return ++next;
}

void Transform::TouchChain() {
    chainVersion_ = NextChainVersion();
    for (Transform* c : children_) c->TouchChain();
}

const Matrix4x4& Transform::localToWorldMatrix() const {
    static uint64_t nextStamp = 0;
    uint64_t parentStamp = 0;
    if (parent_) {
        parent_->localToWorldMatrix();
        parentStamp = parent_->worldStamp_;
    }
    if (worldStamp_ == 0 || cachedVersion_ != version_ || cachedParent_ != parent_ || cachedParentStamp_ != parentStamp) {
        Matrix4x4 local = glm::translate(Matrix4x4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                          glm::scale(Matrix4x4(1.0f), localScale_);
        world_ = parent_ ? parent_->world_ * local : local;
        cachedVersion_ = version_;
        cachedParent_ = parent_;
        cachedParentStamp_ = parentStamp;
        worldStamp_ = ++nextStamp;
    }
    return world_;
}

Matrix4x4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vector3 Transform::position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Transform::SetPosition(const Vector3& p) {
    SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p);
}

Quaternion Transform::rotation() const {
    return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

void Transform::SetRotation(const Quaternion& q) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    SetPosition(p);
    SetRotation(q);
}

Vector3 Transform::lossyScale() const {
    return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

Vector3 Transform::TransformPoint(const Vector3& p) const {
    Vector3 v = localPosition_ + localRotation_ * (localScale_ * p);
    return parent_ ? parent_->TransformPoint(v) : v;
}

Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    Vector3 v = parent_ ? parent_->InverseTransformPoint(p) : p;
    v = glm::inverse(localRotation_) * (v - localPosition_);
    auto safeDiv = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {safeDiv(v.x, localScale_.x), safeDiv(v.y, localScale_.y), safeDiv(v.z, localScale_.z)};
}

Vector3 Transform::TransformDirection(const Vector3& d) const { return rotation() * d; }
Vector3 Transform::InverseTransformDirection(const Vector3& d) const { return glm::inverse(rotation()) * d; }

Vector3 Transform::TransformVector(const Vector3& v) const {
    Vector3 r = localRotation_ * (localScale_ * v);
    return parent_ ? parent_->TransformVector(r) : r;
}

Vector3 Transform::InverseTransformVector(const Vector3& v) const {
    Vector3 r = parent_ ? parent_->InverseTransformVector(v) : v;
    r = glm::inverse(localRotation_) * r;
    auto safeDiv = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
    return {safeDiv(r.x, localScale_.x), safeDiv(r.y, localScale_.y), safeDiv(r.z, localScale_.z)};
}

void Transform::Translate(const Vector3& d, Space space) {
    SetPosition(position() + (space == Space::Self ? TransformDirection(d) : d));
}

void Transform::Rotate(const Vector3& eulers, Space space) {
    Quaternion r = Euler(eulers);
    if (space == Space::Self) {
        SetLocalRotation(localRotation_ * r);
    } else {
        SetRotation(r * rotation());
    }
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other) return true;
    return false;
}

Transform* Transform::Find(const std::string& path) const {
    const Transform* t = this;
    size_t start = 0;
    while (t && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        for (Transform* ch : t->children_)
            if (ch->object()->name == part && !ch->object()->destroyPending()) {
                next = ch;
                break;
            }
        t = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(t == this ? nullptr : t);
}

int Transform::GetSiblingIndex() const {
    const std::vector<Transform*>* siblings = parent_ ? &parent_->children_ : nullptr;
    if (siblings) {
        auto it = std::find(siblings->begin(), siblings->end(), this);
        return int(it - siblings->begin());
    }
    if (Scene* s = object()->scene()) {
        auto& roots = s->GetRootGameObjects();
        auto it = std::find(roots.begin(), roots.end(), object());
        return int(it - roots.begin());
    }
    return 0;
}

void Transform::SetSiblingIndex(int index) {
    auto move = [&](auto& v, auto item) {
        auto it = std::find(v.begin(), v.end(), item);
        if (it == v.end()) return;
        v.erase(it);
        index = std::clamp(index, 0, int(v.size()));
        v.insert(v.begin() + index, item);
    };
    if (parent_) {
        move(parent_->children_, this);
    } else if (Scene* s = object()->scene()) {
        move(s->roots_, object());
    }
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    Object* self = object();
    if (newParent && newParent->IsChildOf(this)) {
        Log::Error("Cannot parent '", self->name, "' under its own descendant");
        return;
    }
    if (newParent && newParent->object()->isTemplate() != self->isTemplate()) {
        Log::Error("Cannot parent '", self->name, "' across a template boundary; instantiate it instead");
        return;
    }
    Vector3 worldPos = position();
    Quaternion worldRot = rotation();
    Vector3 worldScale = lossyScale();
    Scene* scene = self->scene();

    Lifecycle::Unlink(self);
    if (newParent) {
        newParent->children_.push_back(this);
        parent_ = newParent;
        Lifecycle::SetScene(self, newParent->object()->scene());
    } else if (scene) {
        Lifecycle::LinkRoot(self, scene);
    } else {
        State().templates.push_back(self);
    }
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        Vector3 ps = parent_ ? parent_->lossyScale() : Vector3{1, 1, 1};
        auto safeDiv = [](float a, float b) { return b != 0 ? a / b : a; };
        SetLocalScale({safeDiv(worldScale.x, ps.x), safeDiv(worldScale.y, ps.y), safeDiv(worldScale.z, ps.z)});
    }
    ++version_;
    TouchChain();
    Lifecycle::RecomputeActivity(self);
    if (self->scene()) Lifecycle::RefreshTree(self);
}

void Transform::DetachChildren() {
    auto kids = children_;
    for (Transform* t : kids) t->SetParent(nullptr, true);
}

}  // namespace skarvel
