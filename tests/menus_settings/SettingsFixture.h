#pragma once
// A fresh engine over scratch folders, and a small menu scene that includes the shipped settings,
// language and reset parts with the dialog and the busy overlay (written into a scratch content
// folder searched before the shipped one).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Screen.h"
#include "engine/services/GamesSignInService.h"
#include "engine/services/LinkOpener.h"
#include "game/audio/AudioManager.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameManager.h"
#include "game/hud/MonetizationManager.h"
#include "game/localization/Localization.h"
#include "game/menus/ModalPanel.h"
#include "game/menus/ResetProgressPanel.h"
#include "game/menus/SettingsScript.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::settingstest {

// Records the addresses it is asked to open; `handler` false plays a desktop without xdg-open.
struct RecordingOpener : LinkOpener {
    std::vector<std::string>* opened;
    bool handler = true;
    explicit RecordingOpener(std::vector<std::string>* out, bool h = true) : opened(out), handler(h) {}
    LinkOpenResult Open(const std::string& address) override {
        LinkOpenResult r;
        if (!Allowed(address)) {
            r.refused = true;
            return r;
        }
        if (!handler) {
            r.error = "no handler";
            return r;
        }
        opened->push_back(address);
        r.opened = true;
        return r;
    }
};

// The game's audio manager without its mixer and sources, counting the clicks.
struct CountingAudio : AudioManagerImpl {
    static inline int clicks = 0;
    void PlayClick() override { ++clicks; }
};

// The main menu's way of composing, with a stand-in button that opens the settings.
inline const char* kMenuScene = R"({"objects": [
  {"id": "EventSystem", "name": "EventSystem", "tag": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"name": "Canvas", "components": [
    {"type": "Canvas", "renderMode": 0},
    {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
    {"type": "GraphicRaycaster"}],
   "children": [
    {"name": "background", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "Image", "color": [0.12, 0.2, 0.28, 1], "raycastTarget": false}]},
    {"name": "settingsButton", "components": [
      {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "anchoredPosition": [-30, -30], "sizeDelta": [140, 112]},
      {"type": "Image", "sprite": "@Sprites/UI/ui_button", "imageType": 1},
      {"type": "Button", "onClick": {"calls": [{"target": "#settingsPanel", "method": "Open"}]}}],
     "children": [
      {"name": "icon", "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "pivot": [0.5, 0.5], "anchoredPosition": [0, 6], "sizeDelta": [76, 76]},
        {"type": "Image", "sprite": "@Sprites/UI/ui_settings_gear", "preserveAspect": true, "raycastTarget": false}]}]},
    {"include": "@scenes/parts/Settings"},
    {"include": "@scenes/parts/Languages"},
    {"include": "@scenes/parts/ResetProgress"},
    {"include": "@scenes/parts/ModalPanel"}]},
  {"include": "@scenes/parts/ActivityIndicator"}]})";

class SettingsFixture : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"settings"};
    std::vector<std::string> shippedContent;
    std::vector<std::string> opened;
    Object* settingsPanel = nullptr;
    SettingsScript* settings = nullptr;
    ResetProgressPanel* reset = nullptr;

    void SetUp() override {
        Folders::SetData(scratch.File("data"));
        Folders::SetCache(scratch.File("cache"));
        Folders::SetConfig(scratch.File("config"));
        Preferences::Reload();
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        Engine::Reset();
        MonetizationManager::Reset();
        Screen::SetSize(1920, 1080);
        shippedContent = Resources::contentDirs();
        LinkOpener::SetCurrent(std::make_unique<RecordingOpener>(&opened));
    }
    void TearDown() override {
        AudioManager::SetTemplate(nullptr);
        Engine::Reset();
        Input::ReleaseAll();
        Time::SetTimeScale(1);
        LinkOpener::SetCurrent(nullptr);
        GamesSignInService::SetCurrent(nullptr);
        Resources::SetContentDirs(shippedContent);
        Screen::SetSize(1280, 720);
        Settings::ClearOverrides();
        Folders::ResetToDefaults();
        Preferences::Reload();
    }

    // Writes the menu stand-in as the scene "SettingsMenu" of a scratch content folder.
    void AddMenuScene() {
        std::filesystem::create_directories(scratch.path() / "content/scenes");
        std::ofstream(scratch.path() / "content/scenes/SettingsMenu.json") << kMenuScene;
        std::vector<std::string> dirs{(scratch.path() / "content").string()};
        dirs.insert(dirs.end(), shippedContent.begin(), shippedContent.end());
        Resources::SetContentDirs(dirs);
    }
    // The menu stand-in loaded, no error logged, the settings closed.
    void LoadMenu() {
        AddMenuScene();
        // An audio manager that keeps the sound switches in the preferences.
        Object* audio = Object::CreateTemplate("Audio");
        audio->AddComponent<CountingAudio>();
        AudioManager::SetTemplate(audio);
        CountingAudio::clicks = 0;
        Log::Capture log;
        ASSERT_NE(SceneManager::LoadScene("SettingsMenu"), nullptr);
        Frame();
        for (auto& line : log.lines()) EXPECT_LT(line.level, LogLevel::Warning) << line.text;
        settings = FindObjectOfType<SettingsScript>(true);
        reset = FindObjectOfType<ResetProgressPanel>(true);
        ASSERT_TRUE(settings && reset);
        settingsPanel = settings->object();
        EXPECT_EQ(settingsPanel->name, "settingsPanel");
        EXPECT_FALSE(settingsPanel->activeSelf());
    }
    void OpenSettings() {
        settings->Open();
        Frame();
    }

    static void Frame(double seconds = 1.0 / 60.0) { Engine::Frame(seconds); }
    static void Run(double seconds, double step = 1.0 / 60.0) {
        for (double t = 0; t < seconds - 1e-9; t += step) Engine::Frame(step);
    }
    // Clicks since the last call.
    static int Clicks() { return std::exchange(CountingAudio::clicks, 0); }
    static bool Shown(const Object* o) { return o && o->activeInHierarchy(); }
    // The dialog's title as shown now, or empty when no dialog is up.
    static std::string DialogTitle() {
        ModalPanel* p = ModalPanel::instance();
        if (!p || !p->visible() || !p->titleText) return {};
        return p->titleText->object()->activeInHierarchy() ? p->titleText->text() : std::string();
    }
};

}  // namespace skarvel::settingstest
