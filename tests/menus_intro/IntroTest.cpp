// The loading screen and the curtain, as the game ships them (scenes "Intro", "Loading", "Main"
// and the first level), stepped on the virtual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/platform/Application.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/services/GamesSignInService.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameManager.h"
#include "game/flow/SceneLoader.h"
#include "game/hud/MonetizationManager.h"
#include "game/menus/Intro.h"
#include "game/menus/PurchaseKit.h"
#include "game/ride/LevelManager.h"
#include "game/server/ServerManager.h"
#include "tests/testkit/FakeServer.h"
#include "tests/testkit/Scratch.h"

namespace skarvel {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// A sign-in service on a device that has one; it answers only when the test says so.
struct PendingSignIn : GamesSignInService {
    std::function<void(bool)> pending;
    bool IsAvailable() const override { return true; }
    void Initialize(bool, bool, const std::string&) override {}
    bool IsSignedIn() const override { return false; }
    void SignIn(bool, std::function<void(bool)> done) override { pending = std::move(done); }
    std::string GetServerAuthCode() const override { return {}; }
    void GetAnotherServerAuthCode(bool, std::function<void(std::string)> done) override { done({}); }
    void ReportProgress(const std::string&, double) override {}
};

class IntroTest : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"intro"};
    PendingSignIn* signIn = nullptr;

    void SetUp() override {
        Folders::SetData(scratch.File("data"));
        Folders::SetCache(scratch.File("cache"));
        Folders::SetConfig(scratch.File("config"));
        Preferences::Reload();
        AndroidHelper::Reset();
        Engine::Reset();
        MonetizationManager::Reset();
        auto service = std::make_unique<PendingSignIn>();
        signIn = service.get();
        GamesSignInService::SetCurrent(std::move(service));
    }
    void TearDown() override {
        Engine::Reset();
        GamesSignInService::SetCurrent(nullptr);
        Settings::ClearOverrides();
        Folders::ResetToDefaults();
        Preferences::Reload();
    }

    // The first scene as the game opens it; without a server client unless `server` is given.
    Intro* Open(const std::string& server = "") {
        if (!server.empty()) Settings::Override("server.endpoint", server);
        if (!SceneManager::LoadScene("Intro")) return nullptr;
        Intro* intro = FindObjectOfType<Intro>();
        if (intro && server.empty()) intro->serverManager = {};
        return intro;
    }
    static void Frame() { Engine::Frame(kFrame); }
    static std::string ActiveScene() {
        Scene* s = SceneManager::GetActiveScene();
        return s ? s->name() : std::string();
    }
    // Frames until `done` holds, at most `seconds` of game time; false when it never did.
    static bool RunUntil(const std::function<bool()>& done, double seconds) {
        for (long i = 0; i < long(seconds / kFrame); ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    // A profile on disk whose first level is completed, as a returning player has.
    void SaveReturningProfile() {
        PlayerData::Score done = PlayerData::Score::NONE;
        done.Completed = true;
        done.Progress = 1.0f;
        GameManager::SetBestScores({{GameManager::settings()->LevelList().front()->identifier, done}});
        ASSERT_TRUE(GameManager::Save());
        Engine::Reset();
    }
    static std::string FirstLevel() { return GameManager::settings()->LevelList().front()->name; }
};

TEST_F(IntroTest, NewPlayerWaitsForTheSignInAtMostTheTimeOutThenRidesTheFirstLevel) {
    struct Case {
        double answerAfter;  // game seconds until the sign-in answers; negative: never
        double goesOnBy;     // the target scene is active by then
    } cases[] = {{-1, 5.5}, {1.0, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answerAfter);
        Engine::Reset();
        Preferences::Reload();
        std::filesystem::remove_all(scratch.File("data"));
        Intro* intro = Open();
        ASSERT_NE(intro, nullptr);
        ASSERT_EQ(intro->authTimeout, 5.0f);
        Ref<Intro> alive(intro);
        const float start = Time::time();
        Frame();
        ASSERT_TRUE(GameManager::newProfile());
        EXPECT_EQ(Application::backgroundLoadingPriority(), ThreadPriority::Low);
        const std::string level = FirstLevel();
        bool answered = false;
        ASSERT_TRUE(RunUntil(
            [&] {
                if (!answered && c.answerAfter >= 0 && Time::time() - start >= c.answerAfter && signIn->pending) {
                    answered = true;
                    signIn->pending(false);
                }
                return ActiveScene() == level;
            },
            10));
        const float took = Time::time() - start;
        EXPECT_GT(took, c.answerAfter < 0 ? 5.0f : 1.0f);
        EXPECT_LT(took, c.goesOnBy);
        EXPECT_EQ(intro->targetScene(), level);
        EXPECT_TRUE(GameManager::playing()) << "the first level is started as a new game";
        ASSERT_NE(FindObjectOfType<LevelManager>(), nullptr);

        // The intro fades out over the level and goes; the curtain stays for the run.
        ASSERT_TRUE(RunUntil([&] { return !alive; }, 2));
        SceneLoader* curtain = SceneLoader::Find();
        ASSERT_NE(curtain, nullptr);
        EXPECT_EQ(curtain->object()->scene(), SceneManager::dontDestroyOnLoadScene());
    }
}

TEST_F(IntroTest, ReturningPlayerGoesToTheMainMenuWithoutWaitingForTheSignIn) {
    SaveReturningProfile();
    Intro* intro = Open();
    ASSERT_NE(intro, nullptr);
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "Main"; }, 1));
    EXPECT_FALSE(GameManager::newProfile());
    EXPECT_FALSE(GameManager::ready()) << "the silent sign-in is still out";
    EXPECT_EQ(intro->targetScene(), "Main");
    EXPECT_FALSE(GameManager::playing());
    EXPECT_TRUE(MonetizationManager::instance()->initialized()) << "the ads service is prepared at start";
    // The busy overlay comes with the first scene and stays for the run, as the curtain does.
    ASSERT_NE(ActivityIndicator::instance(), nullptr);
    EXPECT_EQ(ActivityIndicator::instance()->object()->scene(), SceneManager::dontDestroyOnLoadScene());
}

