// The settings, language and reset panels as shipped, in a small menu scene: wired, reachable with
// the keys, readable on the screens the game runs on; each option stored and applied; the hold to
// reset and what a refusing or absent server leaves; and a picture of the settings panel.
#include <chrono>
#include <deque>
#include <thread>
#include <set>

#include "SettingsFixture.h"
#include "engine/platform/QualitySettings.h"
#include "engine/render/GLDevice.h"
#include "engine/services/GamesSignInService.h"
#include "engine/render/Image.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "apps/common/ScriptRunner.h"
#include "game/audio/AudioManager.h"
#include "game/core/PrefsHelper.h"
#include "game/core/PrefsKeys.h"
#include "game/menus/LanguagesPanel.h"
#include "game/server/ServerManager.h"
#include "tests/testkit/FakeServer.h"

namespace skarvel::settingstest {
namespace {

// Drives the menu panels frame by frame and checks both what a player would see and what ends up
// stored. The fixture loads the scene and fills the settings, reset and settingsPanel pointers, so
// LoadMenu() has to come before anything that uses them. The helpers before the tests collect the
// usable controls, walk the key navigation from one to the next, and measure rectangles against
// the screen. Clicks() empties a shared counter when read, so a test calls it first to drop
// earlier clicks and again to count its own. Requests to the local server run in real time while
// frames are simulated, so the refusal test also sleeps.
std::vector<Selectable*> ActiveSelectables(Object* root) {
    std::vector<Selectable*> out;
    for (Selectable* s : root->GetComponentsInChildren<Selectable>())
        if (s->object()->activeInHierarchy() && s->IsInteractable()) out.push_back(s);
    return out;
}

// Every control of the panel reached from the first by the arrow keys' navigation.
void ExpectAllReachable(Object* panel) {
    std::vector<Selectable*> all = ActiveSelectables(panel);
    // Guards the front() calls below, which are undefined on an empty list. A failed ASSERT leaves
    // this helper but not the test that called it.
    ASSERT_FALSE(all.empty());
    std::set<Selectable*> seen{all.front()};
    std::deque<Selectable*> todo{all.front()};
    while (!todo.empty()) {
        Selectable* s = todo.front();
        todo.pop_front();
        // A direction without a neighbour gives null. insert().second is true just on the first
        // visit, so navigation that runs in a circle still lets the queue empty.
        for (Selectable* n : {s->FindSelectableOnUp(), s->FindSelectableOnDown(), s->FindSelectableOnLeft(),
                              s->FindSelectableOnRight()})
            if (n && seen.insert(n).second) todo.push_back(n);
    }
    // The walk may pass through controls outside the panel, since neighbours are not filtered;
    // what counts is that the panel's own controls were met.
    for (Selectable* s : all) EXPECT_TRUE(seen.count(s)) << s->object()->name << " cannot be reached with the keys";
}

// Texts inside the screen and big enough to read, controls inside and apart.
void ExpectFits(Object* panel, int w, int h) {
    std::vector<std::pair<std::string, Rect>> boxes;
    // Greyed-out controls are left out here too, because the list holds interactable ones.
    for (Selectable* s : ActiveSelectables(panel)) boxes.push_back({s->object()->name, s->GetComponent<RectTransform>()->worldRect()});
    for (Text* t : panel->GetComponentsInChildren<Text>()) {
        if (!t->object()->activeInHierarchy() || t->text().empty()) continue;
        Rect r = t->GetComponent<RectTransform>()->worldRect();
        // Layout can put an edge on a fraction of a pixel, so half a pixel over the border is
        // accepted.
        EXPECT_TRUE(r.x >= -0.5f && r.y >= -0.5f && r.max().x <= w + 0.5f && r.max().y <= h + 0.5f)
            << t->object()->name << " '" << t->text() << "' leaves the screen";
        // Font size is in canvas units, so it is scaled to screen pixels first. At 0.43 pixels per
        // unit, size 24 gives 10.3 and passes, while size 23 gives 9.9 and fails.
        EXPECT_GE(t->fontSize * t->GetComponent<RectTransform>()->pixelsPerUnit(), 10.0f) << t->object()->name;
    }
    for (auto& [name, r] : boxes) EXPECT_TRUE(r.x >= 0 && r.y >= 0 && r.max().x <= w + 0.5f && r.max().y <= h + 0.5f) << name;
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Rect &a = boxes[i].second, &b = boxes[j].second;
            // Being clear on one axis is enough, and touching edges count as apart: a box ending
            // at x = 100 and another starting at 100 do not overlap.
            bool apart = a.max().x <= b.x || b.max().x <= a.x || a.max().y <= b.y || b.max().y <= a.y;
            EXPECT_TRUE(apart) << boxes[i].first << " overlaps " << boxes[j].first;
        }
}

// The text a label shows (TextTargets' way of writing it).
std::string ScriptTextOf(Component* c) {
    auto* t = dynamic_cast<Text*>(c);
    // The cast gives null for a null pointer as well as for another component type, so both read
    // as an empty text.
    return t ? t->text() : std::string();
}

using Panels = SettingsFixture;

TEST_F(Panels, LoadWiredReachableWithTheKeysAndReadableOnEveryScreen) {
    LoadMenu();
    // The references have different types; casting them to const void* lets one list hold them.
    for (auto* ref : {(const void*)settings->ghostToggle.get(), (const void*)settings->saveBatteryToggle.get(),
                      (const void*)settings->tiltToggle.get(), (const void*)settings->tiltBackground.get(),
                      (const void*)settings->accelerateToggle.get(), (const void*)settings->accelerateBackground.get(),
                      (const void*)settings->facebookAccount.get(), (const void*)settings->facebookButton.get(),
                      (const void*)settings->facebookCheck.get(), (const void*)settings->nativeAccount.get(),
                      (const void*)settings->nativeText.get(), (const void*)settings->nativeButton.get(),
                      (const void*)settings->nativeCheck.get(), (const void*)settings->playerIdText.get(),
                      (const void*)settings->versionText.get(), (const void*)settings->resetProgressPanel.get(),
                      (const void*)settings->audioSettings.get(), (const void*)settings->musicToggle.get(),
                      (const void*)settings->sfxToggle.get(), (const void*)settings->languagesPanel.get()})
        EXPECT_NE(ref, nullptr);

    // The sizes cover three shapes: 5:3 at 800x480, 16:9 at 1280x720 and 2560x1440, and 4:3 at
    // 1024x768.
    struct Size {
        int w, h;
    } sizes[] = {{800, 480}, {1280, 720}, {1024, 768}, {2560, 1440}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        // The size is set before the panel opens, so the frame run by OpenSettings() already lays
        // it out for this screen.
        Screen::SetSize(s.w, s.h);
        OpenSettings();
        Frame();
        // A desktop has no games sign-in: its row is away and the social login fills the row.
        EXPECT_FALSE(Shown(settings->nativeAccount.get()));
        EXPECT_TRUE(Shown(settings->facebookAccount.get()));
        EXPECT_FALSE(Shown(settings->facebookCheck.get()));
        EXPECT_EQ(ScriptTextOf(settings->versionText.get()), Localization::GetText("version") + ": " + Application::version());
        ExpectFits(settingsPanel, s.w, s.h);
        ExpectAllReachable(settingsPanel);

        settings->ShowLanguages();
        Frame();
        Frame();
        Object* languages = settings->languagesPanel.get();
        ASSERT_TRUE(Shown(languages));
        std::vector<Selectable*> rows = ActiveSelectables(languages);
        // The list holds interactable controls, so the row of the language in use has to stay
        // selectable as well, or the count would be short.
        EXPECT_EQ(rows.size(), 9u + 1u) << "nine languages and the back button";
        ExpectFits(languages, s.w, s.h);
        ExpectAllReachable(languages);
        languages->SetActive(false);

        reset->Show();
        Frame();
        ExpectFits(reset->object(), s.w, s.h);
        reset->object()->SetActive(false);
        // The scene is loaded once for the four sizes, so every panel opened in a pass is hidden
        // again before the next one starts.
        settingsPanel->SetActive(false);
    }
}


TEST_F(Panels, EachSwitchIsStoredAndAppliedWithOneClick) {
    LoadMenu();
    OpenSettings();
    // The fallback given to each preference read is the untouched state, so a key that was not
    // written cannot pass as applied. The ghost falls back to true, for example, and its check
    // asks for false.
    struct Case {
        const char* name;
        Toggle* toggle;
        std::function<bool()> applied;  // what the switch turned on (off for the sound switches)
    } cases[] = {
        {"ghost", settings->ghostToggle.get(), [] { return !PrefsHelper::GetBool(PrefsKeys::GhostEnabled, true); }},
        {"battery", settings->saveBatteryToggle.get(),
         [] {
             // Saving battery has to do three things together: be stored, cap the frame rate at 30
             // and turn shadows off.
             return PrefsHelper::GetBool(PrefsKeys::SaveBatteryEnabled, false) && Application::targetFrameRate() == 30 &&
                    QualitySettings::shadows() == ShadowQuality::Disable;
         }},
        {"tilt", settings->tiltToggle.get(),
         [this] { return PrefsHelper::GetBool(PrefsKeys::InvertedTilt, false) && !settings->tiltBackground->enabled(); }},
        {"pedals", settings->accelerateToggle.get(),
         [this] {
             // The background picture is hidden while its toggle is on, so a stored value without
             // the change on screen fails.
             return PrefsHelper::GetBool(PrefsKeys::InvertedAcceleration, false) && !settings->accelerateBackground->enabled();
         }},
        {"music", settings->musicToggle.get(),
         [] { return !AudioManager::musicOn() && Preferences::GetInt("music_on", 1) == 0; }},
        {"sounds", settings->sfxToggle.get(), [] { return !AudioManager::sfxOn() && Preferences::GetInt("sfx_on", 1) == 0; }},
    };
    // Out of the box: the ghost shows, the rest is off, the sounds play (their toggles checked = off).
    EXPECT_TRUE(settings->ghostToggle->isOn());
    for (Toggle* t : {settings->saveBatteryToggle.get(), settings->tiltToggle.get(), settings->accelerateToggle.get(),
                      settings->musicToggle.get(), settings->sfxToggle.get()})
        EXPECT_FALSE(t->isOn()) << t->object()->name;
    EXPECT_EQ(Application::targetFrameRate(), 60);

    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.toggle, nullptr);
        // Checked before the flip as well, so the later success is due to this switch and not to
        // an earlier one.
        EXPECT_FALSE(c.applied());
        Clicks();
        // A click flips the toggle (the ghost one starts on).
        c.toggle->SetIsOn(!c.toggle->isOn());
        EXPECT_TRUE(c.applied());
        // Exactly one: a toggle that set another in turn, or ran its handler twice, would be heard
        // more than once.
        EXPECT_EQ(Clicks(), 1);
    }
    // Stored for the next run: the preferences file has them.
    Preferences::Reload();
    EXPECT_FALSE(PrefsHelper::GetBool(PrefsKeys::GhostEnabled, true));
    EXPECT_TRUE(PrefsHelper::GetBool(PrefsKeys::InvertedAcceleration, false));
    EXPECT_TRUE(PrefsHelper::GetBool(PrefsKeys::SaveBatteryEnabled, false));
    EXPECT_EQ(Preferences::GetInt("music_on", 1), 0);

    // Closed and opened again, the panel shows what is stored, silently.
    settings->Close();
    Frame();
    // Tilt was switched on above and is now changed behind the closed panel. The toggle still
    // holds the old value, so it can be right later only if the panel reads the preference again.
    PrefsHelper::SetBool(PrefsKeys::InvertedTilt, false);
    Clicks();
    // Activated directly and not through Open(), so the refresh has to come from the activation
    // itself.
    settingsPanel->SetActive(true);
    Frame();
    // Setting the toggles to the stored values must not go through the path that plays a click for
    // the player's own flips.
    EXPECT_EQ(Clicks(), 0);
    EXPECT_FALSE(settings->tiltToggle->isOn());
    EXPECT_TRUE(settings->tiltBackground->enabled());
    EXPECT_FALSE(settings->ghostToggle->isOn());
    EXPECT_TRUE(settings->saveBatteryToggle->isOn());
    // The sound toggles read the other way round: checked means muted, which matches the stored 0.
    EXPECT_TRUE(settings->musicToggle->isOn());
    // Switching battery saving off has to bring back the former frame rate and hard shadows, not
    // just clear the preference.
    settings->saveBatteryToggle->SetIsOn(false);
    EXPECT_EQ(Application::targetFrameRate(), 60);
    EXPECT_EQ(QualitySettings::shadows(), ShadowQuality::HardOnly);
}

