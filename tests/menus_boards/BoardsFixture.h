#pragma once
// The two parts in a small menu scene (an event system, the menu object, a scaled canvas) over
// scratch folders, with the server client pointed at a peer the test chooses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Screen.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameManager.h"
#include "game/core/ServerLink.h"
#include "game/localization/Localization.h"
#include "game/menus/FriendsList.h"
#include "game/menus/LeaderboardScript.h"
#include "game/server/ServerManager.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::boardstest {

using Json = nlohmann::ordered_json;

inline const char* kScene = R"({"objects": [
  {"id": "EventSystem", "name": "EventSystem", "tag": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"id": "Menu", "name": "Menu"},
  {"name": "Canvas", "components": [
     {"type": "Canvas", "renderMode": 0},
     {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
     {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "background", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Image", "color": [0.42, 0.66, 0.82, 1], "raycastTarget": false}]},
     {"include": "@scenes/parts/Leaderboard", "active": false},
     {"include": "@scenes/parts/Friends", "active": false}]}]})";

class BoardsTest : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        dir = testkit::ScratchPath("boards");
        UseFolders(dir / "player");
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        Engine::Reset();
        Screen::SetSize(1920, 1080);
        Localization::SetLanguage("en");
    }
    void TearDown() override {
        Engine::Reset();
        ServerLink::Set(nullptr);
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        Screen::SetSize(1280, 720);
        Folders::ResetToDefaults();
        Preferences::Reload();
        std::filesystem::remove_all(dir);
    }
    static void UseFolders(const std::filesystem::path& player) {
        Folders::SetData((player / "data").string());
        Folders::SetCache((player / "cache").string());
        Folders::SetConfig((player / "config").string());
        Preferences::Reload();
    }
    // The server client, as the loading screen leaves it, for the peer at `endpoint`.
    static ServerManager* Client(const std::string& endpoint) {
        Settings::Override("server.endpoint", endpoint);
        Object* o = Object::Create("ServerManager");
        auto* s = o->AddComponent<ServerManager>();
        DontDestroyOnLoad(o);
        return s;
    }
    static bool LoadScene() { return BuildSceneFromJson(Json::parse(kScene), "boards test scene"); }
    static void Frames(int n) { Engine::RunFrames(n, 0.02); }
    // Frames until pred holds, bounded in real time (answers come from another process).
    static bool RunUntil(const std::function<bool()>& pred, double seconds = 10.0) {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Engine::Frame(0.02);
            if (HttpClient::pendingCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }
    static Object* Part(const std::string& name) {
        Object* canvas = Object::Find("Canvas");
        Transform* t = canvas ? canvas->transform().Find(name) : nullptr;
        return t ? t->object() : nullptr;
    }
    static LeaderboardScript* Board() { return FindObjectOfType<LeaderboardScript>(true); }
    static FriendsList* Friends() { return FindObjectOfType<FriendsList>(true); }
    // The rows drawn now, in order (the invite row has no row script).
    static std::vector<Object*> Rows(LeaderboardScript* b) {
        std::vector<Object*> out;
        for (Transform* t : b->contents->transform().children())
            if (t->object()->activeSelf()) out.push_back(t->object());
        return out;
    }
    static bool Shown(const Object* o) { return o && o->activeInHierarchy(); }
};

}  // namespace skarvel::boardstest