// The bar grows by a quarter of its way for each of the sign-in, the server, the loading scene and
// the target scene, each in proportion while it is waited for.
TEST_F(IntroTest, ProgressBarAddsUpSignInServerAndTheTwoLoads) {
    testkit::RecordingServer server;
    server.handler = [](const testkit::Seen& s) {
        // The first answer keeps the intro waiting for a while, in real time.
        if (s.target.ends_with("/start")) std::this_thread::sleep_for(std::chrono::milliseconds(800));
        return testkit::Answer{};
    };
    Intro* intro = Open(server.base());
    ASSERT_NE(intro, nullptr);
    RectTransform* bar = intro->progressBarTransform.get();
    ASSERT_NE(bar, nullptr);
    const float full = bar->rect().width, height = bar->rect().height;
    ASSERT_GT(full, 2 * height);
    Frame();
    EXPECT_FLOAT_EQ(intro->progressBarMinWidth, height);
    EXPECT_FLOAT_EQ(intro->progressBarWidthDelta, full - height);
    auto expected = [&](float a, float b, float c, float d) { return height + (a + b + c + d) * 0.25f * (full - height); };

    // Half the sign-in's time-out: an eighth of the way.
    // (The bar is drawn before the routine counts the frame: it shows the count of the frame before.)
    ASSERT_TRUE(RunUntil([&] { return intro->authProgress >= 2.5f; }, 3));
    float a = intro->authProgress / 5.0f;
    Frame();
    EXPECT_NEAR(bar->rect().width, expected(a, 0, 0, 0), 0.5f);
    EXPECT_NEAR(bar->rect().height, height, 1e-3f);
    signIn->pending(false);
    EXPECT_NEAR(intro->progress(), 0.25f, 1e-6f);

    // The loading scene is in and the server is a second of its ten into its answer.
    ASSERT_TRUE(RunUntil([&] { return intro->serverProgress >= 1.0f; }, 3));
    ASSERT_FALSE(ServerManager::Initialized()) << "the answer came too soon for this check";
    const float b = intro->serverProgress / 10.0f;
    Frame();
    EXPECT_NEAR(bar->rect().width, expected(1, b, 1, 0), 0.5f);

    // Answered: everything done, the bar is full. (Frames slow enough that the ten seconds of
    // the time-out last longer in real time than the answer takes.)
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ActiveScene() != FirstLevel() && std::chrono::steady_clock::now() < until) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ActiveScene(), FirstLevel());
    EXPECT_TRUE(ServerManager::Initialized());
    EXPECT_LT(intro->serverProgress, 10.0f);
    Frame();
    EXPECT_NEAR(bar->rect().width, full, 0.5f);
    EXPECT_EQ(server.seen("/start").size(), 1u);
}