TEST_F(Panels, ResetNeedsBothButtonsHeldForMoreThanFiveSeconds) {
    LoadMenu();
    // The coins stand for the whole profile: if a failed reset wiped anything, 500 would be gone
    // at the end.
    GameManager::SetCoins(500);
    GameManager::Save();
    OpenSettings();
    settings->ResetProgress();
    Run(0.5);
    EXPECT_EQ(DialogTitle(), Localization::GetText("reset.question"));
    // ResetProgress() only asks; the panel with the two hold buttons comes after the yes.
    ModalPanel::instance()->yesButton->Press();
    Run(0.5);
    ASSERT_TRUE(Shown(reset->object()));
    // In front of the other panels, and the dialog still in front of it.
    EXPECT_GT(reset->transform().GetSiblingIndex(), settingsPanel->transform().GetSiblingIndex());
    EXPECT_GT(ModalPanel::instance()->dialogObject()->transform().GetSiblingIndex(), reset->transform().GetSiblingIndex());

    // 4.9 seconds with both, then one lets go: the count starts over.
    reset->SetLeft(true);
    reset->SetRight(true);
    // 98 steps of 0.05 make 4.9 seconds, just short of the limit. The tolerance below is slightly
    // more than one step, so a count that starts a frame late still passes.
    Run(4.9, 0.05);
    EXPECT_NEAR(reset->time, 4.9f, 0.06f);
    reset->SetRight(false);
    Frame();
    EXPECT_EQ(reset->time, 0.0f);
    // The keys hold as well as the buttons; the game being paused does not stop the count.
    Time::SetTimeScale(0);
    // The left side is still held by SetLeft(true) from before, so the arrow key alone completes
    // the pair.
    Input::InjectKey(KeyCode::RightArrow, true);
    Run(4.9, 0.05);
    EXPECT_TRUE(Shown(reset->object()));
    Clicks();
    // Four more steps carry the count from 4.9 to about 5.1, past the five seconds. Steps left
    // after the limit must not start a second reset.
    Run(0.2, 0.05);
    Input::InjectKey(KeyCode::RightArrow, false);
    Time::SetTimeScale(1);
    // Started once: the panel hid itself, and with no server client to ask the reset fails.
    EXPECT_FALSE(Shown(reset->object()));
    EXPECT_EQ(Clicks(), 1);
    Run(0.5);
    EXPECT_EQ(DialogTitle(), Localization::GetText("store.failed"));
    // A busy overlay left up would cover the menu, so it has to be hidden or not exist.
    EXPECT_FALSE(ActivityIndicator::instance() && Shown(ActivityIndicator::instance()->canvas.get()));
    EXPECT_EQ(GameManager::coins(), 500);
    // Dropping the engine's state makes the next read of the coins come from the saved profile and
    // not from memory.
    Engine::Reset();
    EXPECT_EQ(GameManager::coins(), 500) << "the profile on disk stays";
}

