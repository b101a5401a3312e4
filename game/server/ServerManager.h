#pragma once
// The game's client of the game server: one long-lived object, created from a template at
// start-up. Every static entry point does nothing (or answers "no") while no instance exists,
// so callers never need to check.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/AsyncOperation.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/serialization/Guid.h"
#include "game/core/PlayerData.h"
#include "game/core/Price.h"
#include "game/core/RideReport.h"
#include "game/server/RemoteConfiguration.h"
#include "game/server/ServerTypes.h"

namespace skarvel {

class Level;
class Routine;
class HttpRequest;
class ServerTransport;

class ServerManager : public Component {
public:
    using Json = nlohmann::ordered_json;
    using Completion = std::function<void(bool success)>;
    using GhostBytes = RideReport::GhostBytes;
    using PictureCallback = std::function<void(std::shared_ptr<Picture>)>;
    using FileCallback = std::function<void(std::optional<std::string> path)>;
    using DeviceCallback = std::function<void(Guid device)>;

    // The single live instance, or null.
    static ServerManager* instance();

    // Fields (the server's own state as the client knows it).
    bool started = false;
    bool _initialized = false;
    std::optional<Json> auth;                     // a login waiting for the start request
    std::map<std::string, std::string> _accounts; // provider -> account id
    std::optional<std::string> idfa;
    bool lat = false;
    std::optional<std::vector<Friend>> friends;
    std::map<std::string, std::shared_ptr<Leaderboard>> leaderboards;  // level "-" scope
    std::map<std::string, std::shared_ptr<Picture>> pictures;           // by URL
    std::string remoteConfigurationFilePath;
    skarvel::RemoteConfiguration _remoteConfiguration;
    ServerEvent<> remoteConfigurationLoaded;
    std::optional<Gift> _gift;
    std::optional<skarvel::Update> update;
    std::optional<Message> message;
    ServerEvent<const std::shared_ptr<Leaderboard>&> leaderboardStatusChanged;
    // Every finished request: its path under the base endpoint (or its full URL elsewhere) and
    // the HTTP status, 0 when it failed at the network level. For diagnostics and tools.
    ServerEvent<const std::string&, long> requestCompleted;

    ServerManager();
    ~ServerManager() override;
    void Awake() override;
    void OnDestroy() override;

    // --- Start, refresh, login (static: no-ops without an instance) ---
    static void SendStart(const std::optional<std::string>& url);
    static bool Initialized();
    static void Refresh(const std::optional<std::string>& url);
    static void Auth(const Json& auth);
    static bool CheckAccount(const std::string& provider, const std::string& id);
    static bool IsLoggedIn();
    static bool FacebookAvailable() { return true; }
    void FacebookLogIn(std::function<void(bool loggedIn)> callback = {});
    bool loggedIn() const;

    // --- Remote configuration ---
    // The live record; a fresh record of defaults on every read without an instance.
    static skarvel::RemoteConfiguration RemoteConfiguration();
    const skarvel::RemoteConfiguration& remoteConfiguration() const { return _remoteConfiguration; }
    void LoadRemoteConfiguration();
    void SaveRemoteConfiguration();

    // --- State sync and purchases ---
    Json GetState() const;
    // False (with the reason in *error) when the state breaks the reading rules; what was
    // restored before the fault stays.
    bool RestoreState(const Json& state, std::string* error = nullptr);
    static void BuyLevel(const Level& level, const Price& price);
    static void BuyVehicle(const std::string& vehicle, int32_t gems, int32_t coins, Completion callback = {});
    static void BuyUpgrade(const std::string& vehicle, int32_t upgrade, int32_t level, int32_t gems, int32_t coins,
                           Completion callback = {});
    static void UpdateState(const std::string& context, int32_t gems, int32_t coins);
    static void ResetProgress(DeviceCallback callback);
    const std::optional<Gift>& gift() const { return _gift; }
    static void ConsumeGift();
    std::optional<skarvel::Update> GetUpdate();
    bool HasMessage() const { return message.has_value(); }
    std::optional<Message> NextMessage();