TEST_F(IntroTest, NoServerToReachDoesNotHoldTheStartBack) {
    // A port nobody listens on: the start request fails at once and the game goes on offline.
    Intro* intro = Open("http://127.0.0.1:1/api/simple");
    ASSERT_NE(intro, nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ActiveScene() != FirstLevel() && std::chrono::steady_clock::now() < until) {
        Frame();
        if (auto answer = std::exchange(signIn->pending, nullptr)) answer(false);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_EQ(ActiveScene(), FirstLevel());
    EXPECT_LT(intro->serverProgress, 1.0f);
}

// The curtain: covers at once, waits its half second of real time, shows the load's progress,
// makes the new scene active and lifts only when the scene says it is ready, also when game time
// stands still.
TEST_F(IntroTest, CurtainCoversTheSwitchAndLiftsWhenTheNewSceneIsReady) {
    SaveReturningProfile();
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "Main"; }, 1));
    SceneLoader* curtain = SceneLoader::Find();
    ASSERT_NE(curtain, nullptr);
    Object* canvas = curtain->canvas.get();
    RectTransform* bar = curtain->progressBar.get();
    ASSERT_TRUE(canvas && bar);
    ASSERT_TRUE(RunUntil([&] { return !canvas->activeSelf(); }, 2)) << "the menu lifts the curtain";

    // Ride, from the menu.
    const std::string level = FirstLevel();
    curtain->LoadScene(level);
    EXPECT_TRUE(canvas->activeSelf());
    EXPECT_EQ(curtain->progress(), 0.0f);
    const float since = Time::unscaledTime();
    float seenProgress = 0;
    ASSERT_TRUE(RunUntil(
        [&] {
            if (curtain->progress() < 1.0f) seenProgress = std::max(seenProgress, bar->anchorMax().x);
            return ActiveScene() == level;
        },
        2));
    EXPECT_GE(Time::unscaledTime() - since, SceneLoader::coverSeconds);
    EXPECT_GT(seenProgress, 0.5f) << "the bar follows the load";
    EXPECT_TRUE(canvas->activeSelf()) << "the ride is not ready to be seen yet";
    // Under the closed curtain the world is not drawn; the cameras get their own view back as it lifts.
    Camera* view = nullptr;
    for (Camera* c : Camera::allCameras())
        if (!c->targetTexture) view = c;
    ASSERT_NE(view, nullptr);
    Object* hudObject = Object::Find("Canvas");
    Canvas* hud = hudObject ? hudObject->GetComponent<Canvas>() : nullptr;
    ASSERT_NE(hud, nullptr);
    Frame();
    EXPECT_EQ(view->cullingMask, 0);
    EXPECT_FALSE(hud->enabled());
    ASSERT_TRUE(RunUntil([&] { return !canvas->activeSelf(); }, 3));
    EXPECT_NE(view->cullingMask, 0);
    EXPECT_NE(view->clearFlags, CameraClearFlags::Nothing);
    EXPECT_TRUE(hud->enabled());
    EXPECT_FALSE(curtain->animator.get()->GetBool("loaded"));

    // Back to the menu from a paused ride: game time stands still, the curtain does not.
    LevelManager* ride = FindObjectOfType<LevelManager>();
    ASSERT_NE(ride, nullptr);
    Time::SetTimeScale(0.0f);
    ride->Menu(GameManager::MenuTarget::World);
    EXPECT_TRUE(canvas->activeSelf());
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "Main"; }, 2));
    ASSERT_TRUE(RunUntil([&] { return !canvas->activeSelf(); }, 2));
    EXPECT_EQ(SceneLoader::Find(), curtain) << "one curtain for the run";

    // A scene that does not exist leaves the screen as it is.
    curtain->LoadScene("no-such-scene");
    EXPECT_FALSE(canvas->activeSelf());
    EXPECT_FALSE(curtain->loading());
}

TEST_F(IntroTest, IntroAgainKeepsTheOneCurtainAndServerClient) {
    testkit::RecordingServer server;
    SaveReturningProfile();
    ASSERT_NE(Open(server.base()), nullptr);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ServerManager::Initialized() && std::chrono::steady_clock::now() < until) {
        Frame();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "Main"; }, 2));
    SceneLoader* curtain = SceneLoader::Find();
    ServerManager* client = ServerManager::instance();
    ASSERT_TRUE(curtain && client);

    // After a progress reset the game loads its first scene again.
    curtain->LoadScene("Intro");
    ASSERT_TRUE(RunUntil([] { return ActiveScene() == "Main"; }, 3));
    EXPECT_EQ(FindObjectsOfType<SceneLoader>(true).size(), 1u);
    EXPECT_EQ(SceneLoader::Find(), curtain);
    EXPECT_EQ(ServerManager::instance(), client);
}

}  // namespace
}  // namespace skarvel
