#include "game/menus/Registration.h"

#include "engine/content/Registry.h"
#include "engine/ui/Registration.h"
#include "engine/ui/UiEvent.h"
#include "game/menus/LevelButton.h"
#include "game/menus/LevelSummary.h"
#include "game/menus/LevelsRaycaster.h"
#include "game/menus/MenuStub.h"
#include "game/menus/PageControl.h"
#include "game/menus/PagedScrollRect.h"
#include "game/menus/PlayButton.h"
#include "game/menus/WorldHeader.h"
#include "game/menus/WorldsScrollView.h"

namespace skarvel {

void RegisterGameMenusTypes() {
    RegisterUiTypes();
    TypeRegistry::RegisterComponent<MenuStub>("MenuStub");
    UiMethods::Add<MenuStub>("RideAgain", &MenuStub::RideAgain);
    UiMethods::Add<MenuStub>("Quit", &MenuStub::Quit);
    TypeRegistry::RegisterComponent<WorldsScrollView>("WorldsScrollView");
    TypeRegistry::RegisterComponent<PagedScrollRect>("PagedScrollRect");
    TypeRegistry::RegisterComponent<PageControl>("PageControl");
    TypeRegistry::RegisterComponent<PageIndicator>("PageIndicator");
    TypeRegistry::RegisterComponent<WorldHeader>("WorldHeader");
    TypeRegistry::RegisterComponent<LevelButton>("LevelButton");
    TypeRegistry::RegisterComponent<LevelsRaycaster>("LevelsRaycaster");
    TypeRegistry::RegisterComponent<PlayButton>("PlayButton");
    TypeRegistry::RegisterComponent<LevelSummary>("LevelSummary");
    UiMethods::Add<LevelButton>("Select", &LevelButton::Select);
    UiMethods::Add<WorldsScrollView>("SelectLast", &WorldsScrollView::SelectLast);
    UiMethods::Add<WorldsScrollView>("CheckScores", &WorldsScrollView::CheckScores);
    UiMethods::Add<WorldsScrollView>("OnScroll", &WorldsScrollView::OnScroll);
    UiMethods::Add<PlayButton>("SetPrice", &PlayButton::SetPrice);
}

}  // namespace skarvel
