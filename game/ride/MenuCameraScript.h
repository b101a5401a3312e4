#pragma once
// MenuCameraScript: the main menu's backdrop camera, following the menu's horizontal scroll.
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace skarvel {

class Camera;

// The main menu's backdrop camera: follows the horizontal scroll of the menu's image holder.
class MenuCameraScript : public Component {
public:
    Ref<Object> imageHolder;
    Ref<Camera> camera;

    template <class V> void Fields(V& v) {
        v("imageHolder", imageHolder);
        v("camera", camera);
    }

    void OnEnable() override;
    void Update() override;
    void OnDisable() override;

private:
    void Follow();
};

}  // namespace skarvel
