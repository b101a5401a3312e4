#include "ServerTesting.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <strings.h>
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

namespace skarvel {
using testing::TestCar;
SKARVEL_COMPONENT(TestCar)
}  // namespace skarvel

namespace skarvel::testing {

namespace fs = std::filesystem;

std::string Seen::header(const std::string& name) const {
    auto lower = [](std::string s) {
        for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (auto& [n, v] : headers)
        if (lower(n) == lower(name)) return v;
    return {};
}

// ---- recording server ---------------------------------------------------------------------

RecordingServer::RecordingServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 64);
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd >= 0) Serve(fd);
        }
    });
}

RecordingServer::~RecordingServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
}

std::string RecordingServer::base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/simple"; }

std::vector<Seen> RecordingServer::seen() {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<Seen> RecordingServer::seen(const std::string& suffix) {
    std::vector<Seen> out;
    for (auto& s : seen())
        if (s.target.size() >= suffix.size() && s.target.compare(s.target.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(s);
    return out;
}

void RecordingServer::Serve(int fd) {
    std::string in;
    char buf[4096];
    size_t headerEnd = std::string::npos;
    while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        in.append(buf, size_t(n));
    }
    Seen s;
    std::string head = in.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
    s.method = requestLine.substr(0, sp1);
    s.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    for (size_t pos = lineEnd + 2; pos < head.size();) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon), value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            s.headers.emplace_back(name, value);
            std::string lname = name;
            for (auto& c : lname) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (lname == "content-length") length = std::stoul(value);
        }
        pos = e + 2;
    }
    std::string body = in.substr(headerEnd + 4);
    while (body.size() < length) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        body.append(buf, size_t(n));
    }
    s.body = body;
    Answer a = handler ? handler(s) : Answer{};
    {
        std::lock_guard lock(mutex_);
        seen_.push_back(s);
    }
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Type: " + a.contentType +
                      "\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
    ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    ::close(fd);
}

// ---- keep-alive server ---------------------------------------------------------------------

namespace {
// Reads one request from fd into s, keeping what came after it in `in`; false at the end.
bool ReadRequest(int fd, std::string& in, Seen& s, const std::atomic<bool>& stop) {
    char buf[4096];
    size_t headerEnd;
    while ((headerEnd = in.find("\r\n\r\n")) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (stop) return false;
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in.append(buf, size_t(n));
    }
    std::string head = in.substr(0, headerEnd);
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
    s.method = requestLine.substr(0, sp1);
    s.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    for (size_t pos = lineEnd + 2; pos < head.size();) {
        size_t e = head.find("\r\n", pos);
        if (e == std::string::npos) e = head.size();
        std::string line = head.substr(pos, e - pos);
        if (auto colon = line.find(':'); colon != std::string::npos) {
            std::string name = line.substr(0, colon), value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.erase(0, 1);
            s.headers.emplace_back(name, value);
            if (strcasecmp(name.c_str(), "content-length") == 0) length = std::stoul(value);
        }
        pos = e + 2;
    }
    in.erase(0, headerEnd + 4);
    while (in.size() < length) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in.append(buf, size_t(n));
    }
    s.body = in.substr(0, length);
    in.erase(0, length);
    return true;
}
}  // namespace

KeepAliveServer::KeepAliveServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 64);
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            ++connections_;
            std::lock_guard lock(mutex_);
            workers_.emplace_back([this, fd] { Serve(fd); });
        }
    });
}

KeepAliveServer::~KeepAliveServer() {
    stop_ = true;
    thread_.join();
    for (auto& w : workers_) w.join();
    ::close(listen_);
}

std::string KeepAliveServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<Seen> KeepAliveServer::seen() {
    std::lock_guard lock(mutex_);
    return seen_;
}

void KeepAliveServer::Serve(int fd) {
    std::string in;
    for (int index = 0;; ++index) {
        Seen s;
        if (!ReadRequest(fd, in, s, stop_)) break;
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(s);
        }
        if (drop && drop(s, index)) break;
        Answer a = handler ? handler(s) : Answer{};
        std::string out = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nContent-Type: " + a.contentType +
                          "\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\n" + extraHeaders + "\r\n" + a.body;
        ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
    ::close(fd);
}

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
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    int port = ntohs(a.sin_port);
    ::close(s);
    return "http://127.0.0.1:" + std::to_string(port) + "/api/simple";
}

// ---- the sandbox --------------------------------------------------------------------------

void ServerClientTest::SetUp() {
    dir = fs::temp_directory_path() / ("skarvel-client-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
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
