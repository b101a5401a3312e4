#pragma once
// The curtain between scenes: covers the screen while the next scene loads, and goes away when
// that scene says it is ready to be seen. One for the whole run.
//
// Content: the component sits on the object that also holds `animator` (bool "loaded": false shows
// the curtain, true plays the hide clip, whose last event calls OnHideAnimationEnd); `canvas` is a
// child holding what covers the screen, inactive while nothing loads; `progressBar` (optional) is a
// bar inside a track whose right anchor follows the load's progress.
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

class SceneLoader : public Component {
public:
    // Real seconds the curtain shows before the load starts, so the cover is seen settling in.
    static constexpr float coverSeconds = 0.5f;

    Ref<Object> canvas;
    Ref<Animator> animator;
    Ref<RectTransform> progressBar;

    template <class V> void Fields(V& v) {
        v("canvas", canvas);
        v("animator", animator);
        v("progressBar", progressBar);
    }

    // The curtain of this run, or null when the game runs without one (bare tests, headless rides).
    static SceneLoader* Find();

    // Covers the screen and loads `name` as the single scene behind it. A scene that does not
    // exist is refused (logged) and leaves the screen as it is; a load already under way wins.
    void LoadScene(const std::string& name);
    // The new scene is ready: the curtain lifts.
    void Hide();

    // The hide clip has ended: the curtain is put away for the next load.
    void OnHideAnimationEnd();

    // Whether a load has been asked for and its scene is not active yet.
    bool loading() const { return loading_; }
    // 0 until the load starts (after the cover time), then the load's own progress up to 1.
    float progress() const;

    void Awake() override;
    void Update() override;

private:
    Routine Load(std::string name);
    void ShowProgress();
    // While the curtain covers the whole screen what is behind it is not drawn: the cameras that
    // draw to the screen see nothing and the screens below the curtain are left out until it
    // starts to lift.
    void CoverWorld();
    void UncoverWorld();
    bool Opaque() const;

    AsyncOperation async;
    bool started_ = false;  // `async` is a real load, not the empty default
    bool loading_ = false;
    bool hiding_ = false;
    struct Covered {
        Ref<Camera> camera;
        int cullingMask;
        CameraClearFlags clearFlags;
    };
    std::vector<Covered> covered_;
    std::vector<Ref<Canvas>> coveredCanvases_;
};

}  // namespace skarvel
