#include "game/server/ServerManager.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <random>

#include "engine/content/Registry.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/net/HttpRequest.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Folders.h"
#include "engine/platform/Preferences.h"
#include "engine/services/DeviceFacts.h"
#include "engine/services/SocialLoginService.h"
#include "game/core/AndroidHelper.h"
#include "game/core/DateTimeExtenstions.h"
#include "game/core/GameManager.h"
#include "game/core/Identifier.h"
#include "game/core/Level.h"
#include "game/core/ServerLink.h"
#include "game/core/Utility.h"
#include "game/core/World.h"
#include "game/ghosts/GhostManager.h"
#include "game/server/EntityParser.h"
#include "game/server/JsonReading.h"
#include "game/server/NotificationManager.h"

namespace skarvel {

namespace {

using Json = nlohmann::ordered_json;
constexpr const char* kDefaultEndpoint = "http://127.0.0.1:8080/api/simple";

// The most a download of each kind may hold once decoded ("net.max...Bytes" settings): a ghost
// as large as the server takes one, a picture, and a JSON answer.
constexpr int kMaxGhostBytes = 128 * 1024;
constexpr int kMaxPictureBytes = 4 * 1024 * 1024;
constexpr int kMaxAnswerBytes = 1024 * 1024;

uint64_t DownloadCap(const char* key, int fallback) {
    int v = Settings::GetInt(key, fallback);
    return uint64_t(v > 0 ? v : fallback);
}
constexpr const char* kLeaderboardScopeKey = "leaderboardScope";

Ref<ServerManager>& Live() {
    static Ref<ServerManager> live;
    return live;
}

std::string Dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A float as the short decimal it was written from (12.3f goes out as 12.3, not 12.300000190...).
double Short(float f) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return d;
}

// One path segment: anything but the unreserved characters is percent-encoded, so a name the
// server handed out (an invite code) cannot reach another endpoint.
std::string Segment(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (out == "." || out == "..") out = out == "." ? "%2E" : "%2E%2E";
    return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The language the game shows; the localization layer installs its own reader.
std::function<std::string()>& LanguageReader() {
    static std::function<std::string()> f;
    return f;
}

// The identity the server client speaks for, forwarded to the game core without linking it
// the other way round.
class Link final : public ServerLink {
public:
    const RemoteConfiguration& remoteConfiguration() const override {
        static RemoteConfiguration defaults;
        ServerManager* s = ServerManager::instance();
        return s ? s->remoteConfiguration() : defaults;
    }
    void BuyLevel(const Level& level, const Price& price) override { ServerManager::BuyLevel(level, price); }
    void BuyVehicle(const std::string& vehicle, int32_t gems, int32_t coins, Completion callback) override {
        ServerManager::BuyVehicle(vehicle, gems, coins, std::move(callback));
    }
    void BuyUpgrade(const std::string& vehicle, int32_t upgrade, int32_t level, int32_t gems, int32_t coins,
                    Completion callback) override {
        ServerManager::BuyUpgrade(vehicle, upgrade, level, gems, coins, std::move(callback));
    }
    void SendRide(const Guid& uuid, const std::string& world, const std::string& level, const std::string& vehicle,
                  const std::array<int32_t, 4>& upgradeLevels, const std::string& reason,
                  const PlayerData::Score& score, int32_t coins, GhostBytes ghost) override {
        ServerManager::SendRide(uuid, world, level, vehicle, upgradeLevels, reason, score, coins, std::move(ghost));
    }
    void Auth(const nlohmann::ordered_json& auth) override { ServerManager::Auth(auth); }
};

}  // namespace

struct ServerManager::Impl {
    std::string endpoint;
    Link link;
};

// ---- lifecycle ----------------------------------------------------------------------------

ServerManager* ServerManager::instance() { return Live().get(); }

ServerManager::ServerManager() : impl_(std::make_unique<Impl>()) {}
ServerManager::~ServerManager() = default;

void ServerManager::Awake() {
    if (ServerManager* live = instance(); live && live != this) {
        Destroy(object());
        return;
    }
    Live() = Ref<ServerManager>(this);
    DontDestroyOnLoad(object());
    impl_->endpoint = Settings::GetString("server.endpoint", kDefaultEndpoint);
    while (!impl_->endpoint.empty() && impl_->endpoint.back() == '/') impl_->endpoint.pop_back();
    ServerLink::Set(&impl_->link);
    GhostManager::SetDownloader([](const std::string& url, std::function<void(std::optional<std::string>)> done) {
        ServerManager::DownloadFile(url, std::move(done));
    });
    Init();
}

void ServerManager::OnDestroy() {
    if (instance() != this) return;
    Live() = nullptr;
    if (ServerLink::current() == &impl_->link) ServerLink::Set(nullptr);
    GhostManager::SetDownloader({});
}

void ServerManager::Init() {
    Ref<ServerManager> self(this);
    DeviceFacts::Current().RequestAdvertisingIdentifier(
        [self](const std::string& id, bool trackingEnabled, const std::optional<std::string>& error) {
            ServerManager* s = self.get();
            if (!s || !error) return;
            s->idfa = id;
            s->lat = !trackingEnabled;
        });
    LoadRemoteConfiguration();
    std::string notImplemented;
    bool ok = SocialLoginService::Current().Init(
        [self] {
            if (ServerManager* s = self.get()) s->OnSocialLoginInitialized();
        },
        &notImplemented);
    if (!ok) Log::Error(notImplemented);
}

void ServerManager::OnSocialLoginInitialized() {
    StartRoutine(LoginWatch());
    SocialLoginService& social = SocialLoginService::Current();
    social.ActivateApp();
    Ref<ServerManager> self(this);
    social.FetchDeferredAppLink([self](const std::optional<std::string>& target) {
        ServerManager* s = self.get();
        if (!s || !target || target->empty()) return;
        s->StartRoutine(s->DoDeferredAppLink(*target));
    });
}

Routine ServerManager::LoginWatch() {
    for (int check = 0; check < 6; ++check) {
        co_await WaitSeconds{0.5f};
        if (loggedIn()) {
            OnFacebookLogIn();
            co_return;
        }
    }
}

void ServerManager::OnFacebookLogIn() {
    SocialLoginService& social = SocialLoginService::Current();
    Log::Info("Facebook ID: ", social.UserId());
    Json login = {{"provider", "facebook"}, {"token", social.AccessToken()}};
    DoAuth(std::move(login));
}

// ---- request layer ----------------------------------------------------------------------

std::string ServerManager::endpoint() {
    if (ServerManager* s = instance()) return s->impl_->endpoint;
    std::string e = Settings::GetString("server.endpoint", kDefaultEndpoint);
    while (!e.empty() && e.back() == '/') e.pop_back();
    return e;
}

HttpRequest ServerManager::RequestAny(const std::string& method, const std::string& url,
                                      const std::optional<std::vector<uint8_t>>& data) {
    HttpRequest r(method, url);
    if (data) r.SetUploadData(*data, "application/binary");
    SetupRequest(r);
    return r;
}

HttpRequest ServerManager::Request(const std::string& method, const std::string& path,
                                   const std::optional<std::vector<uint8_t>>& data) {
    return RequestAny(method, endpoint() + path, data);
}

HttpRequest ServerManager::Request(const std::string& method, const std::string& path, const Json& data) {
    HttpRequest r = RequestAny(method, endpoint() + path, Bytes(Dump(data)));
    r.SetUploadContentType("application/json");
    return r;
}

void ServerManager::SetupRequest(HttpRequest& request) {
    const std::string base = endpoint();
    // The identity goes only to the game server itself, not to hosts of ghosts or pictures.
    const std::string& url = request.url();
    bool underBase = url.compare(0, base.size(), base) == 0 &&
                     (url.size() == base.size() || url[base.size()] == '/' || url[base.size()] == '?');
    if (underBase) {
        request.SetRequestHeader("KX-Profile-UUID", GameManager::playerUuid().ToString());
        request.SetRequestHeader("KX-Device-UUID", GameManager::deviceUuid().ToString());
        request.SetRequestHeader("KX-Version", Application::version());
        request.SetRequestHeader("KX-Platform", Application::platform());
    }
    request.SetDownload(HttpRequest::Download::Buffer);
    request.SetMaxBytes(DownloadCap("net.maxAnswerBytes", kMaxAnswerBytes));
}

void ServerManager::SetRequestId(HttpRequest& request) {
    // One id per report, after the identity headers: the server answers a repeat of the same
    // id without applying it again.
    request.SetRequestHeader("KX-Request-UUID", Utility::NewGuid().ToString());
}

AsyncOperation ServerManager::Send(HttpRequest& request) {
    AsyncOperation op = request.Send();
    Ref<ServerManager> self(this);
    HttpRequest r = request;
    op.OnCompleted([self, r] {
        ServerManager* s = self.get();
        if (!s) return;
        std::string path = r.url();
        const std::string base = s->impl_->endpoint;
        if (path.compare(0, base.size(), base) == 0) path = path.substr(base.size());
        s->requestCompleted.Invoke(path, r.isNetworkError() ? 0L : r.responseCode());
    });
    return op;
}

bool ServerManager::isValid(const HttpRequest& request) {
    return request.isDone() && !request.isNetworkError() && request.responseCode() == 200 &&
           request.downloadedBytes() > 0;
}

std::optional<ServerManager::Json> ServerManager::response(const HttpRequest& request) {
    if (!isValid(request)) return std::nullopt;
    Json j = Json::parse(request.text(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    if (!j.is_object()) throw ReadError("the answer is not a JSON object");
    return j;
}

ServerManager::Json ServerManager::SetDeviceInfo(Json data) {
    if (!data.is_object()) data = Json::object();
    data["player"] = GameManager::playerUuid().ToString();
    data["version"] = Application::version();
    data["platform"] = Application::platform();
    return data;
}

ServerManager::Json ServerManager::PrepareData() { return SetDeviceInfo(Json::object()); }

void ServerManager::SetLanguageReader(std::function<std::string()> reader) { LanguageReader() = std::move(reader); }

// Runs an answer's handling; a reading error is logged and ends it there.
template <class F>
static bool Handle(const char* what, F&& f) {
    try {
        f();
        return true;
    } catch (const ReadError& e) {
        Log::Error("Server ", what, ": ", e.what());
    } catch (const nlohmann::json::exception& e) {
        Log::Error("Server ", what, ": ", e.what());
    }
    return false;
}

// ---- the envelope -----------------------------------------------------------------------

bool ServerManager::ParseResponse(const std::optional<Json>& answer, std::string* error) {
    if (!answer) return true;
    try {
        ApplyEnvelope(*answer);
        return true;
    } catch (const ReadError& e) {
        if (error) *error = e.what();
        Log::Error("Server answer: ", e.what());
    } catch (const nlohmann::json::exception& e) {
        if (error) *error = e.what();
        Log::Error("Server answer: ", e.what());
    }
    return false;
}

void ServerManager::ApplyEnvelope(const Json& r) {
    if (!r.is_object()) throw ReadError("the answer is not a JSON object");

    // 1. profile
    if (const Json* p = read::Find(r, "profile")) {
        read::Object(*p, "profile");
        if (const Json* v = read::Find(*p, "uuid")) {
            auto g = Guid::Parse(read::Text(*v, "uuid"));
            if (!g) throw ReadError("\"uuid\" is not a UUID");
            GameManager::SetPlayerUuid(*g);
        }
        if (const Json* v = read::Find(*p, "playerId")) GameManager::SetPlayerId(read::StrictInt(*v, "playerId"));
        if (read::Find(*p, "invite")) GameManager::SetInvite(read::OptionalText(*p, "invite"));
        if (read::Find(*p, "nick")) GameManager::SetNick(read::OptionalText(*p, "nick"));
        if (read::Find(*p, "country")) GameManager::SetPlayerCountry(read::OptionalText(*p, "country"));
        if (const Json* v = read::Find(*p, "coinDoublerValid"))
            GameManager::SetCoinDoublerValidTimestamp(read::StrictInt(*v, "coinDoublerValid"));
        GameManager::Save();
    }

    // 2. configuration
    if (const Json* c = read::Find(r, "configuration")) {
        read::Object(*c, "configuration");
        std::string err;
        bool applied = _remoteConfiguration.Apply(*c, &err);
        if (!applied) throw ReadError("configuration: " + err);
        if (!WriteRemoteConfiguration(&err)) throw ReadError("configuration file: " + err);
    }

    // 3. accounts
    if (const Json* a = read::Find(r, "accounts")) {
        std::map<std::string, std::string> accounts;
        for (const Json& e : read::Array(*a, "accounts")) {
            read::Object(e, "accounts");
            accounts[read::Text(read::Required(e, "provider"), "provider")] = read::Text(read::Required(e, "id"), "id");
        }
        _accounts = std::move(accounts);
    }

    // 4. state
    bool hadState = false;
    if (const Json* s = read::Find(r, "state")) {
        ApplyState(read::Object(*s, "state"));
        hadState = true;
    }

    // 5. levels
    if (const Json* l = read::Find(r, "levels")) {
        read::Object(*l, "levels");
        StringMap<Price> prices;
        StringMap<PlayerData::Score> scores = GameManager::bestScores();
        for (auto it = l->begin(); it != l->end(); ++it) {
            const Json& entry = read::Object(it.value(), "levels");
            if (const Json* price = read::Find(entry, "price")) {
                prices[it.key()] = Price(read::Object(*price, "price"));
            } else if (!hadState) {
                auto sc = scores.find(it.key());
                if (sc == scores.end()) continue;
                const Json* rank = read::Find(entry, "rank");
                const Json* flag = read::Find(entry, "flag");
                sc->second.Rank = rank ? read::StrictInt32(*rank, "rank") : 0;
                sc->second.Flag = flag ? read::StrictBool(*flag, "flag") : false;
            }
        }
        if (!hadState) GameManager::SetBestScores(scores);
        GameManager::SetLevelPrices(prices);
    }

    // 6. friends
    if (const Json* f = read::Find(r, "friends")) {
        std::vector<Friend> list;
        for (const Json& e : read::Array(*f, "friends")) {
            read::Object(e, "friends");
            Friend fr;
            const Json& invite = read::Required(e, "invite");
            const Json& nick = read::Required(e, "nick");
            fr.invite = invite.is_string() ? invite.get<std::string>() : std::string();
            fr.nick = nick.is_string() ? nick.get<std::string>() : std::string();
            fr.vehicles = read::LenientInt32(read::Required(e, "vehicles"), "vehicles");
            fr.scores = read::LenientInt32(read::Required(e, "scores"), "scores");
            fr.reward = read::LenientInt32(read::Required(e, "reward"), "reward");
            list.push_back(std::move(fr));
        }
        friends = std::move(list);
    }

    // 7., 8. one-shot items
    if (const Json* u = read::Find(r, "update")) update = EntityParser::ToUpdate(read::Object(*u, "update"));
    if (const Json* m = read::Find(r, "message")) message = EntityParser::ToMessage(read::Object(*m, "message"));
}

// ---- state ------------------------------------------------------------------------------

ServerManager::Json ServerManager::GetState() const {
    Json state;
    state["jams"] = GameManager::gems();
    state["coins"] = GameManager::coins();
    Json vehicles = Json::object();
    for (const std::string& v : GameManager::unlockedVehicles()) {
        Json levels = Json::array();
        for (int kind = 0; kind < 4; ++kind) levels.push_back(GameManager::GetAvailableUpgradeLevel(v, kind));
        vehicles[v] = std::move(levels);
    }
    state["vehicles"] = std::move(vehicles);
    Json scores = Json::object();
    for (const auto& [level, score] : GameManager::bestScores()) {
        scores[level] = {{"progress", Short(score.Progress)},
                         {"completed", score.Completed},
                         {"distance", score.Distance},
                         {"time", Short(score.Time)}};
    }
    state["scores"] = std::move(scores);
    return state;
}

bool ServerManager::RestoreState(const Json& state, std::string* error) {
    try {
        ApplyState(state);
        return true;
    } catch (const ReadError& e) {
        if (error) *error = e.what();
        Log::Error("Server state: ", e.what());
    }
    return false;
}

void ServerManager::ApplyState(const Json& state) {
    read::Object(state, "state");
    // 1. balances
    GameManager::SetGems(read::StrictInt32(read::Required(state, "jams"), "jams"));
    GameManager::SetCoins(read::StrictInt32(read::Required(state, "coins"), "coins"));

    // 2. best scores
    const Json& scores = read::Object(read::Required(state, "scores"), "scores");
    const Json& vehicles = read::Object(read::Required(state, "vehicles"), "vehicles");
    StringMap<PlayerData::Score> table;
    for (auto it = scores.begin(); it != scores.end(); ++it) {
        const Json& s = read::Object(it.value(), "scores");
        PlayerData::Score score;
        if (const Json* v = read::Find(s, "progress")) score.Progress = float(read::AnyNumber(*v, "progress"));
        if (const Json* v = read::Find(s, "completed")) score.Completed = read::StrictBool(*v, "completed");
        if (const Json* v = read::Find(s, "distance")) score.Distance = read::StrictInt32(*v, "distance");
        if (const Json* v = read::Find(s, "time")) score.Time = float(read::StrictFloat(*v, "time"));
        if (const Json* v = read::Find(s, "rank")) score.Rank = read::StrictInt32(*v, "rank");
        if (const Json* v = read::Find(s, "flag")) score.Flag = read::StrictBool(*v, "flag");
        table[it.key()] = score;
    }
    GameManager::SetBestScores(table);

    // 3. vehicles and their upgrade levels
    std::vector<std::string> unlocked;
    for (auto it = vehicles.begin(); it != vehicles.end(); ++it) {
        const Json& levels = read::Array(it.value(), "vehicles");
        unlocked.push_back(it.key());
        int kind = 0;
        for (const Json& e : levels) {
            if (kind >= 4) throw ReadError("vehicle " + it.key() + " has more than four upgrade levels");
            int32_t level = read::StrictInt32(e, "vehicles");
            GameManager::SetAvailableUpgradeLevel(it.key(), kind, level);
            GameManager::SetUpgradeLevel(it.key(), kind, level, false);
            ++kind;
        }
    }

    // 4. the list, with the free vehicle, saved
    GameManager::SetUnlockedVehicles(unlocked);
    GameManager::CheckVehicles();
    GameManager::Save();
}

// ---- remote configuration ---------------------------------------------------------------

skarvel::RemoteConfiguration ServerManager::RemoteConfiguration() {
    if (ServerManager* s = instance()) return s->_remoteConfiguration;
    return skarvel::RemoteConfiguration{};
}

void ServerManager::LoadRemoteConfiguration() {
    remoteConfigurationFilePath = Utility::DataFilePath("remote_configuration");
    std::string problem;
    auto loaded = skarvel::RemoteConfiguration::LoadCache(remoteConfigurationFilePath, Application::version(), &problem);
    std::destroy_at(&_remoteConfiguration);
    std::construct_at(&_remoteConfiguration, std::move(loaded));
}

bool ServerManager::WriteRemoteConfiguration(std::string* error) {
    if (remoteConfigurationFilePath.empty()) remoteConfigurationFilePath = Utility::DataFilePath("remote_configuration");
    Files::EnsureDirectory(Utility::dataPath());
    return _remoteConfiguration.SaveCache(remoteConfigurationFilePath, Application::version(), error);
}

void ServerManager::SaveRemoteConfiguration() {
    std::string error;
    if (!WriteRemoteConfiguration(&error)) Log::Error("Remote configuration: ", error);
}

// ---- start, refresh, login ----------------------------------------------------------------

void ServerManager::SendStart(const std::optional<std::string>& url) {
    if (ServerManager* s = instance()) s->StartRoutine(s->DoStart(url));
}

bool ServerManager::Initialized() { return instance() && instance()->_initialized; }

void ServerManager::Refresh(const std::optional<std::string>& url) {
    if (ServerManager* s = instance()) s->StartRoutine(s->DoRefresh(url));
}

void ServerManager::Auth(const Json& auth) {
    if (ServerManager* s = instance()) s->DoAuth(auth);
}

bool ServerManager::CheckAccount(const std::string& provider, const std::string& id) {
    ServerManager* s = instance();
    if (!s) return false;
    auto it = s->_accounts.find(provider);
    return it != s->_accounts.end() && it->second == id;
}

bool ServerManager::IsLoggedIn() {
    ServerManager* s = instance();
    return s && s->loggedIn() && CheckAccount("facebook", SocialLoginService::Current().UserId());
}

bool ServerManager::loggedIn() const { return SocialLoginService::Current().IsLoggedIn(); }

void ServerManager::FacebookLogIn(std::function<void(bool)> callback) {
    Ref<ServerManager> self(this);
    SocialLoginService::Current().LogInWithReadPermissions(
        {"public_profile", "email", "user_friends"}, [self, callback] {
            ServerManager* s = self.get();
            bool in = SocialLoginService::Current().IsLoggedIn();
            if (s && in) {
                s->OnFacebookLogIn();
                for (auto& [key, board] : s->leaderboards) {
                    if (board->scope != "friends") continue;
                    board->status = Leaderboard::Status::Empty;
                    s->leaderboardStatusChanged.Invoke(board);
                }
            }
            if (callback) callback(in);
        });
}

ServerManager::Json ServerManager::StartBody(const std::optional<std::string>& url) {
    DeviceFacts& device = DeviceFacts::Current();
    Json body;
    body["tzOffset"] = device.timeZoneOffsetSeconds();
    std::string language = LanguageReader() ? LanguageReader()() : Preferences::GetString("language", "");
    body["language"] = language.empty() ? "en" : language;
    body["preferredLanguage"] = device.preferredLanguage();
    body["device"] = device.deviceUniqueIdentifier();
    body["deviceModel"] = device.deviceModel();
    body["osVersion"] = device.operatingSystem();
    if (auto installer = device.installerPackageName()) body["installer"] = *installer;
    else body["installer"] = nullptr;
    body["state"] = GetState();
    if (idfa) {
        body["idfa"] = *idfa;
        body["lat"] = lat;
    }
    if (url && !url->empty()) body["url"] = *url;
    if (auto tracking = device.installTrackingId(); tracking && !tracking->empty()) body["tracking"] = *tracking;
    body["gms"] = AndroidHelper::isGooglePlayServicesAvailable();
    body = SetDeviceInfo(std::move(body));
    std::string service = BaseNotificationManagerImpl::StoredService();
    if (!service.empty()) {
        body["msgService"] = service;
        body["msgToken"] = BaseNotificationManagerImpl::StoredToken();
    }
    if (auth) {
        body["auth"] = *auth;
        auth.reset();
    } else if (GameManager::newProfile()) {
        Guid profile = GameManager::recoveryProfileUuid();
        Guid device = GameManager::recoveryDeviceUuid();
        if (!profile.IsEmpty() && !device.IsEmpty())
            body["recover"] = {{"profile", profile.ToString()}, {"device", device.ToString()}};
    }
    return body;
}

Routine ServerManager::DoStart(std::optional<std::string> url) {
    started = true;
    HttpRequest r = Request("POST", "/start", StartBody(url));
    co_await Send(r);
    bool ok = Handle("start", [&] {
        if (auto answer = response(r)) {
            ApplyEnvelope(*answer);
            Gift g;
            if (const Json* gift = read::Find(*answer, "gift"); gift && gift->is_object()) {
                if (const Json* m = read::Find(*gift, "message"); m && m->is_string()) g.message = m->get<std::string>();
                if (const Json* j = read::Find(*gift, "jams")) g.jams = read::LenientInt32(*j, "jams");
            }
            _gift = g;
            remoteConfigurationLoaded.Invoke();
        }
    });
    if (!ok) co_return;
    _initialized = true;
    GameManager::StateChanged();
}

Routine ServerManager::DoRefresh(std::optional<std::string> url) {
    Json body = Json::object();
    if (url && !url->empty()) body["url"] = *url;
    HttpRequest r = Request("POST", "/refresh", body);
    co_await Send(r);
    Handle("refresh", [&] {
        if (auto answer = response(r)) {
            ApplyEnvelope(*answer);
            GameManager::StateChanged();
        }
    });
}

void ServerManager::DoAuth(Json login) {
    if (!started) {
        auth = std::move(login);
        return;
    }
    StartRoutine(DoAuthRequest(std::move(login)));
}

Routine ServerManager::DoAuthRequest(Json login) {
    HttpRequest r = Request("POST", "/auth", Json{{"auth", login}});
    co_await Send(r);
    Handle("auth", [&] {
        if (auto answer = response(r)) {
            ApplyEnvelope(*answer);
            for (auto& [key, board] : leaderboards) {
                board->status = Leaderboard::Status::Empty;
                leaderboardStatusChanged.Invoke(board);
            }
            GameManager::StateChanged();
        }
    });
}

Routine ServerManager::DoDeferredAppLink(std::string target) {
    HttpRequest r = Request("POST", "/deferred_app_link", SetDeviceInfo(Json{{"appLink", target}}));
    co_await Send(r);
}

// ---- purchases and balance reports ----------------------------------------------------------

void ServerManager::BuyLevel(const Level& level, const Price& price) {
    ServerManager* s = instance();
    if (!s) return;
    Json body = {{"type", "level"}, {"level", level.identifier}, {"price", {{"jams", price.Gems}, {"coins", price.Coins}}}};
    s->StartRoutine(s->DoBuyLevel(std::move(body)));
}

Routine ServerManager::DoBuyLevel(Json body) {
    HttpRequest r = Request("POST", "/buy", body);
    SetRequestId(r);
    co_await Send(r);
    bool ok = Handle("level purchase", [&] { ApplyEnvelope(response(r).value_or(Json::object())); });
    if (ok) GameManager::StateChanged();
}

void ServerManager::BuyVehicle(const std::string& vehicle, int32_t gems, int32_t coins, Completion callback) {
    ServerManager* s = instance();
    if (!s) return;
    Json body = {{"type", "vehicle"}, {"vehicle", vehicle}, {"gems", gems}, {"coins", coins}};
    s->StartRoutine(s->DoPurchase(std::move(body), std::move(callback)));
}

void ServerManager::BuyUpgrade(const std::string& vehicle, int32_t upgrade, int32_t level, int32_t gems, int32_t coins,
                               Completion callback) {
    ServerManager* s = instance();
    if (!s) return;
    Json body = {{"type", "upgrade"}, {"vehicle", vehicle}, {"upgrade", upgrade},
                 {"level", level},    {"gems", gems},       {"coins", coins}};
    s->StartRoutine(s->DoPurchase(std::move(body), std::move(callback)));
}

Routine ServerManager::DoPurchase(Json body, Completion callback) {
    HttpRequest r = Request("POST", "/buy", body);
    SetRequestId(r);
    co_await Send(r);
    bool success = false;
    bool ok = Handle("purchase", [&] {
        if (auto answer = response(r))
            if (const Json* v = read::Find(*answer, "success")) success = read::LenientBool(*v, "success");
    });
    // A broken answer reads as a refused purchase: the caller must hear back either way.
    (void)ok;
    if (callback) callback(success);
}

void ServerManager::UpdateState(const std::string& context, int32_t gems, int32_t coins) {
    ServerManager* s = instance();
    if (!s || (gems == 0 && coins == 0)) return;
    Json body = SetDeviceInfo(Json{{"context", context}, {"gems", gems}, {"coins", coins}});
    s->StartRoutine(s->DoFireAndForget("POST", "/state", std::move(body), true));
}

Routine ServerManager::DoFireAndForget(std::string method, std::string path, Json body, bool withRequestId) {
    HttpRequest r = Request(method, path, body);
    if (withRequestId) SetRequestId(r);
    co_await Send(r);
}

void ServerManager::ResetProgress(DeviceCallback callback) {
    ServerManager* s = instance();
    if (!s) return;
    s->StartRoutine(s->DoResetProgress(std::move(callback)));
}

Routine ServerManager::DoResetProgress(DeviceCallback callback) {
    HttpRequest r = Request("POST", "/reset", Json{{"state", GetState()}});
    co_await Send(r);
    Guid device = Guid::Empty();
    // Whatever the answer, the caller hears exactly once; a broken one reads as a failed reset.
    Handle("reset", [&] {
        if (auto answer = response(r))
            if (const Json* d = read::Find(*answer, "device"); d && d->is_string())
                if (auto g = Guid::Parse(d->get<std::string>())) device = *g;
    });
    if (callback) callback(device);
}

void ServerManager::ConsumeGift() {
    ServerManager* s = instance();
    if (!s) return;
    s->_gift.reset();
    Json body = PrepareData();
    body["action"] = "delete";
    s->StartRoutine(s->DoFireAndForget("POST", "/gift", std::move(body)));
}

std::optional<skarvel::Update> ServerManager::GetUpdate() { return std::exchange(update, std::nullopt); }
std::optional<Message> ServerManager::NextMessage() { return std::exchange(message, std::nullopt); }

// ---- rides and leaderboards -----------------------------------------------------------------

void ServerManager::SendRide(const Guid& uuid, const std::string& world, const std::string& level,
                             const std::string& vehicle, const std::array<int32_t, 4>& upgradeLevels,
                             const std::string& reason, const PlayerData::Score& score, int32_t coins,
                             GhostBytes callback) {
    ServerManager* s = instance();
    if (!s) return;
    std::string scope = Preferences::GetString(kLeaderboardScopeKey, "friends");
    for (auto& [key, board] : s->leaderboards) {
        if (board->level != level) continue;
        board->status = board->scope == scope ? Leaderboard::Status::Loading : Leaderboard::Status::Empty;
        board->rows.reset();
        s->leaderboardStatusChanged.Invoke(board);
    }
    Json upgrades = Json::array();
    for (int32_t u : upgradeLevels) upgrades.push_back(u);
    Json body = {{"uuid", uuid.ToString()},
                 {"world", world},
                 {"level", level},
                 {"vehicle", vehicle},
                 {"upgrades", upgrades},
                 {"reason", reason},
                 {"progress", Short(score.Progress)},
                 {"completed", score.Completed},
                 {"distance", score.Distance},
                 {"time", Short(score.Time)},
                 {"coins", coins},
                 {"timestamp", DateTimeExtenstions::Now()},
                 {"leaderboardScope", scope}};
    s->StartRoutine(s->DoSendRide(uuid, SetDeviceInfo(std::move(body)), std::move(callback)));
}

Routine ServerManager::DoSendRide(Guid uuid, Json body, GhostBytes callback) {
    HttpRequest r = Request("POST", "/ride", body);
    co_await Send(r);
    std::optional<std::vector<uint8_t>> ghost;
    bool upload = false;
    bool ok = Handle("ride", [&] {
        auto answer = response(r);
        if (!answer) return;
        ParseLeaderboardAnswer(read::Object(read::Required(*answer, "leaderboard"), "leaderboard"));
        upload = read::StrictBool(read::Required(*answer, "upload"), "upload");
    });
    if (!ok || !upload || !callback) co_return;
    ghost = callback();
    if (!ghost) co_return;
    HttpRequest g = Request("POST", "/ride/" + Segment(uuid.ToString()) + "/ghost", ghost);
    co_await Send(g);
}

std::shared_ptr<Leaderboard> ServerManager::GetLeaderboard(const std::string& world, const std::string& scope) {
    std::string key = world + "-" + scope;
    auto it = leaderboards.find(key);
    if (it != leaderboards.end()) {
        auto& board = it->second;
        if (board->status == Leaderboard::Status::Ready || board->status == Leaderboard::Status::Loading) return board;
        board->status = Leaderboard::Status::Loading;
        StartRoutine(LoadLeaderboard(world, scope));
        return board;
    }
    auto board = std::make_shared<Leaderboard>();
    board->level = world;
    board->scope = scope;
    board->status = Leaderboard::Status::Loading;
    leaderboards[key] = board;
    StartRoutine(LoadLeaderboard(world, scope));
    return board;
}

Routine ServerManager::LoadLeaderboard(std::string world, std::string scope) {
    HttpRequest r = Request("POST", "/leaderboards/" + Segment(world) + "/" + Segment(scope), PrepareData());
    co_await Send(r);
    Handle("leaderboard", [&] {
        if (auto answer = response(r)) {
            ParseLeaderboardAnswer(*answer);
            return;
        }
        auto failed = std::make_shared<Leaderboard>();
        failed->level = world;
        failed->scope = scope;
        failed->status = Leaderboard::Status::Failed;
        leaderboards[world + "-" + scope] = failed;
        leaderboardStatusChanged.Invoke(failed);
    });
}

bool ServerManager::ParseLeaderboard(const Json& info, std::string* error) {
    try {
        ParseLeaderboardAnswer(info);
        return true;
    } catch (const ReadError& e) {
        if (error) *error = e.what();
        Log::Error("Server leaderboard: ", e.what());
    }
    return false;
}

namespace {
void SetAvatarDetails(IAvatarDetails& target, const Json& o) {
    if (auto url = read::OptionalText(o, "avatarUrl")) target.SetAvatarUrl(*url);
    const Json& bg = read::Array(read::Required(o, "avatarBackground"), "avatarBackground");
    if (bg.size() < 3) throw ReadError("\"avatarBackground\" needs three numbers");
    target.SetAvatarBackgroundColor(Color(read::LenientFloat(bg[0], "avatarBackground"),
                                          read::LenientFloat(bg[1], "avatarBackground"),
                                          read::LenientFloat(bg[2], "avatarBackground"), 1.0f));
}

struct MetadataAvatar : IAvatarDetails {
    GhostMetadata& m;
    explicit MetadataAvatar(GhostMetadata& meta) : m(meta) {}
    void SetAvatarUrl(const std::string& url) override { m.SetAvatarUrl(url); }
    void SetAvatarBackgroundColor(const Color& c) override { m.SetAvatarBackgroundColor(c); }
};
}  // namespace

void ServerManager::ParseLeaderboardAnswer(const Json& info) {
    read::Object(info, "leaderboard");
    // 1. the board
    auto board = std::make_shared<Leaderboard>();
    board->level = read::Text(read::Required(info, "level"), "level");
    board->scope = read::Text(read::Required(info, "scope"), "scope");
    board->status = Leaderboard::Status::Ready;
    board->country = read::OptionalText(info, "country");

    // 2. rows
    std::vector<Leaderboard::Row> rows;
    for (const Json& o : read::Array(read::Required(info, "rows"), "rows")) {
        read::Object(o, "rows");
        Leaderboard::Row row;
        row.rank = read::LenientInt32(read::Required(o, "rank"), "rank");
        row.nick = read::Text(read::Required(o, "nick"), "nick");
        row.vehicle = read::OptionalText(o, "vehicle");
        row.distance = read::LenientInt32(read::Required(o, "distance"), "distance");
        row.time = read::LenientFloat(read::Required(o, "time"), "time");
        if (const Json* f = read::Find(o, "finished")) row.finished = read::StrictBool(*f, "finished");
        row.highlighted = read::StrictBool(read::Required(o, "highlighted"), "highlighted");
        SetAvatarDetails(row, o);
        rows.push_back(std::move(row));
    }
    board->rows = std::move(rows);

    // 3. the player's own rank
    if (const Json* rank = read::Find(info, "rank")) {
        read::Object(*rank, "rank");
        int32_t value = read::StrictInt32(read::Required(*rank, "rank"), "rank");
        bool flag = read::StrictBool(read::Required(*rank, "flag"), "flag");
        auto& scores = GameManager::instance().playerData.bestScores;
        if (auto it = scores.find(board->level); it != scores.end()) {
            it->second.Rank = value;
            it->second.Flag = flag;
            GameManager::StateChanged();
        }
    }

    // 4. a ghost to race
    if (const Json* g = read::Find(info, "ghost")) {
        read::Object(*g, "ghost");
        GhostMetadata m;
        m.level = read::Text(read::Required(*g, "level"), "level");
        auto ride = Guid::Parse(read::Text(read::Required(*g, "ride"), "ride"));
        if (!ride) throw ReadError("\"ride\" is not a UUID");
        m.ride = *ride;
        m.url = read::Text(read::Required(*g, "url"), "url");
        m.distance = read::LenientInt32(read::Required(*g, "distance"), "distance");
        m.time = read::LenientFloat(read::Required(*g, "time"), "time");
        if (const Json* p = read::Find(*g, "progress")) m.progress = read::LenientFloat(*p, "progress");
        m.nick = read::OptionalText(*g, "nick");
        m.id = read::OptionalText(*g, "id");
        if (const Json* pb = read::Find(*g, "personalBest")) m.personalBest = read::StrictBool(*pb, "personalBest");
        if (!m.personalBest) {
            MetadataAvatar avatar(m);
            SetAvatarDetails(avatar, *g);
        }
        // The level names the ghost's files: a name that is not a plain identifier refuses
        // this ghost only; the board itself is still good.
        if (Identifier::IsValid(*m.level))
            GhostManager::AddMetadata(m);
        else
            Log::Error("Server leaderboard: ghost refused, its level is not a valid identifier");
    }

    // 5. into the cache
    CacheLoaderboard(board);
}

void ServerManager::CacheLoaderboard(const std::shared_ptr<Leaderboard>& board) {
    leaderboards[board->level + "-" + board->scope] = board;
    leaderboardStatusChanged.Invoke(board);
}

// ---- friends ------------------------------------------------------------------------------

std::optional<std::vector<Friend>> ServerManager::Friends() {
    if (ServerManager* s = instance()) return s->friends;
    return std::nullopt;
}

int ServerManager::FriendRewards() {
    ServerManager* s = instance();
    if (!s || !s->friends) return 0;
    int n = 0;
    for (const Friend& f : *s->friends)
        if (f.reward > 0) ++n;
    return n;
}

void ServerManager::CollectFriendReward(const Friend& friendInfo, Completion callback) {
    ServerManager* s = instance();
    if (!s) return;
    s->StartRoutine(s->DoCollectFriendReward(friendInfo.invite, std::move(callback)));
}

Routine ServerManager::DoCollectFriendReward(std::string invite, Completion callback) {
    HttpRequest r = Request("DELETE", "/friend/" + Segment(invite) + "/reward", std::optional<std::vector<uint8_t>>{});
    co_await Send(r);
    bool success = false;
    bool ok = Handle("friend reward", [&] {
        if (auto answer = response(r)) {
            ApplyEnvelope(*answer);
            if (const Json* v = read::Find(*answer, "success")) success = read::LenientBool(*v, "success");
        }
    });
    // The friends screen waits for the outcome: a broken answer counts as not collected.
    (void)ok;
    if (callback) callback(success);
}

// ---- pictures and files -------------------------------------------------------------------

void ServerManager::LoadPicture(const std::string& url, PictureCallback callback) {
    ServerManager* s = instance();
    if (!s) return;
    if (auto it = s->pictures.find(url); it != s->pictures.end()) {
        if (callback) callback(it->second);
        return;
    }
    s->StartRoutine(s->DoLoadPicture(url, std::move(callback)));
}

Routine ServerManager::DoLoadPicture(std::string url, PictureCallback callback) {
    // Pictures may live anywhere: they never carry the player's identity.
    HttpRequest r("GET", url);
    r.SetDownload(HttpRequest::Download::Image);
    r.SetMaxBytes(DownloadCap("net.maxPictureBytes", kMaxPictureBytes));
    co_await Send(r);
    auto image = r.isNetworkError() || r.responseCode() != 200 ? nullptr : r.image();
    if (!image) co_return;
    auto picture = std::make_shared<Picture>();
    picture->width = image->width;
    picture->height = image->height;
    picture->rgba = image->rgba;
    picture->pivot = Vector2(0.0f, 0.0f);
    pictures[url] = picture;
    if (callback) callback(picture);
}

void ServerManager::DownloadFile(const std::string& url, FileCallback callback) {
    ServerManager* s = instance();
    if (!s) {
        if (callback) callback(std::nullopt);
        return;
    }
    s->StartRoutine(s->DoDownloadFile(url, std::move(callback)));
}

Routine ServerManager::DoDownloadFile(std::string url, FileCallback callback) {
    // Only ghosts are downloaded into files.
    HttpRequest r = RequestAny("GET", url, std::nullopt);
    r.SetMaxBytes(DownloadCap("net.maxGhostBytes", kMaxGhostBytes));
    co_await Send(r);
    std::optional<std::string> path;
    if (r.isNetworkError()) Log::Warning("Download of ", url, ": ", r.error());
    if (isValid(r)) {
        path = Utility::IO([&]() -> std::string {
            std::string dir = Folders::cache();
            std::string error;
            if (!Files::EnsureDirectory(dir, &error)) throw IOException(error);
            std::string file = Files::Join(dir, Utility::NewGuid().ToString() + ".tmp");
            if (!Files::WriteAtomic(file, r.text(), &error)) throw IOException(error);
            return file;
        });
    }
    if (callback) callback(path);
}

// ---- events and push ------------------------------------------------------------------------

void ServerManager::LogEvent(const std::string& eventName, int64_t value, std::optional<Json> data) {
    ServerManager* s = instance();
    if (!s) return;
    Json body = data && data->is_object() ? *data : Json::object();
    body["uuid"] = Utility::NewGuid().ToString();
    body["event"] = eventName;
    body["value"] = value;
    s->StartRoutine(s->DoFireAndForget("POST", "/event", SetDeviceInfo(std::move(body))));
}

void ServerManager::RegisterDevice(const std::string& service, const std::string& token) {
    ServerManager* s = instance();
    if (!s) return;
    s->StartRoutine(s->DoFireAndForget("POST", "/register_device", Json{{"msgService", service}, {"msgToken", token}}));
}

SKARVEL_COMPONENT(ServerManager)

}  // namespace skarvel
