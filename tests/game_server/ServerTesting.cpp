#include "ServerTesting.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/services/DeviceFacts.h"
#include "engine/services/GamesSignInService.h"
#include "engine/services/PushTokenService.h"
#include "engine/services/SocialLoginService.h"
#include "game/core/AndroidHelper.h"
#include "game/core/GameSettings.h"
#include "game/core/ServerLink.h"
#include "game/core/World.h"
#include "tests/testkit/Ports.h"
#include "tests/testkit/Scratch.h"

namespace skarvel {
using testing::TestCar;
SKARVEL_COMPONENT(TestCar)
}  // namespace skarvel

namespace skarvel::testing {

namespace fs = std::filesystem;

// ---- the real server ----------------------------------------------------------------------

Json RealServer::DefaultConfig() {
    return Json::parse(R"({
      "devAuth": true,
      "defaultCountry": "ZZ",
      "limits": {"ratePerSecond": 1000, "rateBurst": 1000},
      "initialJams": 0, "initialCoins": 0,
      "levels": [
        {"id": "level1", "world": "world1", "length": 1200},
        {"id": "level2", "world": "world1", "length": 1500},
        {"id": "level3", "world": "world1", "length": 1800, "price": {"jams": 5, "coins": 0}}
      ],
      "vehicles": {"rusty": {"price": 0}, "buggy": {"price": 1000}},
      "configuration": {"freeGift": 4, "levelCoins": {"level1": 30}},
      "gifts": [{"id": "welcome", "message": "Welcome!", "jams": 10}]
    })");
}

bool RealServer::Available() {
#ifdef SKARVEL_SERVER_EXE
    return ::access(SKARVEL_SERVER_EXE, X_OK) == 0;
#else
    return false;
#endif
}

RealServer::RealServer(const std::string& dir, const Json& config) {
#ifdef SKARVEL_SERVER_EXE
    fs::create_directories(dir);
    {
        std::ofstream(dir + "/config.json") << config.dump();
    }
    std::string out = dir + "/out.txt";
    pid_ = ::fork();
    if (pid_ == 0) {
        if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
        if (!std::freopen((dir + "/err.txt").c_str(), "w", stderr)) _exit(126);
        std::string db = "sqlite:" + dir + "/server.db";
        ::execl(SKARVEL_SERVER_EXE, SKARVEL_SERVER_EXE, "--listen", "127.0.0.1:0", "--db", db.c_str(), "--data-dir",
                dir.c_str(), "--config", (dir + "/config.json").c_str(), "--threads", "2", "--access-log", "off",
                nullptr);
        _exit(127);
    }
    for (int i = 0; i < 400 && port_ == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(out);
        std::string line;
        if (std::getline(in, line)) {
            auto at = line.find("127.0.0.1:");
            if (at != std::string::npos) port_ = std::atoi(line.c_str() + at + 10);
        }
    }
#else
    (void)dir;
    (void)config;
#endif
}

RealServer::~RealServer() { Stop(); }

void RealServer::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

std::string RealServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/simple"; }

std::string DeadEndpoint() {
    // Bound and closed again: nothing listens there for the moment.
    return "http://127.0.0.1:" + std::to_string(testkit::FreePort()) + "/api/simple";
}

// ---- the sandbox --------------------------------------------------------------------------

void ServerClientTest::SetUp() {
    dir = testkit::ScratchPath("client");
    Folders::SetData((dir / "data").string());
    Folders::SetConfig((dir / "config").string());
    Folders::SetCache((dir / "cache").string());
    Settings::ClearOverrides();
    AndroidHelper::Reset();
    GamesSignInService::SetCurrent(nullptr);
    SocialLoginService::SetCurrent(nullptr);
    PushTokenService::SetCurrent(nullptr);
    DeviceFacts::SetCurrent(nullptr);
}

void ServerClientTest::TearDown() {
    Engine::Reset();
    ServerLink::Set(nullptr);
    Settings::ClearOverrides();
    SocialLoginService::SetCurrent(nullptr);
    PushTokenService::SetCurrent(nullptr);
    DeviceFacts::SetCurrent(nullptr);
    fs::remove_all(dir);
}

void ServerClientTest::Restart(const std::string& endpoint, const std::string& data) {
    Engine::Reset();
    std::string d = data.empty() ? (dir / "data").string() : data;
    Folders::SetData(d);
    Folders::SetConfig(d + "/config");
    Folders::SetCache(d + "/cache");
    Preferences::Reload();
    Settings::Override("server.endpoint", endpoint);
    auto world = std::make_unique<World>();
    world->identifier = "world1";
    World* w = world.get();
    Resources::Add("Worlds/world1", std::move(world));
    auto s = std::make_unique<GameSettings>();
    levels.clear();
    for (const char* id : {"level1", "level2", "level3"}) {
        auto l = std::make_unique<Level>();
        l->identifier = id;
        l->name = id;
        l->world = Ref<World>(w);
        levels.push_back(l.get());
        s->levels.push_back(Ref<Level>(l.get()));
        Resources::Add(std::string("Levels/") + id, std::move(l));
    }
    freeCar = Object::CreateTemplate("rusty");
    freeCar->AddComponent<TestCar>()->identifier = "rusty";
    s->freeVehicle = Ref<Object>(freeCar);
    Resources::Add(GameSettings::file, std::move(s));
}

ServerManager* ServerClientTest::CreateClient() {
    Object* o = Object::Create("ServerManager");
    o->AddComponent<ServerManager>();
    return ServerManager::instance();
}

bool ServerClientTest::RunUntil(const std::function<bool()>& pred, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) return false;
        Engine::Frame(0.02);
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return true;
}

bool ServerClientTest::Settle(double seconds) {
    bool ok = RunUntil([] { return HttpClient::pendingCount() == 0; }, seconds);
    Engine::Frame(0.02);  // routines waiting on the last completions resume
    Engine::Frame(0.02);
    return ok && HttpClient::pendingCount() == 0;
}

std::string ServerClientTest::dataFile() const { return Folders::data() + "/data"; }

Level* ServerClientTest::level(const std::string& id) {
    for (Level* l : levels)
        if (l->identifier == id) return l;
    return nullptr;
}

}  // namespace skarvel::testing
