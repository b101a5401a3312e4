#include "game/menus/MenuScript.h"

namespace skarvel {

MenuScript* MenuScript::Find() { return FindObjectOfType<MenuScript>(true); }
void MenuScript::Navigate(Object*, bool) {}
void MenuScript::Show(Object*) {}
void MenuScript::Hide(Object*, bool) {}
void MenuScript::ConfirmLevel(bool) {}
void MenuScript::SelectLevel(Level*, bool) {}
void MenuScript::SelectCar(Object*, std::function<void(bool)>, bool) {}
void MenuScript::StartGame() {}

}  // namespace skarvel
