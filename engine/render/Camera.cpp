/*
 * Turns camera settings into view and projection matrices, converts points between world, viewport
 * and screen, and lists the cameras to draw. Cameras enter a shared registry when constructed and
 * leave it when destroyed; allCameras filters and sorts that registry, and main searches the
 * result. The matrices and the viewport conversions share aspect(), so an override affects both.
 * Screen conversions add or remove the rect's pixel offset around the viewport ones.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/render/Screen.h"
#include "engine/render/detail/Registry.h"

namespace skarvel {

Camera::Camera() { render_detail::Register(this); }
Camera::~Camera() { render_detail::Unregister(this); }

const std::vector<Camera*>& Camera::registry() { return render_detail::Registry<Camera>(); }

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : registry())
        if (c->object() && !c->object()->isTemplate() && !c->object()->destroyPending() && c->isActiveAndEnabled())
            out.push_back(c);
    // The stable sort keeps registry order among cameras of equal depth, and it makes main()
    // return the tagged camera of lowest depth.
    std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    return out;
}

Camera* Camera::main() {
    for (Camera* c : allCameras())
        if (c->object()->CompareTag("MainCamera")) return c;
    return nullptr;
}

int Camera::pixelWidth() const {
    int w = targetTexture ? targetTexture->width() : Screen::width();
    // At least one pixel, so aspect() never divides by zero. A target 801 wide with rect.z 0.5
    // gives 400.5, rounded to 401.
    return std::max(1, int(std::lround(float(w) * std::clamp(rect.z, 0.0f, 1.0f))));
}

int Camera::pixelHeight() const {
    int h = targetTexture ? targetTexture->height() : Screen::height();
    return std::max(1, int(std::lround(float(h) * std::clamp(rect.w, 0.0f, 1.0f))));
}

float Camera::aspect() const {
    if (aspectOverride_ > 0) return aspectOverride_;
    return float(pixelWidth()) / float(pixelHeight());
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    const Transform& t = transform();
    // Built from position and rotation alone, so the object's own scale does not stretch the view.
    Matrix4x4 camToWorld = glm::translate(Matrix4x4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
    // Our cameras look along +z; GL view space looks along -z.
    return glm::scale(Matrix4x4(1.0f), Vector3(1, 1, -1)) * glm::inverse(camToWorld);
}

Matrix4x4 Camera::projectionMatrix() const {
    float a = aspect();
    float n = std::max(1e-4f, nearClipPlane);
    // Keeps the depth range from being empty or reversed: near 0.3 with far 0.1 gives f = 0.3001.
    float f = std::max(n + 1e-4f, farClipPlane);
    if (orthographic) {
        float h = orthographicSize;
        return glm::ortho(-h * a, h * a, -h, h, n, f);
    }
    return glm::perspective(glm::radians(std::clamp(fieldOfView, 0.01f, 179.0f)), a, n, f);
}

Vector3 Camera::WorldToViewportPoint(const Vector3& world) const {
    Vector4 view = worldToCameraMatrix() * Vector4(world, 1.0f);
    Vector4 clip = projectionMatrix() * view;
    float w = std::fabs(clip.w) > 1e-12f ? clip.w : 1e-12f;
    // View space looks down -z, so the negated z is the distance ahead, negative behind the
    // camera. ViewportToWorldPoint takes the same distance back.
    return Vector3((clip.x / w + 1.0f) * 0.5f, (clip.y / w + 1.0f) * 0.5f, -view.z);
}

Vector3 Camera::ViewportToWorldPoint(const Vector3& v) const {
    float x = v.x * 2.0f - 1.0f, y = v.y * 2.0f - 1.0f, d = v.z;
    float halfH, halfW;
    if (orthographic) {
        halfH = orthographicSize;
        halfW = halfH * aspect();
    } else {
        // The visible height grows with distance: at d = 10 and 60 degrees, halfH is about 5.77.
        halfH = d * std::tan(glm::radians(fieldOfView) * 0.5f);
        halfW = halfH * aspect();
    }
    Vector4 view(x * halfW, y * halfH, -d, 1.0f);
    return Vector3(glm::inverse(worldToCameraMatrix()) * view);
}

Vector3 Camera::ScreenToViewportPoint(const Vector3& s) const {
    float ox = rect.x * float(targetTexture ? targetTexture->width() : Screen::width());
    float oy = rect.y * float(targetTexture ? targetTexture->height() : Screen::height());
    // For a screen 800 wide with rect.x and rect.z both 0.5, s.x = 600 gives (600 - 400) / 400 =
    // 0.5.
    return Vector3((s.x - ox) / float(pixelWidth()), (s.y - oy) / float(pixelHeight()), s.z);
}

Vector3 Camera::WorldToScreenPoint(const Vector3& world) const {
    Vector3 v = WorldToViewportPoint(world);
    float ox = rect.x * float(targetTexture ? targetTexture->width() : Screen::width());
    float oy = rect.y * float(targetTexture ? targetTexture->height() : Screen::height());
    return Vector3(ox + v.x * float(pixelWidth()), oy + v.y * float(pixelHeight()), v.z);
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

}  // namespace skarvel
