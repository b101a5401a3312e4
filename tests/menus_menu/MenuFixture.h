/*
 * Gives each test a fresh engine, scratch folders and a menu assembled in code. SetUp clears the
 * process-wide state and points the folders at the scratch directory before reloading the
 * preferences; TearDown clears the same state and deletes the directory. A test first arranges the
 * game through GameManager, the settings or CreateServer, then calls BuildMenu and Frame, because
 * the menu reads that state in its start-up, which runs on the frame. Reopen drops the running
 * game but keeps the folders, so what was saved carries over into the next BuildMenu.
 */
#pragma once
// The menu controller over scratch folders: a menu built in code (objects named after its fields)
// whose start-up runs when the test asks, an ads service the test controls, and key presses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Construction.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameManager.h"
#include "game/core/GameSettings.h"
#include "game/core/ServerLink.h"
#include "game/hud/MonetizationManager.h"
#include "game/menus/Badge.h"
#include "game/menus/KeyListener.h"
#include "game/menus/MenuScript.h"
#include "game/server/ServerManager.h"

namespace skarvel::menutest {

// Ads whose readiness the test sets.
struct FakeAds : AdsService {
    std::vector<std::string> ready;
    bool IsSupported() const override { return true; }
    void Initialize(const std::string&, bool) override {}
    bool IsReady(const std::string& p) const override { return std::find(ready.begin(), ready.end(), p) != ready.end(); }
    // The whole ad happens inside this call: started runs first, then finished with a full view,
    // so no frames have to pass between them. Both callbacks must hold a function, since calling
    // an empty std::function throws.
    void Show(const std::string&, std::function<void()> started, std::function<void(AdResult)> finished) override {
        started();
        finished(AdResult::Finished);
    }
};

// A panel widget that takes key presses when told to, and counts what it was offered.
struct TestKeyListener : Component, IKeyListener {
    // False by default, so a listener refuses the key and it can travel on to the next one.
    bool takes = false;
    int offered = 0;
    template <class V> void Fields(V&) {}
    bool OnKeyDown() override {
        // Counted before answering, so a refused key counts as offered too.
        ++offered;
        return takes;
    }
};

class MenuFixture : public ::testing::Test {
protected:
    std::filesystem::path dir;
    // Shared with MonetizationManager, and kept here so that a test can change which placements
    // are ready after the menu is built.
    std::shared_ptr<FakeAds> ads = std::make_shared<FakeAds>();
    // This and the pointers below do not own their objects. They are null until BuildMenu fills
    // them, and after ResetEngine or a destroyed menu they must not be followed until BuildMenu
    // runs again.
    MenuScript* menu = nullptr;
    Object* canvas = nullptr;
    Object *worldPanel = nullptr, *levelSummaryPanel = nullptr, *carPanel = nullptr, *upgradePanel = nullptr,
           *friends = nullptr;
    Text *nickText = nullptr, *jamsText = nullptr, *freeGiftText = nullptr, *badgeText = nullptr;
    Button* freeGiftButton = nullptr;
    Object *freeGiftTextPanel = nullptr, *freeGiftBadge = nullptr;
    Badge* friendsBadge = nullptr;
    Object* rateStars = nullptr;

    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id and the test's name keep tests that run at the same time in separate
        // processes out of each other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("skarvel-menu-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        // Process ids come round again, so a run that was cut short may have left a folder with
        // this very name.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Folders::SetData((dir / "data").string());
        Folders::SetCache((dir / "cache").string());
        Folders::SetConfig((dir / "config").string());
        // Only after the folders are set: a reload before that would read the preferences from the
        // previous location.
        Preferences::Reload();
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        ResetEngine();
        Screen::SetSize(1280, 720);
        MonetizationManager::Reset();
        MonetizationManager::SetService(ads);
        Application::ClearQuit();
    }
    void TearDown() override {
        MonetizationManager::Reset();
        ResetEngine();
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        Application::ClearQuit();
        // Default folders first, then the reload, so the preferences of this test do not stay in
        // memory for the next one.
        Folders::ResetToDefaults();
        Preferences::Reload();
        // With an error code the removal reports failure instead of throwing, so a file that
        // cannot be deleted does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // A reset does not run the objects' hooks: the server client's link goes with it by hand.
    static void ResetEngine() {
        Engine::Reset();
        ServerLink::Set(nullptr);
    }
    // Engine time moves by a fixed step whatever the real time, so Frames(30) is half a second.
    static void Frame() { Engine::Frame(1.0 / 60.0); }
    static void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // One frame sees the key down and the next sees it up, so pressing the same key again counts
    // as a new press.
    static void Press(KeyCode key) {
        Input::InjectKey(key, true);
        Frame();
        Input::InjectKey(key, false);
        Frame();
    }

    static Object* Ui(const std::string& name, Object* parent) {
        Object* o = Object::Create(name, parent ? &parent->transform() : nullptr);
        o->AddComponent<RectTransform>();
        return o;
    }
    static Text* Label(const std::string& name, Object* parent) { return Ui(name, parent)->AddComponent<Text>(); }

    // The menu with its panels; its Start (the start-up sequence) runs on the next frame.
    MenuScript* BuildMenu() {
        // Lives until the function returns, so it spans both the creation of the objects and the
        // wiring of the menu's references further down.
        ConstructionScope wake;
        Object* events = Object::Create("EventSystem");
        events->AddComponent<EventSystem>();
        canvas = Ui("Canvas", nullptr);
        worldPanel = Ui("worldPanel", canvas);
        levelSummaryPanel = Ui("levelSummaryPanel", canvas);
        carPanel = Ui("carPanel", canvas);
        upgradePanel = Ui("upgradePanel", canvas);
        friends = Ui("friends", canvas);
        // The world panel alone stays active among the main panels, as the place where the menu
        // starts.
        for (Object* p : {levelSummaryPanel, carPanel, upgradePanel, friends}) p->SetActive(false);
        Object* header = Ui("header", canvas);
        nickText = Label("nickText", header);
        jamsText = Label("jamsText", header);
        freeGiftButton = Ui("freeGiftButton", header)->AddComponent<Button>();
        freeGiftTextPanel = Ui("freeGiftTextPanel", freeGiftButton->object());
        freeGiftText = Label("freeGiftText", freeGiftTextPanel);
        freeGiftBadge = Ui("freeGiftBadge", freeGiftButton->object());
        Object* badge = Ui("friendsButtonBadge", header);
        badgeText = Label("friendsBadgeText", badge);
        friendsBadge = badge->AddComponent<Badge>();
        friendsBadge->txt = Ref<Text>(badgeText);
        rateStars = Ui("rateStarsPanel", canvas);
        rateStars->SetActive(false);

        // The menu is a root object beside the canvas, not under it, so destroying the canvas
        // leaves it alive.
        menu = Object::Create("Menu")->AddComponent<MenuScript>();
        menu->canvas = Ref<Transform>(&canvas->transform());
        menu->worldPanel = Ref<Object>(worldPanel);
        menu->levelSummaryPanel = Ref<Object>(levelSummaryPanel);
        menu->carPanel = Ref<Object>(carPanel);
        menu->upgradePanel = Ref<Object>(upgradePanel);
        menu->friends = Ref<Object>(friends);
        menu->nickText = Ref<Text>(nickText);
        menu->jamsText = Ref<Text>(jamsText);
        menu->freeGiftButton = Ref<Button>(freeGiftButton);
        menu->freeGiftTextPanel = Ref<Object>(freeGiftTextPanel);
        menu->freeGiftText = Ref<Text>(freeGiftText);
        menu->freeGiftBadge = Ref<Object>(freeGiftBadge);
        menu->friendsButtonBadge = Ref<Badge>(friendsBadge);
        menu->rateStarsPanel = Ref<RectTransform>(rateStars->GetComponent<RectTransform>());
        return menu;
    }

    // As when the app is opened again: the same folders, a new game manager and menu.
    void Reopen() {
        ResetEngine();
        MonetizationManager::Reset();
        // The same ads object is handed over again, so readiness set before reopening still holds.
        MonetizationManager::SetService(ads);
        Preferences::Reload();
    }

    static ServerManager* CreateServer() {
        // Nowhere to reach: nothing the tests do may depend on an answer.
        Settings::Override("server.endpoint", "http://127.0.0.1:9/api/simple");
        Object* o = Object::Create("ServerManager");
        o->AddComponent<ServerManager>();
        return ServerManager::instance();
    }

    // The records belong to the current settings, so fetch them again after Reopen.
    static std::vector<Level*> Levels() { return GameManager::settings()->LevelList(); }
    static void Complete(const Level* level) {
        // A copy is changed and set back whole, which keeps the scores of other levels. Setting it
        // also makes the game manager look for the next level again.
        auto scores = GameManager::bestScores();
        scores[level->identifier] = PlayerData::Score(1.0f, true, 100, 30.0f);
        GameManager::SetBestScores(scores);
    }
};

}  // namespace skarvel::menutest
