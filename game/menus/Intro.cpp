#include "game/menus/Intro.h"

#include <algorithm>

#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameManager.h"
#include "game/hud/MonetizationManager.h"
#include "game/localization/Localization.h"
#include "game/server/NotificationManager.h"
#include "game/server/ServerManager.h"

namespace skarvel {

namespace {
constexpr const char* DoneParameter = "Done";

float Share(float waited, float timeout) { return timeout > 0 ? std::clamp(waited / timeout, 0.0f, 1.0f) : 1.0f; }
}  // namespace

void Intro::Start() {
    DontDestroyOnLoad(object());
    if (RectTransform* bar = progressBarTransform.get()) {
        // The bar starts as a square of its height and grows to the width it was drawn with.
        const Rect r = bar->rect();
        progressBarHeight = r.height;
        progressBarMinWidth = r.height;
        progressBarWidthDelta = r.width - r.height;
    }
    StartRoutine(Load());
}

Routine Intro::Load() {
    Application::SetBackgroundLoadingPriority(ThreadPriority::Low);
    // One server client for the run: a second intro (after a progress reset) keeps the first.
    if (!ServerManager::instance()) {
        if (Object* tmpl = serverManager.get()) Instantiate(tmpl);
    }
    if (ServerManager* server = ServerManager::instance()) {
        Ref<Intro> self(this);
        server->requestCompleted.Subscribe([self](const std::string& path, long) {
            Intro* intro = self.get();
            if (intro && path == "/start" && !intro->startAnswered_) {
                intro->startAnswered_ = true;
                intro->startAnsweredFrame_ = Time::frameCount();
            }
        });
    }
    NotificationManager::Initialize();
    // The ads service is prepared once a run: the intro again (after a progress reset) leaves it.
    if (!MonetizationManager::HasInstance() || !MonetizationManager::instance()->initialized())
        MonetizationManager::Initialize();
    // The language is chosen before anything is shown, and the start request reports it.
    Localization::instance();
    ServerManager::SetLanguageReader([] { return Localization::language(); });

    // The first use of the game manager creates it, and it loads the profile at once.
    if (GameManager::newProfile()) {
        const float since = Time::time();
        while (!GameManager::ready() && authProgress < authTimeout) {
            co_await NextFrame{};
            authProgress = Time::time() - since;
        }
    }

    ServerManager::SendStart(GameManager::HandleUrl());
    AudioManager::SetTemplate(audioManager.get());

    if (!loadingSceneName.empty() && SceneManager::CanLoad(loadingSceneName)) {
        loadingLoadAsync = SceneManager::LoadSceneAsync(loadingSceneName, LoadSceneMode::Additive);
        loadingStarted_ = true;
        co_await loadingLoadAsync;
    }

    {
        const float since = Time::unscaledTime();
        while (WaitingForServer()) {
            co_await NextFrame{};
            serverProgress = Time::unscaledTime() - since;
        }
    }

    targetScene_ = GameManager::FirstLevelCompleted() ? mainSceneName : GameManager::StartNewGame();
    if (targetScene_.empty() || !SceneManager::CanLoad(targetScene_)) {
        Log::Error("Intro: no scene '", targetScene_, "' to go on to");
    } else {
        mainLoadAsync = SceneManager::LoadSceneAsync(targetScene_, LoadSceneMode::Single);
        mainStarted_ = true;
        co_await mainLoadAsync;
        if (Scene* scene = SceneManager::GetSceneByName(targetScene_)) SceneManager::SetActiveScene(scene);
    }
    if (sleep > 0) co_await WaitSeconds{sleep};

    done_ = true;
    if (Animator* a = animator.get(); a && a->isActiveAndEnabled()) a->SetBool(DoneParameter, true);
    else OnFadeOutEnd();
}

bool Intro::WaitingForServer() const {
    if (ServerManager::Initialized() || serverProgress >= serverTimeout) return false;
    // Without a client, or once its start request came back without starting it, no answer is on
    // its way: waiting on would only keep the player looking at the loading screen. (One frame
    // after the answer, so that an answer being applied counts.)
    if (!ServerManager::instance()) return false;
    return !(startAnswered_ && Time::frameCount() > startAnsweredFrame_);
}

float Intro::progress() const {
    const float a = GameManager::ready() || !GameManager::newProfile() ? 1.0f : Share(authProgress, authTimeout);
    const float b = ServerManager::Initialized() ? 1.0f : Share(serverProgress, serverTimeout);
    const float c = loadingStarted_ ? std::clamp(loadingLoadAsync.progress(), 0.0f, 1.0f) : 0.0f;
    const float d = mainStarted_ ? std::clamp(mainLoadAsync.progress(), 0.0f, 1.0f) : 0.0f;
    return (a + b + c + d) * 0.25f;
}

void Intro::Update() {
    RectTransform* bar = progressBarTransform.get();
    if (!bar) return;
    const float width = progressBarMinWidth + progress() * progressBarWidthDelta;
    bar->SetSizeWithCurrentAnchors(0, width);
    bar->SetSizeWithCurrentAnchors(1, progressBarHeight);
}

void Intro::OnFadeOutEnd() { Destroy(object()); }

}  // namespace skarvel
