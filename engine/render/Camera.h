#pragma once
// A view of the scene: perspective or orthographic, drawn into the screen or a target texture.
// Looks along its local +z (the world is left-handed: x right, y up, z away from the viewer).
// Cameras draw in increasing `depth`.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace skarvel {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
public:
    bool orthographic = false;
    float fieldOfView = 60.0f;        // vertical, degrees
    float orthographicSize = 5.0f;    // half the view's height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.0f;
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
    // The "skybox": a vertical gradient from horizon to zenith colour.
    Color skyTopColor{0.35f, 0.62f, 0.95f, 1.0f};
    Color skyBottomColor{0.80f, 0.90f, 1.0f, 1.0f};
    float depth = 0.0f;
    int cullingMask = -1;
    // Normalized viewport: x, y, width, height.
    Vector4 rect{0, 0, 1, 1};
    Ref<RenderTexture> targetTexture;

    Camera();
    ~Camera() override;

    template <class V> void Fields(V& v) {
        v("orthographic", orthographic);
        v("fieldOfView", fieldOfView);
        v("orthographicSize", orthographicSize);
        v("nearClipPlane", nearClipPlane);
        v("farClipPlane", farClipPlane);
        v("clearFlags", clearFlags);
        v("backgroundColor", backgroundColor);
        v("skyTopColor", skyTopColor);
        v("skyBottomColor", skyBottomColor);
        v("depth", depth);
        v("cullingMask", cullingMask);
        v("rect", rect);
        v("targetTexture", targetTexture);
    }

    // Width / height of what it draws into (the target texture, else the screen) times its rect.
    float aspect() const;
    // Overrides the aspect until ResetAspect.
    void SetAspect(float a) { aspectOverride_ = a; }
    void ResetAspect() { aspectOverride_ = 0; }
    int pixelWidth() const;
    int pixelHeight() const;

    // World to view space: the camera at the origin looking down -z (GL convention).
    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;
    Matrix4x4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

    // Viewport points: x, y in 0..1 from the bottom left, z = distance in front of the camera.
    Vector3 WorldToViewportPoint(const Vector3& world) const;
    Vector3 ViewportToWorldPoint(const Vector3& viewport) const;
    // Screen points: x, y in pixels from the bottom left, z as above.
    Vector3 WorldToScreenPoint(const Vector3& world) const;
    Vector3 ScreenToWorldPoint(const Vector3& screen) const;
    Vector3 ScreenToViewportPoint(const Vector3& screen) const;

    // The first enabled camera tagged "MainCamera", or null.
    static Camera* main();
    // Enabled cameras on active objects in loaded scenes, by depth.
    static std::vector<Camera*> allCameras();
    // Every camera alive, templates included.
    static const std::vector<Camera*>& registry();

private:
    float aspectOverride_ = 0;
};

}  // namespace skarvel
