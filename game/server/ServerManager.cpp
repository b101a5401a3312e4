#include "game/server/ServerManager.h"

#include "engine/content/Registry.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace skarvel {

struct ServerManager::Impl {};

namespace {
Ref<ServerManager>& Live() {
    static Ref<ServerManager> live;
    return live;
}
}  // namespace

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
}

void ServerManager::OnDestroy() {
    if (instance() == this) Live() = nullptr;
}

void ServerManager::SendStart(const std::optional<std::string>&) {}
bool ServerManager::Initialized() { return instance() && instance()->_initialized; }
void ServerManager::Refresh(const std::optional<std::string>&) {}
void ServerManager::Auth(const Json&) {}
bool ServerManager::CheckAccount(const std::string& provider, const std::string& id) {
    ServerManager* s = instance();
    if (!s) return false;
    auto it = s->_accounts.find(provider);
    return it != s->_accounts.end() && it->second == id;
}
bool ServerManager::IsLoggedIn() { return false; }
void ServerManager::FacebookLogIn(std::function<void(bool)> callback) {
    if (callback) callback(false);
}
bool ServerManager::loggedIn() const { return false; }

skarvel::RemoteConfiguration ServerManager::RemoteConfiguration() {
    if (ServerManager* s = instance()) return s->_remoteConfiguration;
    return skarvel::RemoteConfiguration{};
}
void ServerManager::LoadRemoteConfiguration() {}
void ServerManager::SaveRemoteConfiguration() {}

ServerManager::Json ServerManager::GetState() const { return Json::object(); }
bool ServerManager::RestoreState(const Json&, std::string*) { return true; }
void ServerManager::BuyLevel(const Level&, const Price&) {}
void ServerManager::BuyVehicle(const std::string&, int32_t, int32_t, Completion) {}
void ServerManager::BuyUpgrade(const std::string&, int32_t, int32_t, int32_t, int32_t, Completion) {}
void ServerManager::UpdateState(const std::string&, int32_t, int32_t) {}
void ServerManager::ResetProgress(DeviceCallback callback) {
    if (callback) callback(Guid::Empty());
}
void ServerManager::ConsumeGift() {
    if (ServerManager* s = instance()) s->_gift.reset();
}
std::optional<skarvel::Update> ServerManager::GetUpdate() { return std::exchange(update, std::nullopt); }
std::optional<Message> ServerManager::NextMessage() { return std::exchange(message, std::nullopt); }

void ServerManager::SendRide(const Guid&, const std::string&, const std::string&, const std::string&,
                             const std::array<int32_t, 4>&, const std::string&, const PlayerData::Score&, int32_t,
                             GhostBytes) {}
std::shared_ptr<Leaderboard> ServerManager::GetLeaderboard(const std::string& world, const std::string& scope) {
    auto& lb = leaderboards[world + "-" + scope];
    if (!lb) {
        lb = std::make_shared<Leaderboard>();
        lb->level = world;
        lb->scope = scope;
    }
    return lb;
}
std::optional<std::vector<Friend>> ServerManager::Friends() {
    if (ServerManager* s = instance()) return s->friends;
    return std::nullopt;
}
int ServerManager::FriendRewards() { return 0; }
void ServerManager::CollectFriendReward(const Friend&, Completion callback) {
    if (callback) callback(false);
}
void ServerManager::LoadPicture(const std::string&, PictureCallback) {}
void ServerManager::DownloadFile(const std::string&, FileCallback callback) {
    if (callback) callback(std::nullopt);
}
void ServerManager::LogEvent(const std::string&, int64_t, std::optional<Json>) {}
void ServerManager::RegisterDevice(const std::string&, const std::string&) {}

bool ServerManager::ParseResponse(const std::optional<Json>&, std::string*) { return true; }
bool ServerManager::ParseLeaderboard(const Json&, std::string*) { return true; }
ServerManager::Json ServerManager::SetDeviceInfo(Json data) { return data; }
ServerManager::Json ServerManager::PrepareData() { return Json::object(); }
std::string ServerManager::endpoint() { return "http://127.0.0.1:8080/api/simple"; }

SKARVEL_COMPONENT(ServerManager)

}  // namespace skarvel
