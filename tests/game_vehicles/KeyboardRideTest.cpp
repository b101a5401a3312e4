/*
 * Rides a real level with injected key events in place of a pilot: the right arrow must move the
 * chassis forward, left shift must stop and then reverse it, and escape must ask the application
 * to quit. Data, cache and config live in a scratch folder for the length of the test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "game/ride/KeyboardPedals.h"
#include "game/ride/LevelManager.h"
#include "game/ride/RideRunner.h"
#include "game/vehicles/CarScript.h"
#include "tests/testkit/Scratch.h"

namespace skarvel {
namespace {

TEST(KeyboardRide, ArrowKeysDriveTheLevelAndEscapeLeaves) {
    std::filesystem::path dir = testkit::ScratchPath("keys");
    Folders::SetData((dir / "data").string());
    Folders::SetCache((dir / "cache").string());
    Folders::SetConfig((dir / "config").string());
    // Has to follow the folder changes, so that the preferences are read from the scratch folders.
    Preferences::Reload();
    Engine::Reset();
    RideOptions options;
    options.level = "forest01";
    // With no pilot, only the keys can work the pedals.
    options.pilot = std::nullopt;
    std::string why;
    LevelManager* m = RideRunner::Begin(options, &why);
    ASSERT_NE(m, nullptr) << why;
    auto* pedals = Object::Create("Keyboard")->AddComponent<KeyboardPedals>();
    pedals->levelManager = Ref<LevelManager>(m);
    Object* body = m->carScript->player();
    ASSERT_NE(body, nullptr);

    Engine::RunFrames(50, 0.02);  // settle with no key down
    float start = body->transform().position().x;
    Input::InjectKey(KeyCode::RightArrow, true);
    Engine::RunFrames(150, 0.02);
    float driven = body->transform().position().x;
    EXPECT_GT(driven, start + 5.0f);
    Input::InjectKey(KeyCode::RightArrow, false);
    Input::InjectKey(KeyCode::LeftShift, true);
    // Three seconds to lose the speed; the two seconds after them, with shift still held, must
    // carry the chassis backwards.
    Engine::RunFrames(150, 0.02);
    float braked = body->transform().position().x;
    Engine::RunFrames(100, 0.02);
    EXPECT_LT(body->transform().position().x, braked);  // stopped, then backing up

    // Clears any earlier request, so the one seen below can only come from this key press.
    Application::ClearQuit();
    Input::InjectKey(KeyCode::Escape, true);
    Engine::Frame(0.02);
    EXPECT_TRUE(Application::quitRequested());
    Application::ClearQuit();
    Engine::Reset();
    Folders::ResetToDefaults();
    Preferences::Reload();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace skarvel
