#include "engine/render/Projector.h"

#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/detail/Registry.h"

namespace skarvel {

Projector::Projector() { render_detail::Register(this); }
Projector::~Projector() { render_detail::Unregister(this); }
const std::vector<Projector*>& Projector::registry() { return render_detail::Registry<Projector>(); }

Matrix4x4 Projector::viewMatrix() const {
    const Transform& t = transform();
    Matrix4x4 toWorld = glm::translate(Matrix4x4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    return glm::scale(Matrix4x4(1.0f), Vector3(1, 1, -1)) * glm::inverse(toWorld);
}

Matrix4x4 Projector::projectionMatrix() const {
    float n = std::max(1e-4f, nearClipPlane);
    float f = std::max(n + 1e-4f, farClipPlane);
    float a = aspectRatio > 0 ? aspectRatio : 1.0f;
    if (orthographic) return glm::ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize, n, f);
    return glm::perspective(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)), a, n, f);
}

}  // namespace skarvel
