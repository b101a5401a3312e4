#pragma once
// A fresh engine over scratch folders, a server link whose configuration the test sets, ads the
// test controls, and helpers to build the menu's parts into a small scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/Resources.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/input/Input.h"
#include "engine/platform/Application.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/render/Screen.h"
#include "engine/services/AdsService.h"
#include "engine/ui/RectTransform.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameManager.h"
#include "game/core/ServerLink.h"
#include "game/hud/MonetizationManager.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::widgetstest {

struct FakeLink : ServerLink {
    RemoteConfiguration config;
    const RemoteConfiguration& remoteConfiguration() const override { return config; }
    void BuyLevel(const Level&, const Price&) override {}
    void BuyVehicle(const std::string&, int32_t, int32_t, Completion) override {}
    void BuyUpgrade(const std::string&, int32_t, int32_t, int32_t, int32_t, Completion) override {}
    void SendRide(const RideReport&) override {}
    void Auth(const nlohmann::ordered_json&) override {}
    void DownloadFile(const std::string&, FileCallback callback) override { callback(std::nullopt); }
};

// Ready at the placements listed; a shown ad ends at once, watched or skipped as the test says.
struct FakeAds : AdsService {
    std::vector<std::string> ready;
    AdResult result = AdResult::Finished;
    std::vector<std::string> shown;
    bool IsSupported() const override { return true; }
    void Initialize(const std::string&, bool) override {}
    bool IsReady(const std::string& p) const override { return std::find(ready.begin(), ready.end(), p) != ready.end(); }
    void Show(const std::string& p, std::function<void()> started, std::function<void(AdResult)> finished) override {
        shown.push_back(p);
        if (started) started();
        if (finished) finished(result);
    }
};

class WidgetsTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    FakeLink link;
    std::shared_ptr<FakeAds> ads = std::make_shared<FakeAds>();

    void SetUp() override {
        dir = testkit::ScratchPath("widgets");
        Folders::SetData((dir / "data").string());
        Folders::SetCache((dir / "cache").string());
        Folders::SetConfig((dir / "config").string());
        Preferences::Reload();
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        Engine::Reset();
        Screen::SetSize(1920, 1080);
        ServerLink::Set(&link);
        UseAds();
    }
    // The ads manager lives on an object: each engine reset needs the test's ads again.
    void UseAds() {
        MonetizationManager::Reset();
        MonetizationManager::SetService(ads);
        MonetizationManager::Initialize();
    }
    void Restart() {
        Engine::Reset();
        UseAds();
    }
    void TearDown() override {
        MonetizationManager::Reset();
        Engine::Reset();
        ServerLink::Set(nullptr);
        Screen::SetSize(1280, 720);
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        Folders::ResetToDefaults();
        Preferences::Reload();
    }

    // A scene of the given objects under a scaled canvas, beside an event system.
    static void Build(const std::string& canvasChildren, const std::string& rootObjects = "") {
        const std::string scene = R"({"objects": [
  {"id": "EventSystem", "name": "EventSystem", "tag": "EventSystem", "components": [{"type": "EventSystem"}]},
  {"id": "Menu", "name": "Menu", "components": [{"type": "MenuScript", "$id": "menuScript"}]},
  {"name": "Canvas", "components": [
     {"type": "Canvas", "renderMode": 0},
     {"type": "CanvasScaler", "uiScaleMode": 1, "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5},
     {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "background", "components": [
       {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
       {"type": "Image", "color": [0.12, 0.2, 0.28, 1], "raycastTarget": false}]})" +
                                  (canvasChildren.empty() ? "" : ",\n" + canvasChildren) + "]}" +
                                  (rootObjects.empty() ? "" : ",\n" + rootObjects) + "]}";
        ASSERT_TRUE(BuildSceneFromJson(Json::parse(scene), "widgets test scene"));
        Frames(1);
    }
    static void Frames(int n, double dt = 1.0 / 30.0) { Engine::RunFrames(n, dt); }
    // A press at a screen point, held for a frame, then released where it ends.
    static void Tap(Vector2 at) {
        Input::InjectMouseButton(0, true, at);
        Frames(1);
        Input::InjectMouseButton(0, false, at);
        Frames(1);
    }
    // An object by name, active or not (boxes only: every part object has one).
    static Object* Named(const std::string& name) {
        for (RectTransform* rt : FindObjectsOfType<RectTransform>(true))
            if (rt->object()->name == name) return rt->object();
        return nullptr;
    }
    static Vector2 Centre(Object* o) { return RectTransform::Of(o)->worldRect().center(); }
    static bool Shown(const Object* o) { return o && o->activeInHierarchy(); }
};

}  // namespace skarvel::widgetstest
