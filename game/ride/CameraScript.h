#pragma once
// The level camera's follower. The ride controller hands it the vehicle body to follow, the
// finish position to stop at, and tells it when the finish is reached. The camera leans ahead of
// the vehicle, catches up faster the farther it lags, pulls back while it lags behind a fast
// vehicle, and stops at the finish. Its placement depends on the screen's aspect ratio so that wide
// and narrow screens show a similar view.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace skarvel {

class Camera;

class CameraScript : public Component {
public:
    // Set by the ride controller.
    Ref<Object> player;
    Vector3 endPosition{0, 0, 0};
    bool finished = false;

    bool perspective = true;
    Vector3 offset{0, 0, 0};
    Ref<Camera> camera;
    Vector3 smoothPosition{0, 0, 0};
    Ref<Object> bgTexture;
    float aspectOffset = 0.0f;
    Vector3 cameraPosA{9.5f, 2.0f, -17.5f};
    Vector3 cameraPosB{11.5f, 2.5f, -29.0f};
    Vector3 bgScaleA{4.6f, 4.6f, 4.1f};
    Vector3 bgScaleB{2.4f, 2.4f, 2.1f};

    template <class V> void Fields(V& v) {
        v("player", player);
        v("endPosition", endPosition);
        v("perspective", perspective);
        v("offset", offset);
        v("cameraPosA", cameraPosA);
        v("cameraPosB", cameraPosB);
        v("bgScaleA", bgScaleA);
        v("bgScaleB", bgScaleB);
    }

    // The level camera is the scene's main camera; one is added when the object has none.
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;

    // Where the camera wants to be for a followed body at `body`.
    Vector3 Target(const Vector3& body) const;
    // x and y smooth times for a camera `diff` away from its target: the farther, the quicker.
    static Vector2 SmoothTimes(const Vector3& diff);
    // One critically damped step from `current` towards `target`, starting at rest.
    static float SmoothStep(float current, float target, float smoothTime, float dt);

private:
    bool placed_ = false;
    float finishBeyond_ = 0.0f;  // how far past the finish the camera stops
    void Place();
    // Narrow screens: less lean ahead, so that the rear of the vehicle stays in view.
    void KeepVehicleInView();
    // Narrow screens: the camera stops past the finish so that the finish gate shows.
    void KeepFinishInView();
    // Grows the sky (never shrinks it) until it fills the view, pulled back or not.
    void CoverViewWithSky();
};

}  // namespace skarvel