    // --- Rides, leaderboards, friends, pictures, files ---
    // A ride report stays on the device until the server answers it (stored, or refused for
    // good); the next successful start sends what is left again, with the same ride UUID.
    static void SendRide(const Guid& uuid, const std::string& world, const std::string& level,
                         const std::string& vehicle, const std::array<int32_t, 4>& upgradeLevels,
                         const std::string& reason, const PlayerData::Score& score, int32_t coins,
                         GhostBytes callback);
    static void SendRide(const RideReport& ride);
    std::shared_ptr<Leaderboard> GetLeaderboard(const std::string& world, const std::string& scope);
    static std::optional<std::vector<Friend>> Friends();
    static int FriendRewards();
    static void CollectFriendReward(const Friend& friendInfo, Completion callback);
    static void LoadPicture(const std::string& url, PictureCallback callback);
    static void DownloadFile(const std::string& url, FileCallback callback);

    // --- Events ---
    static void LogEvent(const std::string& eventName, int64_t value = 0, std::optional<Json> data = std::nullopt);

    // --- Push registration ---
    static void RegisterDevice(const std::string& service, const std::string& token);

    // --- Envelope and request helpers (public for the tests) ---
    // The readers are EnvelopeReader, LeaderboardReader and StartReader; AnswerEffects applies
    // what they read; the requests are ServerTransport's.
    // Applies an answer's envelope; false (error in *error, and logged) when a reading rule broke.
    bool ParseResponse(const std::optional<Json>& response, std::string* error = nullptr);
    // Reads a leaderboard answer into the cache; false on a reading fault.
    bool ParseLeaderboard(const Json& info, std::string* error = nullptr);
    static Json SetDeviceInfo(Json data);
    static Json PrepareData();
    // The base URL every server path is appended to (the "server.endpoint" setting).
    static std::string endpoint();
    static std::string remote() { return endpoint(); }
    // Whether a completed request counts as an answer: no network error, status 200, a body.
    static bool isValid(const HttpRequest& request);
    // The answer's JSON object; none without an answer or for a body that is not JSON. Throws
    // ReadError for JSON that is not an object.
    static std::optional<Json> response(const HttpRequest& request);
    // Builds a request: raw bytes go up as "application/binary", a map as JSON. Requests
    // under the base endpoint carry the identity headers.
    static HttpRequest RequestAny(const std::string& method, const std::string& url,
                                  const std::optional<std::vector<uint8_t>>& data);
    static HttpRequest Request(const std::string& method, const std::string& path,
                               const std::optional<std::vector<uint8_t>>& data);
    static HttpRequest Request(const std::string& method, const std::string& path, const Json& data);
    static void SetupRequest(HttpRequest& request);
    // Stamps a balance report or purchase with a new "KX-Request-UUID".
    static void SetRequestId(HttpRequest& request);
    // The start request's body as it would go out now (clears the pending login it carries).
    Json StartBody(const std::optional<std::string>& url);
    // How the start request learns the game's language (the localization layer installs it);
    // without one, the stored "language" preference, else "en".
    static void SetLanguageReader(std::function<std::string()> reader);

private:
    void Init();
    void OnSocialLoginInitialized();
    void OnFacebookLogIn();
    void DoAuth(Json login);
    void CacheLoaderboard(const std::shared_ptr<Leaderboard>& board);
    bool WriteRemoteConfiguration(std::string* error);

    AsyncOperation Send(HttpRequest& request);
    Routine LoginWatch();
    Routine DoStart(std::optional<std::string> url);
    Routine DoRefresh(std::optional<std::string> url);
    Routine DoAuthRequest(Json login);
    Routine DoDeferredAppLink(std::string target);
    Routine DoBuyLevel(Json body);
    Routine DoPurchase(Json body, Completion callback);
    Routine DoFireAndForget(std::string method, std::string path, Json body, bool withRequestId = false);
    Routine DoResetProgress(DeviceCallback callback);
    Routine DoSendRide(Guid uuid, Json body, GhostBytes callback);
    // After a start: the ride reports no server has settled yet, again (see SendRide).
    Routine DoSendPendingRides();
    // The live instance's transport, or one for the configured endpoint.
    static ServerTransport Transport();
    Routine LoadLeaderboard(std::string world, std::string scope);
    Routine DoCollectFriendReward(std::string invite, Completion callback);
    Routine DoLoadPicture(std::string url, PictureCallback callback);
    Routine DoDownloadFile(std::string url, FileCallback callback);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend struct ServerManagerAccess;
    friend class AnswerEffects;
};

}  // namespace skarvel
