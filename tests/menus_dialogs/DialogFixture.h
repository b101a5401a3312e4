#pragma once
// A fresh engine over scratch folders, and a small scene that includes the shipped dialog parts
// (written into a scratch content folder searched before the shipped one).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/platform/Folders.h"
#include "engine/render/GLDevice.h"
#include "engine/render/Image.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Screen.h"
#include "game/core/GameManager.h"
#include "game/localization/Localization.h"
#include "game/menus/ModalPanel.h"
#include "game/menus/PurchaseKit.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::dialogtest {

// A picture of the screen kept in the build's test output (none without a headless GL).
inline void TakePicture(const std::string& name) {
    std::string why;
    auto device = GLDevice::CreateHeadless(&why);
    if (!device) {
        std::printf("no headless GL (%s): no picture\n", why.c_str());
        return;
    }
    Engine::Frame(1.0 / 60.0);
    Image shot;
    ASSERT_TRUE(device->ReadScreen(shot));
    // Something besides the background: the dialog's cream board is in the middle.
    const uint8_t* mid = shot.At(shot.width / 2, shot.height / 2 - 20);
    EXPECT_GT(mid[0], 150);
    // The scene behind is dimmed, not hidden.
    const uint8_t* corner = shot.At(4, 4);
    EXPECT_GT(corner[2], 10);
    EXPECT_LT(corner[2], 60);
    std::string out = std::string(SKARVEL_BINARY_DIR) + "/test-output/menus_dialogs/" + name + ".png";
    std::filesystem::create_directories(std::filesystem::path(out).parent_path());
    EXPECT_TRUE(shot.SavePng(out));
}

class DialogFixture : public ::testing::Test {
protected:
    testkit::ScratchDir scratch{"dialogs"};
    std::vector<std::string> shippedContent;

    void SetUp() override {
        Folders::SetData(scratch.File("data"));
        Folders::SetCache(scratch.File("cache"));
        Folders::SetConfig(scratch.File("config"));
        Preferences::Reload();
        Engine::Reset();
        Screen::SetSize(1920, 1080);
        shippedContent = Resources::contentDirs();
    }
    void TearDown() override {
        Engine::Reset();
        Time::SetTimeScale(1);
        Resources::SetContentDirs(shippedContent);
        Screen::SetSize(1280, 720);
        Folders::ResetToDefaults();
        Preferences::Reload();
    }

    // The menu's way of composing: a canvas that includes the dialog parts, and the busy overlay
    // beside it.
    bool LoadDialogScene() {
        std::filesystem::create_directories(scratch.path() / "content/scenes");
        std::ofstream(scratch.path() / "content/scenes/DialogsTest.json") << R"({"objects": [
          {"id": "EventSystem", "name": "EventSystem", "tag": "EventSystem", "components": [{"type": "EventSystem"}]},
          {"name": "Canvas", "components": [
            {"type": "Canvas", "renderMode": 0},
            {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
            {"type": "GraphicRaycaster"}],
           "children": [
            {"name": "background", "components": [
              {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
              {"type": "Image", "color": [0.12, 0.2, 0.28, 1], "raycastTarget": false}]},
            {"include": "@scenes/parts/Converter"},
            {"include": "@scenes/parts/PurchaseAlert"},
            {"include": "@scenes/parts/ModalPanel"}]},
          {"include": "@scenes/parts/ActivityIndicator"}]})";
        std::vector<std::string> dirs{(scratch.path() / "content").string()};
        dirs.insert(dirs.end(), shippedContent.begin(), shippedContent.end());
        Resources::SetContentDirs(dirs);
        Log::Capture log;
        if (!SceneManager::LoadScene("DialogsTest")) return false;
        Frame();
        EXPECT_EQ(log.Count(LogLevel::Error) + log.Count(LogLevel::Warning), 0) << log.lines().front().text;
        return true;
    }

    static void Frame(double seconds = 1.0 / 60.0) { Engine::Frame(seconds); }
    static void Run(double seconds, double step = 1.0 / 60.0) {
        for (double t = 0; t < seconds - 1e-9; t += step) Engine::Frame(step);
    }
    static void Key(KeyCode k) {
        Input::InjectKey(k, true);
        Frame();
        Input::InjectKey(k, false);
        Frame();
    }
    static int Clicks(const Log::Capture& log) {
        int n = 0;
        for (auto& l : log.lines()) n += l.text.find("PlayClick") != std::string::npos;
        return n;
    }
    static bool Shown(const Ref<Object>& o) { return o && o->activeSelf(); }
    static bool Shown(Component* c) { return c && c->object()->activeSelf(); }
    static std::string TextOf(const Ref<Text>& t) { return t ? t->text() : "<none>"; }
};

}  // namespace skarvel::dialogtest
