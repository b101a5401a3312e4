/*
 * Acts on the menu's two commands, from the methods themselves or from keys polled each frame.
 * RideAgain asks GameManager for a scene name, checks that it can be loaded, and hands it to the
 * scene curtain if there is one, otherwise straight to SceneManager.
 */
#include "game/menus/MenuStub.h"

#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "game/core/GameManager.h"
#include "game/flow/SceneLoader.h"

namespace skarvel {

void MenuStub::RideAgain() {
    std::string scene =
        GameManager::level() && GameManager::vehicle<Component>() ? GameManager::StartGame() : GameManager::StartNewGame();
    // An empty name is tested first; either failure clears lastScene, so it never keeps an older
    // ride's scene.
    if (scene.empty() || !SceneManager::CanLoad(scene)) {
        Log::Error("Ride again: no level scene to load ('", scene, "')");
        lastScene.clear();
        return;
    }
    lastScene = scene;
    if (SceneLoader* curtain = SceneLoader::Find()) curtain->LoadScene(scene);
    else SceneManager::LoadSceneAsync(scene);
}

void MenuStub::Start() {
    if (SceneLoader* curtain = SceneLoader::Find()) curtain->Hide();
}

void MenuStub::Quit() { Application::Quit(); }

void MenuStub::Update() {
    if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::JoystickButton0)) RideAgain();
    else if (Input::GetKeyDown(KeyCode::Escape)) Quit();
}

}  // namespace skarvel
