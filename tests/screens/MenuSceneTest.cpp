// The stand-in main menu: "ride again" starts the selected level through the game manager, and
// quit asks the app to end.
#include "ScreenFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/platform/Application.h"
#include "game/core/GameManager.h"
#include "game/core/GameSettings.h"
#include "game/menus/MenuStub.h"

namespace skarvel::screentest {
namespace {

using MenuScene = ScreenFixture;

Vector2 CentreOf(Object* root, const std::string& name) {
    Object* o = nullptr;
    ScreenFixture::Walk(root, [&](Object* x) {
        if (!o && x->name == name) o = x;
    });
    EXPECT_NE(o, nullptr) << name;
    return o ? o->GetComponent<RectTransform>()->worldRect().center() : Vector2{};
}

Object* LoadMenu() {
    Screen::SetSize(1280, 720);
    if (!SceneManager::CanLoad("Main") || !SceneManager::LoadScene("Main")) return nullptr;
    ScreenFixture::Frame();
    return Object::Find("Canvas");
}

TEST_F(MenuScene, RideAgainWithNothingSelectedStartsTheFirstLevel) {
    Log::Capture log;
    Object* canvas = LoadMenu();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error), 0);
    auto* menu = FindObjectOfType<MenuStub>();
    ASSERT_NE(menu, nullptr);
    auto levels = GameManager::settings()->LevelList();
    ASSERT_FALSE(levels.empty());
    Tap(CentreOf(canvas, "rideAgainButton"));
    EXPECT_EQ(menu->lastScene, levels.front()->name);
    EXPECT_EQ(GameManager::level(), levels.front());
    EXPECT_NE(GameManager::vehicle<Component>(), nullptr);
}

TEST_F(MenuScene, RideAgainStartsTheLevelLastRiddenAndQuitEndsTheApp) {
    Object* canvas = LoadMenu();
    ASSERT_NE(canvas, nullptr);
    auto levels = GameManager::settings()->LevelList();
    ASSERT_GE(levels.size(), 2u);
    GameManager::SelectVehicle(GameManager::settings()->freeVehicle.get());
    GameManager::SelectLevel(levels[1]);
    auto* menu = FindObjectOfType<MenuStub>();
    ASSERT_NE(menu, nullptr);
    Application::ClearQuit();
    Tap(CentreOf(canvas, "quitButton"));
    EXPECT_TRUE(Application::quitRequested());
    Application::ClearQuit();

    // The level loads on the next frame and replaces the menu.
    Tap(CentreOf(canvas, "rideAgainButton"));
    EXPECT_EQ(menu->lastScene, levels[1]->name);
}

}  // namespace
}  // namespace skarvel::screentest
