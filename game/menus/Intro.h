#pragma once
// The loading screen of the first scene: creates the server client and the managers, lets the game
// manager load the profile and sign in, sends the start request, and loads the main menu (or, for a
// player who has not completed the first level yet, that level) while a progress bar grows.
//
// Content: the component sits on the intro's root object, beside `animator` (bool "Done" plays the
// fade-out, whose last event calls OnFadeOutEnd). The object keeps itself alive across the loads and
// goes away once it has faded out.
#include <cstdint>
#include <string>

#include "engine/animation/Animator.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/RectTransform.h"

namespace skarvel {

class Intro : public Component {
public:
    // Seconds (game time) a new profile waits for the games sign-in.
    float authTimeout = 5.0f;
    float authProgress = 0.0f;
    Ref<Object> serverManager;
    // Seconds (real time) the start waits for the server's first answer.
    float serverTimeout = 10.0f;
    float serverProgress = 0.0f;
    Ref<Object> audioManager;
    std::string loadingSceneName = "Loading";
    std::string mainSceneName = "Main";
    float sleep = 0.25f;
    Ref<Animator> animator;
    Ref<RectTransform> progressBarTransform;
    AsyncOperation loadingLoadAsync, mainLoadAsync;
    float progressBarHeight = 0.0f;
    float progressBarMinWidth = 0.0f;
    float progressBarWidthDelta = 0.0f;

    template <class V> void Fields(V& v) {
        v("authTimeout", authTimeout);
        v("serverManager", serverManager);
        v("serverTimeout", serverTimeout);
        v("audioManager", audioManager);
        v("loadingSceneName", loadingSceneName);
        v("mainSceneName", mainSceneName);
        v("sleep", sleep);
        v("animator", animator);
        v("progressBarTransform", progressBarTransform);
    }

    void Start() override;
    void Update() override;

    // The fade-out has ended: the intro goes.
    void OnFadeOutEnd();

    // The bar's share of the way, 0 to 1: sign-in, server, loading scene and target scene, a
    // quarter each.
    float progress() const;
    // The scene the intro went on to (empty until it is known).
    const std::string& targetScene() const { return targetScene_; }
    // Every step has run and the fade-out has been asked for.
    bool done() const { return done_; }

private:
    Routine Load();
    bool WaitingForServer() const;

    bool loadingStarted_ = false, mainStarted_ = false;
    bool startAnswered_ = false;  // the start request came back, answered or not
    int startAnsweredFrame_ = 0;
    bool done_ = false;
    std::string targetScene_;
};

}  // namespace skarvel
