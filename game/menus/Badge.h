#pragma once
// A small animated badge (a count or "!") on a menu button. Its animation loops in real time, so
// it keeps moving while the game is paused.
#include <cstdint>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Text.h"

namespace skarvel {

class Badge : public Component {
public:
    Ref<Text> txt;
    Ref<Animator> animator;
    float animationLength = 0.0f;  // seconds of the animator's state, read when the badge starts

    // The animator's "time" parameter, looked up once.
    static uint32_t animationParameterIndex;

    template <class V> void Fields(V& v) {
        v("txt", txt);
        v("animator", animator);
    }

    bool visible() const;
    void SetVisible(bool on);
    std::string text() const;
    void SetText(const std::string& text);

    void Start() override;
    void Update() override;
};

}  // namespace skarvel