// A device with the games sign-in service, its player signed in.
struct SignedIn : GamesSignInService {
    bool IsAvailable() const override { return true; }
    void Initialize(bool, bool, const std::string&) override {}
    bool IsSignedIn() const override { return true; }
    // The answer arrives before the call returns, so no extra frames are needed to wait for it.
    void SignIn(bool, std::function<void(bool)> done) override { done(true); }
    std::string GetServerAuthCode() const override { return {}; }
    void GetAnotherServerAuthCode(bool, std::function<void(std::string)> done) override { done({}); }
    void ReportProgress(const std::string&, double) override {}
};

TEST_F(Panels, TheGamesAccountRowFollowsTheServiceAndTheLinkedAccounts) {
    // The service is in place before the menu loads, so the panel finds it when first shown. The
    // fixture removes it in TearDown.
    GamesSignInService::SetCurrent(std::make_unique<SignedIn>());
    auto* server = Object::Create("ServerManager")->AddComponent<ServerManager>();
    LoadMenu();
    OpenSettings();
    ASSERT_TRUE(Shown(settings->nativeAccount.get()));
    EXPECT_EQ(ScriptTextOf(settings->nativeText.get()), "Play Games");
    // Being signed in on the device is not the same as being linked: without a linked account the
    // button stays usable and the check mark hidden.
    EXPECT_TRUE(settings->nativeButton->interactable);
    EXPECT_FALSE(Shown(settings->nativeCheck.get()));
    ExpectFits(settingsPanel, 1920, 1080);

    // The link is written straight into the server manager's accounts, so no request is needed;
    // StateChanged() then tells the panel to look again.
    server->_accounts["google"] = "g-1";
    GameManager::StateChanged();
    Frame();
    EXPECT_FALSE(settings->nativeButton->interactable);
    EXPECT_TRUE(Shown(settings->nativeCheck.get()));
}

