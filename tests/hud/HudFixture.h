/*
 * Gives each HUD test an isolated engine and a hand-built scene. SetUp redirects folders and
 * preferences to a scratch directory, resets the global services and installs the fake ads. A test
 * then calls Build or BuildRide, changes public fields or injects input, and runs frames for the
 * HUD to react. TearDown puts the global state back, because the engine, preferences and settings
 * are shared by the tests of one process.
 */
#pragma once
// A HUD scene built in code (objects named after the controller's fields) over scratch folders,
// with an optional flat ride whose controller links to it, and an ads service the test controls.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/core/Construction.h"
#include "engine/core/Engine.h"
#include "engine/core/Scene.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/physics/BoxCollider2D.h"
#include "engine/platform/Application.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameManager.h"
#include "game/hud/MonetizationManager.h"
#include "game/hud/UIScript.h"
#include "game/hud/Widgets.h"
#include "game/ride/LevelManager.h"
#include "game/vehicles/CarScript.h"

namespace skarvel::hudtest {

// Ads whose readiness and outcome the test sets; it records what it was asked to show and
// answers at once.
struct FakeAds : AdsService {
    // Placement names that count as ready, matched exactly; an empty list means no ad is
    // available.
    std::vector<std::string> ready;
    // Decides whether the next ad reports Finished or Skipped.
    bool completes = true;
    // Gets an entry for each Show call, skipped ads included, in call order.
    std::vector<std::string> shown;
    bool IsSupported() const override { return true; }
    void Initialize(const std::string&, bool) override {}
    bool IsReady(const std::string& p) const override {
        return std::find(ready.begin(), ready.end(), p) != ready.end();
    }
    // Both callbacks run before Show returns, so a test can check the reward on the next line
    // without running a frame. Readiness is not checked here; that is left to the caller.
    void Show(const std::string& p, std::function<void()> started, std::function<void(AdResult)> finished) override {
        shown.push_back(p);
        started();
        finished(completes ? AdResult::Finished : AdResult::Skipped);
    }
};

class HudFixture : public ::testing::Test {
protected:
    std::filesystem::path dir;
    // These raw pointers refer to objects of the current scene and are filled by Build. Neither
    // SetUp nor TearDown clears them, so after a manual restart use them only once Build has run
    // again. lm is set only when a ride is built.
    UIScript* ui = nullptr;
    LevelManager* lm = nullptr;
    Object* canvas = nullptr;
    // Belongs to the fixture object rather than to SetUp, so ready, completes and shown carry over
    // when a test restarts the fixture by hand.
    std::shared_ptr<FakeAds> ads = std::make_shared<FakeAds>();

