#include "game/ride/KeyboardPedals.h"

#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideHud.h"

namespace skarvel {

void KeyboardPedals::Drive(LevelManager* manager) {
    levelManager = Ref<LevelManager>(manager);
    Bind();
}

// Joins the controller's pedals, once per controller: a new ride brings a new one.
void KeyboardPedals::Bind() {
    LevelManager* m = levelManager.get();
    if (m == boundTo_.get() && writer_.joined() == (m != nullptr)) return;
    boundTo_ = Ref<LevelManager>(m);
    writer_ = m ? m->pedals.Join([this] { return Held(); }) : PedalInput::Writer{};
}

Pedals KeyboardPedals::Held() const {
    if (!isActiveAndEnabled()) return {};
    return {Input::GetKey(KeyCode::RightArrow) || Input::GetKey(KeyCode::UpArrow) || Input::GetKey(KeyCode::RightShift) ||
                Input::GetKey(KeyCode::JoystickButton0),
            Input::GetKey(KeyCode::LeftArrow) || Input::GetKey(KeyCode::DownArrow) || Input::GetKey(KeyCode::LeftShift)};
}

void KeyboardPedals::Start() { Bind(); }

void KeyboardPedals::Update() {
    Bind();
    LevelManager* m = levelManager.get();
    // With a HUD linked, Escape pauses and Return leaves through the HUD instead.
    if (m && m->ui) return;
    if (Input::GetKeyDown(KeyCode::Escape)) Application::Quit();
    if (m && !m->playing && Input::GetKeyDown(KeyCode::Return)) restartRequested = true;
}

}  // namespace skarvel
