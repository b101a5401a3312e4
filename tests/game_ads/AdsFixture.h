#pragma once
// The HUD fixture with the ads the test needs: a fake whose start and end the test decides, or
// the desktop's house ads; and a server client whose remote configuration the test sets.
#include <chrono>
#include <memory>
#include <optional>

#include "engine/net/HttpRequest.h"
#include "engine/ui/Button.h"
#include "game/core/ServerLink.h"
#include "game/hud/HouseAds.h"
#include "game/server/ServerManager.h"
#include "tests/hud/HudFixture.h"
#include "tests/testkit/FakeServer.h"

namespace skarvel::adstest {

// An ad network whose ads start and end when the test says.
struct ManualAds : AdsService {
    bool ready = true;
    int shows = 0;
    std::string placement;
    std::function<void()> started;
    std::function<void(AdResult)> finished;

    bool IsSupported() const override { return true; }
    void Initialize(const std::string&, bool) override {}
    bool IsReady(const std::string&) const override { return ready; }
    void Show(const std::string& p, std::function<void()> s, std::function<void(AdResult)> f) override {
        ++shows;
        placement = p;
        started = std::move(s);
        finished = std::move(f);
    }
    void Start() { started(); }
    void End(AdResult r) {
        auto f = std::move(finished);
        finished = nullptr;
        f(r);
    }
};

class AdsFixture : public hudtest::HudFixture {
protected:
    std::shared_ptr<ManualAds> manual = std::make_shared<ManualAds>();
    std::shared_ptr<HouseAdsService> house;
    std::unique_ptr<testkit::RecordingServer> server;

    void UseManualAds() {
        MonetizationManager::Reset();
        MonetizationManager::SetService(manual);
        MonetizationManager::Initialize();
    }
    void UseHouseAds(HouseAdsService::Mode mode = HouseAdsService::Mode::House, bool interstitials = false) {
        HouseAdsService::Options o;
        o.mode = mode;
        o.interstitials = interstitials;
        o.seconds = 5;
        house = std::make_shared<HouseAdsService>(o);
        MonetizationManager::Reset();
        MonetizationManager::SetService(house);
        MonetizationManager::Initialize();
    }
    // A server client on a recording peer, with this post-roll interval.
    void UseServer(int32_t postRollInterval) {
        server = std::make_unique<testkit::RecordingServer>();
        Settings::Override("server.endpoint", server->base());
        if (!ServerManager::instance()) Object::Create("ServerManager")->AddComponent<ServerManager>();
        ServerManager::instance()->_remoteConfiguration.postRollInterval = postRollInterval;
    }
    void TearDown() override {
        hudtest::HudFixture::TearDown();
        ServerLink::Set(nullptr);  // the reset leaves the link of the client it destroyed
        server.reset();
    }

    HouseAdPanel* panel() const { return house ? house->current() : nullptr; }
    bool AdOnScreen() const {
        HouseAdPanel* p = panel();
        return p && !p->done() && Shown(p->adPanel);
    }
    // Taps the ad's close button the way its content wires it.
    void CloseAd() {
        ASSERT_TRUE(AdOnScreen());
        Button* b = panel()->adCloseButton->GetComponent<Button>();
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->Press());
    }
    // Runs frames until the peer has seen a request ending with `suffix` (bounded in real time).
    bool WaitForRequest(const std::string& suffix) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (server->seen(suffix).empty()) {
            if (std::chrono::steady_clock::now() > until) return false;
            Frame();
        }
        return true;
    }
};

}  // namespace skarvel::adstest
