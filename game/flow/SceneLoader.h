#pragma once
// The curtain between scenes: covers the screen while the next scene loads, and goes away when
// that scene says it is ready to be seen. One for the whole run.
#include <string>

#include "engine/core/Component.h"
#include "engine/animation/Animator.h"
#include "engine/core/Object.h"

namespace skarvel {



class SceneLoader : public Component {
public:
    Ref<Object> canvas;
    Ref<Animator> animator;

    template <class V> void Fields(V& v) {
        v("canvas", canvas);
        v("animator", animator);
    }

    // The curtain of this run, or null when the game runs without one (bare tests, headless rides).
    static SceneLoader* Find();

    // Covers the screen and loads `name` as the single scene behind it.
    void LoadScene(const std::string& name);
    // The new scene is ready: the curtain lifts.
    void Hide();
};

}  // namespace skarvel