// The menu offers a key press to the listeners of its panels, topmost first.
bool Escape(IKeyListener* listener) {
    Input::InjectKey(KeyCode::Escape, true);
    // Just the input moves on, not the engine, so the key reaches the panel through the direct
    // OnKeyDown() call and not through a frame's update.
    Input::NewFrame();
    bool taken = listener->OnKeyDown();
    Input::InjectKey(KeyCode::Escape, false);
    // Leaves the key up and settled, so the next call starts with a fresh press.
    Input::NewFrame();
    return taken;
}

TEST_F(Panels, EscapeClosesThePanelOnTopAndOneSideMayBeHeldWithThePointer) {
    LoadMenu();
    OpenSettings();
    settings->ShowLanguages();
    Run(0.1);
    auto* languages = settings->languagesPanel->GetComponent<LanguagesPanel>();
    ASSERT_NE(languages, nullptr);
    // A hidden panel has to answer false, since the menu would otherwise stop there and the
    // visible panel would not get the key.
    EXPECT_FALSE(Escape(reset)) << "not shown: not its key";
    EXPECT_TRUE(Escape(languages));
    EXPECT_FALSE(Shown(languages->object()));
    EXPECT_TRUE(Shown(settingsPanel));
    reset->Show();
    Frame();
    EXPECT_TRUE(Escape(reset));
    EXPECT_FALSE(Shown(reset->object()));
    EXPECT_TRUE(Escape(settings));
    EXPECT_FALSE(Shown(settingsPanel));

    // A finger (the pointer) on the left button and the right arrow key together.
    OpenSettings();
    reset->Show();
    Frame();
    ScriptRunner runner;
    for (const char* line : {"press leftHoldButton", "key down RightArrow", "wait 2"}) ASSERT_TRUE(runner.Run(line).ok) << line;
    EXPECT_TRUE(reset->left);
    // The left and right flags record the buttons, not the keys. The arrow is read separately,
    // which is why the time runs although this flag is false.
    EXPECT_FALSE(reset->right);
    EXPECT_NEAR(reset->time, 2.0f, 0.05f);
    for (const char* line : {"release leftHoldButton", "wait 0.1"}) ASSERT_TRUE(runner.Run(line).ok) << line;
    EXPECT_FALSE(reset->left);
    // The arrow key is still down here, so letting go of one side is enough to clear the count.
    EXPECT_EQ(reset->time, 0.0f);
    ASSERT_TRUE(runner.Run("key up RightArrow").ok);
}

