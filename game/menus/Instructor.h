#pragma once
// The scene's tutorial overlay: dims the screen but for a hole over the control to press next,
// points an arrow (and a hint) at it, and lets only that control receive touches.
//
// A pass asks the scene's tutorials, highest priority first, for the step due now. A new step
// replaces the shown one through the animator: the trigger "Exit" plays the old hole away and
// ends with the event OnAnimationExit, then "Enter" shows the new one. The controller reports
// OnAnimationExit once from its initial state as well, since a step is only shown after it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/menus/Tutorial.h"

namespace skarvel {

class ModalPanel;

class Instructor : public Component {
public:
    Ref<RectTransform> clearMask;      // the hole
    Ref<RectTransform> arrowPosition;  // placed on the hole's centre
    Ref<RectTransform> arrowOffset;    // the arrow, offset within arrowPosition
    Ref<Canvas> canvas;                // disabled while nothing is shown
    Ref<Animator> animator;            // triggers "Enter" and "Exit"
    std::vector<Ref<Tutorial>> tutorials;
    Ref<TutorialStep> lastStep;
    bool animationExited = false;
    // The hint beside the hole (optional): its box and its text.
    Ref<RectTransform> bubble;
    Ref<Text> bubbleText;
    float bubbleGap = 30;  // canvas units between the hole and the hint

    template <class V> void Fields(V& v) {
        v("clearMask", clearMask);
        v("arrowPosition", arrowPosition);
        v("arrowOffset", arrowOffset);
        v("canvas", canvas);
        v("animator", animator);
        v("bubble", bubble);
        v("bubbleText", bubbleText);
        v("bubbleGap", bubbleGap);
    }

    // The instructor created last, or null.
    static Instructor* instance();
    // A new pass on the instructor when tutorials are enabled; nothing otherwise.
    static void Trigger();
    // The end of the exit animation.
    void OnAnimationExit();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Routine Process();
    void CollectTutorials();
    TutorialStep* Ask();
    void Place(TutorialStep* step);
    void PlaceBubble(TutorialStep* step, const Vector2& p, float hole);
    bool DialogUp() const;

    Ref<ModalPanel> dialog_;
    bool dialogUp_ = false;
    Ref<TutorialStep> vanished_;  // the shown step whose control went away, once per step
    uint64_t passes_ = 0;
};

// The overlay's pointer raycaster: a touch in the hole passes to the control below it; anywhere
// else the dimmed overlay takes it.
class InstructorRaycaster : public GraphicRaycaster {
public:
    Ref<Object> clearMask;

    template <class V> void Fields(V& v) {
        GraphicRaycaster::Fields(v);
        v("clearMask", clearMask);
    }

    RaycastResult Raycast(const Vector2& screenPoint) const override;
};

}  // namespace skarvel
