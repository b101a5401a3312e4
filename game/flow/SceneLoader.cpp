#include "game/flow/SceneLoader.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "engine/ui/CanvasGroup.h"

namespace skarvel {

namespace {
constexpr const char* LoadedParameter = "loaded";
}

SceneLoader* SceneLoader::Find() {
    for (SceneLoader* s : FindObjectsOfType<SceneLoader>(true))
        if (!s->object()->destroyPending()) return s;
    return nullptr;
}

void SceneLoader::Awake() {
    // The curtain comes with the first scene; a later copy of that scene (the intro again after a
    // progress reset) brings another, and the first one stays the curtain of the run.
    for (SceneLoader* other : FindObjectsOfType<SceneLoader>(true)) {
        if (other != this && !other->object()->destroyPending()) {
            Destroy(object());
            return;
        }
    }
    DontDestroyOnLoad(object());
}

float SceneLoader::progress() const { return started_ ? std::clamp(async.progress(), 0.0f, 1.0f) : 0.0f; }

void SceneLoader::LoadScene(const std::string& name) {
    if (loading_) {
        Log::Warning("SceneLoader: '", name, "' asked for while another scene loads; ignored");
        return;
    }
    if (!SceneManager::CanLoad(name)) {
        Log::Error("SceneLoader: no scene '", name, "'");
        return;
    }
    loading_ = true;
    started_ = false;
    hiding_ = false;
    if (Animator* a = animator.get()) a->SetBool(LoadedParameter, false);
    if (Object* c = canvas.get()) c->SetActive(true);
    ShowProgress();
    StartRoutine(Load(name));
}

Routine SceneLoader::Load(std::string name) {
    co_await WaitRealtime{coverSeconds};
    Application::SetBackgroundLoadingPriority(ThreadPriority::Low);
    async = SceneManager::LoadSceneAsync(name, LoadSceneMode::Single);
    started_ = true;
    co_await async;
    if (Scene* scene = SceneManager::GetSceneByName(name)) SceneManager::SetActiveScene(scene);
    loading_ = false;
}

void SceneLoader::Hide() {
    hiding_ = true;
    UncoverWorld();
    if (Animator* a = animator.get(); a && a->isActiveAndEnabled()) {
        a->SetBool(LoadedParameter, true);
        return;
    }
    // Without its animation the curtain goes at once.
    OnHideAnimationEnd();
}

void SceneLoader::OnHideAnimationEnd() {
    if (Object* c = canvas.get()) c->SetActive(false);
    if (Animator* a = animator.get()) a->SetBool(LoadedParameter, false);
    started_ = false;
    hiding_ = false;
    UncoverWorld();
}

void SceneLoader::Update() {
    ShowProgress();
    if (!hiding_ && Opaque()) CoverWorld();
}

bool SceneLoader::Opaque() const {
    Object* c = canvas.get();
    if (!c || !c->activeInHierarchy()) return false;
    auto* group = c->GetComponent<CanvasGroup>();
    return !group || group->alpha >= 0.999f;
}

void SceneLoader::CoverWorld() {
    Canvas* own = canvas.get() ? canvas.get()->GetComponent<Canvas>() : nullptr;
    if (!own) return;
    // Screens below the curtain (the menu, the HUD), also those of a scene loaded meanwhile.
    for (Canvas* c : FindObjectsOfType<Canvas>()) {
        if (c == own || !c->enabled() || !c->isRootCanvas() || c->sortingOrder >= own->sortingOrder ||
            c->renderMode != CanvasRenderMode::ScreenSpaceOverlay)
            continue;
        c->SetEnabled(false);
        coveredCanvases_.emplace_back(c);
    }
    // Cameras of a scene loaded meanwhile are covered as they come.
    for (Camera* cam : Camera::allCameras()) {
        if (cam->targetTexture || cam->clearFlags == CameraClearFlags::Nothing) continue;
        covered_.push_back({Ref<Camera>(cam), cam->cullingMask, cam->clearFlags});
        cam->cullingMask = 0;
        cam->clearFlags = CameraClearFlags::Nothing;
    }
}

void SceneLoader::UncoverWorld() {
    for (const Covered& c : covered_) {
        if (Camera* cam = c.camera.get()) {
            cam->cullingMask = c.cullingMask;
            cam->clearFlags = c.clearFlags;
        }
    }
    covered_.clear();
    for (const Ref<Canvas>& c : coveredCanvases_)
        if (Canvas* canvasBelow = c.get()) canvasBelow->SetEnabled(true);
    coveredCanvases_.clear();
}

void SceneLoader::ShowProgress() {
    RectTransform* bar = progressBar.get();
    if (!bar) return;
    Vector2 max = bar->anchorMax();
    // Once the scene is in, the bar stays full until the curtain has gone.
    max.x = loading_ ? progress() : 1.0f;
    if (max.x != bar->anchorMax().x) bar->SetAnchorMax(max);
}

}  // namespace skarvel
