#pragma once
// The last guard before the progress reset: two buttons held together for more than five seconds
// (real time). Then the server resets the account; a refusal keeps the profile and shows the
// failure dialog, a new device from the server starts a fresh profile and the game starts over
// from its loading screen.
//
// Content: on the panel's root object (id "resetProgressPanel"), inactive while closed. The two
// hold buttons' pointer down and up call SetLeft / SetRight with "true" and "false"; on a
// keyboard the arrow keys Left and Right, on a gamepad the shoulder buttons (4 and 5), hold them.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/input/KeyCode.h"
#include "engine/serialization/Guid.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/menus/KeyListener.h"

namespace skarvel {

class ResetProgressPanel : public Component, public IKeyListener {
public:
    static constexpr float holdSeconds = 5.0f;
    static constexpr const char* introScene = "Intro";

    bool left = false;
    bool right = false;
    float time = 0;
    // Optional: the bar that fills while both are held, the two buttons' pictures (darkened while
    // held).
    Ref<RectTransform> progressBar;
    Ref<Graphic> leftImage;
    Ref<Graphic> rightImage;

    template <class V> void Fields(V& v) {
        v("progressBar", progressBar);
        v("leftImage", leftImage);
        v("rightImage", rightImage);
    }

    void SetLeft(bool held) { left = held; }
    void SetRight(bool held) { right = held; }
    // Whether each side is held now, by its button or its keys.
    bool leftHeld() const;
    bool rightHeld() const;

    // In front of its siblings and shown.
    void Show();
    // Cancels: click sound, hidden.
    void Close();
    bool OnKeyDown() override;

    void Update() override;
    void OnDisable() override;

    // What happens with the server's answer (the all-zero device: refused or no answer). Static:
    // the panel is hidden by then.
    static void Finish(const Guid& device);

private:
    void StartReset();
    void ShowProgress();
};

}  // namespace skarvel
