#include "apps/skarvel-sim/RideServer.h"

#include <chrono>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "engine/platform/Preferences.h"
#include "game/server/ServerManager.h"

namespace skarvel {

struct RideServerSession::State {
    std::string scope = "global";
    bool started = false;
    bool rideSent = false;
    bool ghostUploaded = false;
    int leaderboardRows = 0;
    std::string ghostNick;
    bool ghostRaced = false;
};

namespace {

// Frames on the virtual clock until `done` holds, bounded in real time so a dead peer cannot
// hang the tool (the client itself never times out).
void RunUntil(const std::function<bool()>& done, double seconds = 20.0) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
        Engine::Frame(0.02);
        if (HttpClient::pendingCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// Until no request has been in flight for a few frames: answers may start follow-ups (a ghost
// download, a ghost upload) in the frame they arrive.
void Settle() {
    int quiet = 0;
    RunUntil([&] {
        quiet = HttpClient::pendingCount() == 0 ? quiet + 1 : 0;
        return quiet >= 3;
    });
}

}  // namespace

RideServerSession::RideServerSession() : s_(std::make_shared<State>()) {}
RideServerSession::~RideServerSession() = default;

void RideServerSession::Start(const std::string& url, const std::string& scope) {
    s_->scope = scope;
    Settings::Override("server.endpoint", url);
    Preferences::SetString("leaderboardScope", scope);
    Object::Create("ServerManager")->AddComponent<ServerManager>();
    ServerManager* server = ServerManager::instance();
    if (!server) return;
    std::weak_ptr<State> weak = s_;
    server->requestCompleted.Subscribe([weak](const std::string& path, long status) {
        auto s = weak.lock();
        if (!s) return;
        bool ok = status == 200;
        if (path == "/start") s->started = ok;
        else if (path == "/ride") s->rideSent = s->rideSent || ok;
        else if (path.rfind("/ride/", 0) == 0 && path.size() > 6 && path.ends_with("/ghost"))
            s->ghostUploaded = s->ghostUploaded || ok;
    });
    ServerManager::SendStart(std::nullopt);
    RunUntil([] { return ServerManager::Initialized() || HttpClient::pendingCount() == 0; });
    Settle();
}

void RideServerSession::FetchLeaderboard(const std::string& level) {
    ServerManager* server = ServerManager::instance();
    if (!server) return;
    server->GetLeaderboard(level, s_->scope);
    Settle();  // the board, then the ghost it offers
    auto it = server->leaderboards.find(level + "-" + s_->scope);
    if (it != server->leaderboards.end() && it->second->rows) s_->leaderboardRows = int(it->second->rows->size());
}

void RideServerSession::FinishRide(const std::string& level) {
    ServerManager* server = ServerManager::instance();
    if (!server) return;
    Settle();
    auto it = server->leaderboards.find(level + "-" + s_->scope);
    if (it == server->leaderboards.end()) return;
    if (it->second->status == Leaderboard::Status::Ready && it->second->rows)
        s_->leaderboardRows = int(it->second->rows->size());
}

void RideServerSession::NoteGhost(const std::string& nick) {
    s_->ghostRaced = true;
    s_->ghostNick = nick;
}

nlohmann::ordered_json RideServerSession::Report() const {
    nlohmann::ordered_json j;
    j["started"] = s_->started;
    j["rideSent"] = s_->rideSent;
    j["ghostUploaded"] = s_->ghostUploaded;
    j["leaderboardRows"] = s_->leaderboardRows;
    j["ghostRaced"] = s_->ghostRaced;
    if (s_->ghostRaced) j["ghostNick"] = s_->ghostNick;
    return j;
}

}  // namespace skarvel
