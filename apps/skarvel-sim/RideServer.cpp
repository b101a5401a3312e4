#include "apps/skarvel-sim/RideServer.h"

#include "apps/common/GameStart.h"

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
    std::string failure;
};

namespace {

// Frames on the virtual clock until `done` holds, bounded in real time as well (each request
// also ends after the client's own "net.timeoutSeconds").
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
    Preferences::SetString("leaderboardScope", scope);
    GameStart::Begin(url);
    ServerManager* server = ServerManager::instance();
    if (server) {
        std::weak_ptr<State> weak = s_;
        server->requestCompleted.Subscribe([weak](const std::string& path, long status) {
            auto s = weak.lock();
            if (!s) return;
            bool ok = status == 200;
            if (path == "/ride") s->rideSent = s->rideSent || ok;
            else if (path.rfind("/ride/", 0) == 0 && path.size() > 6 && path.ends_with("/ghost"))
                s->ghostUploaded = s->ghostUploaded || ok;
        });
    }
    RunUntil([] { return GameStart::Done(); });
    s_->started = GameStart::Started();
    s_->failure = GameStart::Failure();
    if (!s_->started && s_->failure.empty()) s_->failure = "no answer from " + url + " in time";
    if (server) Settle();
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

std::string RideServerSession::Failure() const { return s_->started ? std::string() : s_->failure; }

nlohmann::ordered_json RideServerSession::Report() const {
    nlohmann::ordered_json j;
    j["started"] = s_->started;
    if (!s_->started) j["reason"] = s_->failure;
    j["rideSent"] = s_->rideSent;
    j["ghostUploaded"] = s_->ghostUploaded;
    j["leaderboardRows"] = s_->leaderboardRows;
    j["ghostRaced"] = s_->ghostRaced;
    if (s_->ghostRaced) j["ghostNick"] = s_->ghostNick;
    return j;
}

}  // namespace skarvel
