#pragma once
// A fresh engine over scratch folders, a server link whose configuration the test sets, vehicle
// templates made in code, and UI boxes on a canvas one unit to the pixel.
#include <gtest/gtest.h>

#include <filesystem>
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
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameManager.h"
#include "game/core/ServerLink.h"
#include "game/vehicles/RustyScript.h"
#include "tests/testkit/Scratch.h"

namespace skarvel::garagetest {

// The configuration the buttons read, and the purchases the game manager reports.
struct FakeLink : ServerLink {
    RemoteConfiguration config;
    std::vector<std::string> calls;
    const RemoteConfiguration& remoteConfiguration() const override { return config; }
    void BuyLevel(const Level&, const Price&) override {}
    void BuyVehicle(const std::string& v, int32_t, int32_t, Completion) override { calls.push_back("BuyVehicle " + v); }
    void BuyUpgrade(const std::string& v, int32_t upgrade, int32_t level, int32_t gems, int32_t coins,
                    Completion) override {
        calls.push_back("BuyUpgrade " + v + " " + std::to_string(upgrade) + " " + std::to_string(level) + " " +
                        std::to_string(gems) + " " + std::to_string(coins));
    }
    void SendRide(const RideReport&) override {}
    void Auth(const nlohmann::ordered_json&) override {}
    void DownloadFile(const std::string&, FileCallback callback) override { callback(std::nullopt); }
};

class GarageTest : public ::testing::Test {
protected:
    std::filesystem::path dir;
    FakeLink link;
    Object* canvas = nullptr;

    void SetUp() override {
        dir = testkit::ScratchPath("garage");
        Folders::SetData((dir / "data").string());
        Folders::SetCache((dir / "cache").string());
        Folders::SetConfig((dir / "config").string());
        Preferences::Reload();
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        Engine::Reset();
        Screen::SetSize(1920, 1080);
        ServerLink::Set(&link);
    }
    void TearDown() override {
        Engine::Reset();
        ServerLink::Set(nullptr);
        Screen::SetSize(1280, 720);
        Settings::ClearOverrides();
        AndroidHelper::Reset();
        Folders::ResetToDefaults();
        Preferences::Reload();
    }

    // A canvas without scaling: one unit is one screen pixel.
    void MakeCanvas() {
        canvas = Object::Create("Canvas");
        canvas->AddComponent<Canvas>();
    }
    static Object* Box(const std::string& name, Object* parent, Vector2 size, Vector2 at = {0, 0}) {
        Object* o = Object::Create(name, &parent->transform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchors({0.5f, 0.5f}, {0.5f, 0.5f});
        rt->SetAnchoredPosition(at);
        rt->SetSizeDelta(size);
        return o;
    }
    // A vehicle template with the catalogue fields the garage reads (set before any lookup: the
    // game manager keeps a vehicle's catalogue data once read).
    static Object* Car(const std::string& id, int32_t price = 0, int32_t priceGems = 0, bool comingSoon = false) {
        Object* t = Object::CreateTemplate(id);
        auto* car = t->AddComponent<RustyScript>();
        car->identifier = id;
        car->price = price;
        car->priceGems = priceGems;
        car->comingSoon = comingSoon;
        return t;
    }
    static void Frames(int n, double dt = 0.05) { Engine::RunFrames(n, dt); }
    // Offers one key press of this frame to `listener` the way the menu does.
    template <class L> static bool KeyDown(L* listener, KeyCode key) {
        Input::InjectKey(key, true);
        Input::NewFrame();
        bool taken = listener->OnKeyDown();
        Input::InjectKey(key, false);
        Input::NewFrame();
        return taken;
    }
    static bool Shown(const Object* o) { return o && o->activeSelf(); }
};

}  // namespace skarvel::garagetest