    void SetUp() override {
        auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps parallel runs apart, and the suite and test names keep tests of one
        // process apart.
        dir = std::filesystem::temp_directory_path() /
              ("skarvel-hud-" + std::to_string(::getpid()) + "-" + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Folders::SetData((dir / "data").string());
        Folders::SetCache((dir / "cache").string());
        Folders::SetConfig((dir / "config").string());
        // Reload follows the folder change so that preferences come from the scratch folders;
        // TearDown keeps the same order.
        Preferences::Reload();
        AndroidHelper::Reset();
        Engine::Reset();
        Screen::SetSize(1920, 1080);
        MonetizationManager::Reset();
        // The fake goes in after Reset, so that the reset cannot discard it.
        MonetizationManager::SetService(ads);
    }
    // Some tests also call this between cases, so it must leave everything ready for another
    // SetUp.
    void TearDown() override {
        MonetizationManager::Reset();
        Engine::Reset();
        Screen::SetSize(1280, 720);
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        Folders::ResetToDefaults();
        Preferences::Reload();
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }

    // Needs canvas to exist. Both anchors sit at the middle of the parent, so centre is an offset
    // from the canvas centre and size is the absolute size.
    Object* Node(const std::string& name, Vector2 centre = {0, 0}, Vector2 size = {100, 100}) {
        Object* o = Object::Create(name, &canvas->transform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt->SetAnchoredPosition(centre);
        rt->SetSizeDelta(size);
        return o;
    }
    Ref<Object> Widget(const std::string& name) { return Ref<Object>(Node(name)); }
    Ref<Text> Label(const std::string& name) { return Ref<Text>(Node(name)->AddComponent<Text>()); }
    Ref<UiImage> Marker(const std::string& name, float x) {
        Object* o = Node(name, {x, 20});
        return Ref<UiImage>(o->AddComponent<UiImage>());
    }

    // The HUD; with a ride, a flat level the test vehicle drives on, whose controller links to it.
    void Build(bool withRide) {
        // Lives until Build returns, so the whole assembly and the wiring of fields happen inside
        // it, on the early return too.
        ConstructionScope wake;
        canvas = Object::Create("Canvas");
        canvas->AddComponent<Canvas>();
        canvas->AddComponent<CanvasScaler>();
        canvas->AddComponent<GraphicRaycaster>();
        Object* events = Object::Create("EventSystem");
        events->tag = "EventSystem";
        events->AddComponent<EventSystem>();
        ui = events->AddComponent<UIScript>();
        // Left and right pedals in the lower corners of the 1920x1080 screen.
        Node("leftPedal", {-760, -340}, {300, 300})->AddComponent<Graphic>();
        Node("rightPedal", {760, -340}, {300, 300})->AddComponent<Graphic>();
        ui->leftPedal = Ref<Object>(Object::Find("leftPedal"));
        ui->rightPedal = Ref<Object>(Object::Find("rightPedal"));
        // These objects share one name, so they can be reached only through their fields. Each is
        // a 100x100 node at the canvas centre.
        for (auto* w : {&ui->refuelPromptPanel, &ui->fuelLowText, &ui->refuelWatchAdButton,
                        &ui->refuelPromptWatchAdButton, &ui->refuelPromptWatchAdArrow, &ui->hudPanel, &ui->pausePanel,
                        &ui->gameOverPanel, &ui->bestDistanceBadge, &ui->bestTimeBadge, &ui->doubledCoins,
                        &ui->watchAdButton, &ui->garageBadge, &ui->nextButton, &ui->nextLevelPanel, &ui->versusPanel,
                        &ui->versusLabel, &ui->versusPicture, &ui->versusCup, &ui->mobileInstructionsPanel,
                        &ui->tvInstructionsPanel, &ui->desktopInstructionsPanel})
            *w = Widget("widget");
        for (auto* t : {&ui->refuelJamsText, &ui->refuelPromptJamsText, &ui->coinsText, &ui->distanceText,
                        &ui->timeText, &ui->gameOverText, &ui->gameOverDistanceText, &ui->gameOverTimeText,
                        &ui->gameOverCoinText, &ui->doubledCoinsText, &ui->rewardOfferText, &ui->rewardedText,
                        &ui->nextLevelName, &ui->versusNameText, &ui->versusDistanceText, &ui->versusTimeText})
            *t = Label("label");
        // The markers start at -400 and the goal stands at 400, which makes the track 800 units
        // long.
        ui->positionMarker = Marker("positionMarker", -400);
        ui->bestDistanceMarker = Marker("bestDistanceMarker", -400);
        ui->ghostPositionMarker = Marker("ghostPositionMarker", -400);
        ui->goalMarker = Marker("goalMarker", 400);
        Object* gauge = Node("fuelGauge");
        auto* g = gauge->AddComponent<GaugeScript>();
        // With four segments, each one stands for a quarter of the tank.
        for (int i = 0; i < 4; ++i) g->indicators.emplace_back(Node("segment"));
        ui->fuelGauge = Ref<GaugeScript>(g);
        auto* mask = Node("versusCupMask")->AddComponent<LevelCupMask>();
        ui->versusCupMask = Ref<LevelCupMask>(mask);

        if (!withRide) return;
        Object* ground = Object::Create("ground");
        ground->layer = VehicleLayers::Terrain;
        // The box is 2 high and centred at y = -1, so its surface lies at y = 0. It spans x from
        // -50 to 350, which covers the start at 0 and the finish at 100.
        ground->transform().SetPosition({150, -1, 0});
        ground->AddComponent<BoxCollider2D>()->SetSize({400, 2});
        Object* o = Object::Create("LevelManager");
        lm = o->AddComponent<LevelManager>();
        Object::Create("Finish", &o->transform())->transform().SetPosition({100, 0, 0});
        lm->startPosition = lm->testPosition = {0, 1.0f, 0};
        lm->testCarTemplate = Ref<Object>(Resources::Load<Object>("Vehicles/Templates/rusty"));
    }
    // Builds and runs until the ride controller has linked to the HUD.
    void BuildRide() {
        Build(true);
        Frames(3);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(ui->levelManager.get(), lm);
        // The level also loads the shipped HUD scene beside it; these tests drive the HUD built above.
        if (Scene* shipped = SceneManager::GetSceneByName("GameUI")) SceneManager::UnloadScene(shipped);
    }
    // Usable only after BuildRide, as lm is null without a ride.
    CarScript* car() const { return lm->carScript.get(); }
    // Each frame advances 0.02 seconds, so 50 frames make one second.
    static void Frames(int n) { Engine::RunFrames(n, 0.02); }
    static void Frame() { Frames(1); }
    // The key stays down after the call, so a test must send the matching release itself.
    static void Key(KeyCode k, bool down) {
        Input::InjectKey(k, down);
        Frame();
    }
    // Pedal centres in screen pixels: 960 - 760 = 200 and 960 + 760 = 1720 across, 540 - 340 = 200
    // up. Any name but "leftPedal" gives the right one.
    static Vector2 ScreenPointOf(const char* pedal) {
        return std::string(pedal) == "leftPedal" ? Vector2{200, 200} : Vector2{1720, 200};
    }
    // Looks at the object's own flag, not at its parents, and counts an unset reference as hidden.
    static bool Shown(const Ref<Object>& o) { return o && o->activeSelf(); }
    static float X(const Ref<UiImage>& marker) { return marker->GetComponent<RectTransform>()->anchoredPosition().x; }
};

}  // namespace skarvel::hudtest
