#include "apps/common/GameStart.h"

#include <chrono>

#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "engine/platform/Preferences.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameManager.h"
#include "game/core/Level.h"
#include "game/hud/MonetizationManager.h"
#include "game/localization/Localization.h"
#include "game/menus/Intro.h"
#include "game/server/NotificationManager.h"
#include "game/server/ServerManager.h"

namespace skarvel {

namespace {

constexpr const char* kLastLevelKey = "last_level";
// A new profile waits this long for the games sign-in before the start request goes out.
constexpr double kAuthTimeout = 5.0;

struct State {
    bool began = false;
    bool sent = false;
    std::string endpoint;
    long startStatus = -1;  // -1: no answer yet; 0: failed at the network level
    std::string failure;
    HttpRequest probe;
    bool watching = false;  // the intro sends the start request; Watch() follows its client
    bool subscribed = false;
    std::chrono::steady_clock::time_point since;
};

State& S() {
    static State s;
    return s;
}

}  // namespace

std::string GameStart::CheckUrl(const std::string& url) {
    auto scheme = url.find("://");
    if (scheme == std::string::npos) return "'" + url + "' is not a URL (such as http://127.0.0.1:8080/api/simple)";
    std::string name = url.substr(0, scheme);
    for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    // Anything else (file:, ftp:, ...) would have the client read or send where no game server is.
    if (name != "http" && name != "https") return "'" + url + "' is not an http or https URL";
    std::string rest = url.substr(scheme + 3);
    std::string host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.find('@') != std::string::npos || host.front() == ':')
        return "'" + url + "' names no host";
    return {};
}

namespace {
void LogRequests(ServerManager& server) {
    server.requestCompleted.Subscribe([](const std::string& path, long status) {
        if (status == 0) Log::Warning("Server ", path, ": no answer");
        else Log::Info("Server ", path, ": ", status);
        if (path == "/start") S().startStatus = status;
    });
}
}  // namespace

Intro* GameStart::OpenIntro(const std::string& endpoint, bool useServer) {
    State& s = S();
    s = State{};
    if (!SceneManager::CanLoad("Intro") || !SceneManager::LoadScene("Intro")) return nullptr;
    Intro* intro = FindObjectOfType<Intro>();
    if (!intro) return nullptr;
    s.began = true;
    s.sent = true;
    s.watching = true;
    s.since = std::chrono::steady_clock::now();
    if (!endpoint.empty()) Settings::Override("server.endpoint", endpoint);
    s.endpoint = ServerManager::endpoint();
    if (useServer) {
        s.failure = CheckUrl(s.endpoint);
        if (!s.failure.empty()) Log::Error("Server: ", s.failure);
    } else {
        s.failure = "no server asked for";
    }
    // No server client at all: the game plays offline on its local profile.
    if (!s.failure.empty()) intro->serverManager = {};
    return intro;
}

void GameStart::Watch() {
    State& s = S();
    if (!s.watching || s.subscribed) return;
    if (ServerManager* server = ServerManager::instance()) {
        LogRequests(*server);
        s.subscribed = true;
    }
}

void GameStart::Begin(const std::string& endpoint) {
    State& s = S();
    s = State{};
    s.began = true;
    s.since = std::chrono::steady_clock::now();
    if (!endpoint.empty()) Settings::Override("server.endpoint", endpoint);
    s.endpoint = ServerManager::endpoint();
    s.failure = CheckUrl(s.endpoint);
    if (!s.failure.empty()) {
        // No server client at all: the game plays offline on its local profile.
        Log::Error("Server: ", s.failure);
        s.sent = true;
    } else {
        if (auto* tmpl = Resources::Load<Object>("Server/ServerManager")) Instantiate(tmpl);
        if (!ServerManager::instance()) Object::Create("ServerManager")->AddComponent<ServerManager>();
        if (ServerManager* server = ServerManager::instance()) LogRequests(*server);
    }
    NotificationManager::Initialize();
    MonetizationManager::Initialize();
    // The language is chosen before anything is shown, and the start request reports it.
    Localization::instance();
    ServerManager::SetLanguageReader([] { return Localization::language(); });
    GameManager::newProfile();  // creates the game manager, which loads the profile
    AudioManager::SetTemplate(Resources::Load<Object>("Audio/AudioManager"));
}

bool GameStart::Done() {
    State& s = S();
    if (!s.began) return true;
    if (!s.sent) {
        double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.since).count();
        if (GameManager::newProfile() && !GameManager::ready() && waited < kAuthTimeout) return false;
        ServerManager::SendStart(GameManager::HandleUrl());
        s.sent = true;
        return false;
    }
    if (!ServerManager::instance()) return true;
    if (s.watching && !ServerManager::instance()->started) return false;  // the intro has yet to send it
    if (s.startStatus == 0 && !s.probe.valid()) {
        // The client's requests carry no error text; one plain request finds out what failed.
        s.probe = HttpRequest("GET", s.endpoint + "/start");
        s.probe.SetTimeoutMs(5000);
        s.probe.SetDownload(HttpRequest::Download::None);
        s.probe.Send();
        return false;
    }
    if (s.probe.valid()) {
        if (!s.probe.isDone()) return false;
        if (s.failure.empty()) {
            s.failure = "no answer from " + s.endpoint + ": " +
                        (s.probe.isNetworkError() && !s.probe.error().empty() ? s.probe.error() : "the request failed");
            Log::Error("Server: ", s.failure);
        }
        return true;
    }
    if (s.startStatus > 0 && s.startStatus != 200 && s.failure.empty()) {
        s.failure = "HTTP " + std::to_string(s.startStatus) + " from " + s.endpoint + "/start";
        Log::Error("Server: ", s.failure);
    }
    if (ServerManager::Initialized()) return true;
    if (s.startStatus >= 0 && HttpClient::pendingCount() == 0) {
        // Answered but never applied: the answer broke the envelope's reading rules.
        if (s.failure.empty()) s.failure = "the answer from " + s.endpoint + "/start could not be read";
        return true;
    }
    return false;
}

bool GameStart::Started() {
    const State& s = S();
    return s.began && s.startStatus == 200 && s.failure.empty() && ServerManager::Initialized();
}

std::string GameStart::Failure() { return S().failure; }

int GameStart::PendingRequests() { return HttpClient::pendingCount(); }

std::string GameStart::StartLevel() {
    auto levels = GameManager::settings()->LevelList();
    if (levels.empty()) return {};
    if (!GameManager::FirstLevelCompleted()) return levels.front()->identifier;
    const std::string last = Preferences::GetString(kLastLevelKey, "");
    for (Level* l : levels)
        if (l->identifier == last) return last;
    if (Level* next = GameManager::nextLevel()) return next->identifier;
    return levels.front()->identifier;
}

void GameStart::NoteLevel(const std::string& level) {
    Preferences::SetString(kLastLevelKey, level);
    Preferences::Save();
}

}  // namespace skarvel
