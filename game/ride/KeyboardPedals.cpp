#include "game/ride/KeyboardPedals.h"

#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "game/ride/LevelManager.h"

namespace skarvel {

void KeyboardPedals::Update() {
    if (Input::GetKeyDown(KeyCode::Escape)) Application::Quit();
    LevelManager* m = levelManager.get();
    if (!m) return;
    m->go = Input::GetKey(KeyCode::RightArrow) || Input::GetKey(KeyCode::UpArrow) || Input::GetKey(KeyCode::RightShift) ||
            Input::GetKey(KeyCode::JoystickButton0);
    m->stop = Input::GetKey(KeyCode::LeftArrow) || Input::GetKey(KeyCode::DownArrow) || Input::GetKey(KeyCode::LeftShift);
    if (!m->playing && Input::GetKeyDown(KeyCode::Return)) restartRequested = true;
}

}  // namespace skarvel