TEST_F(Panels, AResetTheServerRefusesKeepsTheProfile) {
    struct Case {
        const char* name;
        // Two of the three answers come with status 200, so success cannot be judged by the status
        // alone; the body decides too.
        testkit::Answer answer;
    } cases[] = {
        {"refused", {403, R"({"error": "device not bound"})"}},
        {"all-zero device", {200, R"({"device": "00000000-0000-0000-0000-000000000000"})"}},
        {"no device", {200, R"({"success": true})"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh engine, and LoadMenu() then fetches the panel pointers
        // again for the new scene.
        Engine::Reset();
        testkit::RecordingServer server;
        server.handler = [&](const testkit::Seen& s) {
            return s.target.ends_with("/reset") ? c.answer : testkit::Answer{};
        };
        // The endpoint is pointed at the local server before the server manager is created, so its
        // requests go there.
        Settings::Override("server.endpoint", server.base());
        Object::Create("ServerManager")->AddComponent<ServerManager>();
        LoadMenu();
        GameManager::SetCoins(700);
        GameManager::Save();
        // Kept for comparison: a reset that wrongly went through could change the device id even
        // with the coins intact.
        const Guid device = GameManager::deviceUuid();
        reset->Show();
        Frame();
        reset->SetLeft(true);
        reset->SetRight(true);
        Run(5.1, 0.05);
        EXPECT_FALSE(Shown(reset->object()));
        // The request travels over a real connection, so frames run until it arrives, up to 400 to
        // keep a failure from hanging the test.
        for (int i = 0; i < 400 && server.seen("/reset").empty(); ++i) Frame();
        // Sixty short sleeps give the reply at least 120 milliseconds to come back and be handled.
        // A repeated request in that time would show in the count below.
        for (int i = 0; i < 60; ++i) {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(server.seen("/reset").size(), 1u);
        EXPECT_EQ(DialogTitle(), Localization::GetText("store.failed"));
        EXPECT_EQ(GameManager::coins(), 700);
        EXPECT_EQ(GameManager::deviceUuid(), device);
        // A reset that fails must leave the player in the menu and not load another scene.
        EXPECT_EQ(SceneManager::GetActiveScene()->name(), "SettingsMenu");
    }
}

TEST_F(Panels, KeepsAPictureOfTheSettingsPanel) {
    std::string why;
    // Without a headless device the test is skipped and not failed, as a machine may have no
    // usable GL.
    auto device = GLDevice::CreateHeadless(&why);
    if (!device) GTEST_SKIP() << "no headless GL: " << why;
    Screen::SetSize(1280, 720);
    LoadMenu();
    GameManager::SetPlayerId(1234);
    OpenSettings();
    settings->tiltToggle->SetIsOn(true);
    Frame();
    Image shot;
    ASSERT_TRUE(device->ReadScreen(shot));
    const std::string dir = std::string(SKARVEL_BINARY_DIR) + "/test-output/menus_settings/";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(shot.SavePng(dir + "settings.png"));
    // The cream board fills the middle of the picture.
    int cream = 0;
    // Every fourth pixel is sampled: 90 rows of 220 make 19,800 samples, so the 2,000 asked for
    // are about a tenth.
    for (int y = 200; y < 560; y += 4)
        for (int x = 200; x < 1080; x += 4) {
            const uint8_t* p = shot.At(x, y);
            // The comparison adds 1 or 0. A pixel of 240, 225, 190 counts as cream; a grey of 210
            // does not, because its red is not above 220.
            cream += p[0] > 220 && p[1] > 200 && p[2] > 160;
        }
    EXPECT_GT(cream, 2000) << "see " << dir << "settings.png";

    settings->ShowLanguages();
    Frame();
    Frame();
    ASSERT_TRUE(device->ReadScreen(shot));
    EXPECT_TRUE(shot.SavePng(dir + "languages.png"));
    settings->languagesPanel->SetActive(false);
    reset->Show();
    reset->SetLeft(true);
    reset->SetRight(true);
    // Two seconds stay below the five that start the reset, so the picture shows the panel with
    // its count under way.
    Run(2.0, 0.05);
    ASSERT_TRUE(device->ReadScreen(shot));
    EXPECT_TRUE(shot.SavePng(dir + "reset.png"));
}

}  // namespace
}  // namespace skarvel::settingstest
