/*
 * Keeps the player's profile in memory, applies the game's rules to it and writes it to disk.
 * Awake loads the settings and then the profile, and Start signs the player in. Coin purchases
 * change playerData, tell the server and save in one go, while vehicles bought with gems wait for
 * the server's answer before anything is taken. A level and a vehicle are selected before
 * StartGame, which fixes the upgrade levels that SaveRide later reports. Changes are gathered in
 * one flag, which LateUpdate turns into a single round of handler calls.
 */
#include "game/core/GameManagerImpl.h"

#include <algorithm>
#include <filesystem>
#include <limits>

#include "engine/content/Registry.h"
#include "engine/content/Resources.h"
#include "engine/core/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Files.h"
#include "engine/platform/Preferences.h"
#include "engine/platform/QualitySettings.h"
#include "engine/serialization/RecordCodec.h"
#include "engine/services/GamesSignInService.h"
#include "game/core/AnalyticsHelper.h"
#include "game/core/AndroidHelper.h"
#include "game/core/DateTimeExtenstions.h"
#include "game/core/PlayerDataCodec.h"
#include "game/core/PrefsHelper.h"
#include "game/core/PrefsKeys.h"
#include "game/core/Utility.h"
#include "game/core/VehicleFacts.h"

namespace skarvel {

namespace {

constexpr const char* kGamesScope = "games";
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// Callers add in 64 bits and cut the result to the int32 range here: 2147483647 + 100 becomes
// 2147483647 instead of overflowing.
int32_t ClampToInt32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), kInt32Max));
}

// Totals and timestamps come from the file, where any value may stand (the .NET profile of a
// long-time player can hold Int64 max): sums stop at the ends of the range instead of
// overflowing.
int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // An addition can overflow only when both numbers have the same sign, so the sign of b tells
    // which end was passed: max + 5 gives max, min + (-5) gives min.
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// The ends are the other way round from SaturatingAdd: taking away a negative number can pass only
// the upper end, taking away a positive one only the lower. So max - (-1) gives max and min - 1
// gives min.
int64_t SaturatingSub(int64_t a, int64_t b) {
    int64_t diff = 0;
    if (!__builtin_sub_overflow(a, b, &diff)) return diff;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// A vehicle without an entry, a list that is too short and an index out of range all read as level
// 1, the level an upgrade has before anything is bought.
int32_t LevelOf(const StringMap<std::vector<int32_t>>& levels, const std::string& vehicle, int32_t upgrade) {
    auto it = levels.find(vehicle);
    if (it == levels.end() || upgrade < 0 || size_t(upgrade) >= it->second.size()) return 1;
    return it->second[size_t(upgrade)];
}

void SetLevelOf(StringMap<std::vector<int32_t>>& levels, const std::string& vehicle, int32_t upgrade, int32_t level) {
    if (upgrade < 0 || upgrade >= GameManagerImpl::UpgradeKinds) {
        Log::Warning("GameManager: no upgrade kind ", upgrade);
        return;
    }
    auto& entry = levels[vehicle];
    // Missing kinds are filled with 1, the value LevelOf reports for them, so writing one kind
    // leaves the others reading the same. With four kinds, setting kind 2 to level 3 on a new
    // entry gives 1, 1, 3, 1.
    if (entry.size() < size_t(GameManagerImpl::UpgradeKinds)) entry.resize(GameManagerImpl::UpgradeKinds, 1);
    entry[size_t(upgrade)] = level;
}

// Unreadable profiles kept beside the file: "data.corrupt" is the latest, "data.corrupt.1" the
// one before, and so on; the oldest goes once there are this many.
constexpr int kDamagedCopies = 10;

}  // namespace

// ---- creation -------------------------------------------------------------------------

void GameManagerImpl::Awake() {
    // The settings must be in place before Load, because CheckVehicles and CheckLevels at its end
    // read the free vehicle and the level list from them.
    settings = Ref<GameSettings>(Resources::Load<GameSettings>(GameSettings::file));
    if (!settings) settings = Ref<GameSettings>(&gameSettings());  // the defaults, so rules still work
    Load();
    // Whatever the file holds for this flag is dropped at every start, so it has to come after
    // Load.
    playerData.underage = false;
    // Older versions had a shadows switch; turning shadows off meant saving battery.
    if (!PrefsHelper::GetBool(PrefsKeys::ShadowsEnabled, true)) PrefsHelper::SetBool(PrefsKeys::SaveBatteryEnabled, true);
    ApplyPerformanceSettings();
}

void GameManagerImpl::Start() {
    if (AndroidHelper::isGooglePlayServicesAvailable()) {
        auto& service = GamesSignInService::Current();
        service.Initialize(true, false, kGamesScope);
        GamesSignInService::Activate();
    }
    // A new player sees the sign-in prompt, a returning one is signed in silently.
    Authenticate(!newProfile);
}

// Returns the loaded settings or, without them, one default object that is made on first need and
// kept in ownSettings_, so the reference stays good after the call.
GameSettings& GameManagerImpl::gameSettings() {
    if (GameSettings* s = settings.get()) return *s;
    if (!ownSettings_) ownSettings_ = std::make_unique<GameSettings>();
    return *ownSettings_;
}

// Gives an empty string when no vehicle is selected or the component yields no facts; callers use
// the result as a key without a further check.
std::string GameManagerImpl::vehicleIdentifier() const {
    auto facts = VehicleFacts::Of(vehicle.get());
    return facts ? facts->identifier : std::string();
}

// ---- profile file ---------------------------------------------------------------------

void GameManagerImpl::Load() {
    dataFilePath = Utility::DataFilePath("data");
    std::optional<PlayerData> loaded;
    bool unreadable = false;
    if (Files::Exists(dataFilePath)) {
        std::string error;
        // A failed read is thrown as IOException inside Utility::IO, and an empty result
        // afterwards means there are no bytes to decode.
        auto bytes = Utility::IO([&] {
            auto b = records::ReadFile(dataFilePath, &error);
            if (!b) throw IOException("cannot read " + dataFilePath + ": " + error);
            return std::move(*b);
        });
        if (bytes) {
            loaded = PlayerDataCodec::FromNrbf(*bytes, &error);
            if (!loaded) Log::Error("Profile: ", dataFilePath, " is not a valid profile: ", error);
        }
        // Covers both a failed read and bytes that do not decode. It stays false when there is no
        // file at all, so a first start does not try to set a damaged copy aside.
        unreadable = !loaded;
        // Only a profile that has both ids replaces the stored pair. If the file is unreadable at
        // a later start, the preferences still name the last profile that loaded this way.
        if (loaded && !loaded->guid.IsEmpty() && !loaded->deviceUuid.IsEmpty()) {
            Preferences::SetString(PrefsKeys::RecoveryProfile, loaded->guid.ToString());
            Preferences::SetString(PrefsKeys::RecoveryDevice, loaded->deviceUuid.ToString());
            Preferences::Save();
        }
    }
    if (loaded) {
        playerData = std::move(*loaded);
    } else {
        // Never write over a profile we could not read: keep it beside the new one, so it can
        // still be inspected and repaired, and keep the earlier ones too.
        if (unreadable) {
            std::string error;
            if (Files::KeepDamagedCopy(dataFilePath, kDamagedCopies, &error))
                Log::Error("Profile: kept the unreadable profile as ", Files::DamagedCopyName(dataFilePath, 0),
                           " (older ones as .corrupt.1 to .corrupt.", kDamagedCopies - 1, "); starting a new one");
            else
                Log::Error("Profile: could not keep the unreadable profile aside: ", error);
        }
        NewProfile();
        // With its device id, so that a new profile is written once, not twice, before play.
        playerData.deviceUuid = Utility::NewGuid();
        Save();
    }
    // A profile loaded without a device id gets one now and is saved at once, so the next start
    // finds the same id instead of making another.
    if (playerData.deviceUuid.IsEmpty()) {
        playerData.deviceUuid = Utility::NewGuid();
        Save();
    }
    // These two run last because they complete whatever profile was chosen above. What they add
    // stays in memory until the next save; without one, the next Load works it out again.
    CheckVehicles();
    CheckLevels();
}

// Replaces the whole profile in memory and takes the starting balances from the server
// configuration. Nothing is written here: Load first adds the device id and then saves.
void GameManagerImpl::NewProfile() {
    newProfile = true;
    RemoteConfiguration config = ServerLink::Configuration();
    playerData = PlayerData{};
    playerData.guid = Utility::NewGuid();
    playerData.jams = config.gemsInitial;
    playerData.coins = config.coinsInitial;
}

bool GameManagerImpl::Save() {
    // The path is normally set by Load; this covers a save that comes before it.
    if (dataFilePath.empty()) dataFilePath = Utility::DataFilePath("data");
    // A failed write is turned into an exception for Utility::IO, and a missing result counts as
    // false. The outcome stays in profileSaved, so it can be asked for later even when the caller
    // of Save ignored the return value.
    profileSaved = Utility::IO([&] {
                       std::string error;
                       if (!PlayerDataCodec::Save(dataFilePath, playerData, &error))
                           throw IOException("cannot save the profile " + dataFilePath + ": " + error);
                       return true;
                   }).value_or(false);
    if (!profileSaved) ++saveFailures;
    return profileSaved;
}

// ---- sign-in ----------------------------------------------------------------------------

void GameManagerImpl::Authenticate(bool silent) {
    if (!GamesSignInService::IsActive()) {
        ready = true;
        return;
    }
    auto& service = GamesSignInService::Current();
    // The answers below may arrive after the manager is gone, so the callbacks hold this Ref and
    // test it before touching a member.
    Ref<GameManagerImpl> self(this);
    if (service.IsSignedIn()) {
        service.GetAnotherServerAuthCode(!silent, [self](std::string code) {
            if (auto* m = self.get()) m->RemoteAuthenticate(code);
        });
        return;
    }
    service.SignIn(silent, [self](bool success) {
        auto* m = self.get();
        if (!m) return;
        // On success the auth code goes to the server before ready is set. A refused sign-in sets
        // ready too, so the game does not wait for an account.
        if (success) m->RemoteAuthenticate(GamesSignInService::Current().GetServerAuthCode());
        m->ready = true;
    });
}

void GameManagerImpl::RemoteAuthenticate(const std::string& authCode) {
    if (authCode.empty()) return;
    nlohmann::ordered_json auth{{"provider", "google"}, {"authCode", authCode}};
    ServerLink::SendAuth(auth);
}

void GameManagerImpl::ReportProgress(double progress, const std::string& id) {
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    // An empty id is what a vehicle or world without an achievement passes in.
    if (!(progress > 0) || id.empty()) return;
    if (!GamesSignInService::IsActive()) return;
    auto& service = GamesSignInService::Current();
    if (!service.IsSignedIn()) return;
    service.ReportProgress(id, progress);
}

// ---- app links --------------------------------------------------------------------------

std::optional<std::string> GameManagerImpl::HandleUrl() {
    std::optional<std::string> url = AppHelper::LastUrl();
    if (!url || url->empty()) return url;
    // The path and query of an absolute link: after "scheme://authority", up to a fragment.
    const std::string& u = *url;
    auto scheme = u.find("://");
    if (scheme == std::string::npos) return url;
    auto pathStart = u.find_first_of("/?#", scheme + 3);
    std::string pathAndQuery = "/";
    if (pathStart != std::string::npos) {
        // Without a fragment, find returns npos and the length is so large that substr runs to the
        // end of the string. When the link has no path, only a query or a fragment, the next line
        // puts the leading slash in front.
        pathAndQuery = u.substr(pathStart, u.find('#', pathStart) - pathStart);
        if (pathAndQuery.empty() || pathAndQuery[0] != '/') pathAndQuery = "/" + pathAndQuery;
    }
    std::vector<std::string> pieces;
    size_t from = 0;
    for (;;) {
        auto slash = pathAndQuery.find('/', from);
        pieces.push_back(pathAndQuery.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    // The text before the first slash counts as a piece, so "/i/abc" splits into an empty piece,
    // "i" and "abc" and yields the code "abc". "/i/abc/" has four pieces and "/i/" an empty last
    // one, so neither is taken.
    if (pieces.size() == 3 && pieces[1] == "i" && !pieces[2].empty()) highlightedFriend = pieces[2];
    return url;
}

bool GameManagerImpl::HasHighlightedFriend() const { return highlightedFriend.has_value(); }

std::optional<std::string> GameManagerImpl::HighlightedFriend() {
    auto code = std::move(highlightedFriend);
    // Moving from an optional leaves it engaged, so without this reset HasHighlightedFriend would
    // go on returning true.
    highlightedFriend.reset();
    return code;
}

// ---- selection --------------------------------------------------------------------------

void GameManagerImpl::SelectLevel(Level* l) {
    // A null level is allowed and clears the selection; replaying then becomes false. The last
    // world in the preferences changes only when the new level has one.
    level = Ref<Level>(l);
    if (l && l->world) Preferences::SetString("last_world", l->world->identifier);
    auto best = l ? GetBestScore(l->identifier) : std::nullopt;
    replaying = best && best->Completed;
}

void GameManagerImpl::SelectVehicle(Object* tmpl) {
    vehicleTemplate = Ref<Object>(tmpl);
    // The component is found from the template here, so the two fields change together. The
    // identifier stored below is read through this field and therefore has to come after it.
    vehicle = Ref<Component>(VehicleFacts::FindVehicle(tmpl));
    if (tmpl && !vehicle) Log::Error("GameManager: '", tmpl->name, "' has no vehicle component");
    Preferences::SetString("last_vehicle", vehicleIdentifier());
}

std::string GameManagerImpl::StartNewGame() {
    auto& s = gameSettings();
    SelectVehicle(s.freeVehicle.get());
    auto levels = s.LevelList();
    SelectLevel(levels.empty() ? nullptr : levels.front());
    return StartGame();
}

std::string GameManagerImpl::StartGame() {
    std::string id = vehicleIdentifier();
    // Copies the equipped levels for the whole ride. SaveRide reports this copy, so a later change
    // of upgrades does not affect it until the next StartGame.
    for (int k = 0; k < UpgradeKinds; ++k) upgradeLevels[size_t(k)] = GetEquippedUpgradeLevel(id, k);
    playing = true;
    if (auto facts = VehicleFacts::Of(vehicle.get())) ReportProgress(100.0, facts->gameServicesUnlockAchievement);
    Level* l = level.get();
    if (l && l->world) ReportProgress(100.0, l->world->gameServicesUnlockAchievement);
    DoubleCoins = CoinDoublerValidTime() > 0;
    return l ? l->name : std::string();
}

// Looks at the doubler again, and here it can also go off if its time has run out since the last
// start. The upgrade levels copied by StartGame stay as they are.
void GameManagerImpl::RestartGame() { DoubleCoins = CoinDoublerValidTime() > 0; }

bool GameManagerImpl::FirstLevelCompleted() {
    auto levels = gameSettings().LevelList();
    if (levels.empty()) return false;
    auto best = GetBestScore(levels.front()->identifier);
    return best && best->Completed;
}

// ---- state notification -------------------------------------------------------------------

void GameManagerImpl::LateUpdate() {
    if (!stateChanged) return;
    // Only ever switches doubling on, so a doubler bought during a ride takes effect without a
    // restart.
    if (CoinDoublerValidTime() > 0) DoubleCoins = true;
    // Cleared before the handlers run, so that a change raised by one of them is not wiped out and
    // leads to another round in a later frame.
    stateChanged = false;
    // A handler may add or remove handlers; the ones present now each hear this change once.
    std::vector<StateChangedId> ids;
    for (auto& h : handlers_) ids.push_back(h.id);
    for (StateChangedId id : ids) {
        // Searched anew for each id because an earlier handler may have changed the list, which
        // would invalidate a kept iterator. A handler removed in the meantime is skipped.
        auto it = std::find_if(handlers_.begin(), handlers_.end(), [id](auto& h) { return h.id == id; });
        if (it == handlers_.end()) continue;
        // Called through a copy, since a handler that removes itself would otherwise destroy the
        // function object while it is running.
        StateChangedHandler fn = it->fn;
        if (fn) fn();
        // A handler may destroy the manager, and after that handlers_ must not be touched again.
        if (destroyed()) return;
    }
}

GameManagerImpl::StateChangedId GameManagerImpl::AddStateChangedHandler(StateChangedHandler handler) {
    StateChangedId id = nextHandlerId_++;
    handlers_.push_back(Handler{id, handler});
    // Calls the parameter and not the stored entry, because the handler may add others and make
    // the vector move its elements. The handler gets its first call before the caller has the id.
    if (handler) handler();
    return id;
}

void GameManagerImpl::RemoveStateChangedHandler(StateChangedId id) {
    std::erase_if(handlers_, [id](auto& h) { return h.id == id; });
}

// ---- performance --------------------------------------------------------------------------

bool GameManagerImpl::SaveBattery() const { return PrefsHelper::GetBool(PrefsKeys::SaveBatteryEnabled, false); }

void GameManagerImpl::SetSaveBattery(bool on) {
    PrefsHelper::SetBool(PrefsKeys::SaveBatteryEnabled, on);
    Preferences::Save();
    ApplyPerformanceSettings();
}

// Both branches set the same three values, so nothing of the other mode is left after a switch.
void GameManagerImpl::ApplyPerformanceSettings() {
    if (SaveBattery()) {
        QualitySettings::SetShadows(ShadowQuality::Disable);
        QualitySettings::SetVSyncCount(0);
        Application::SetTargetFrameRate(30);
    } else {
        QualitySettings::SetShadows(ShadowQuality::HardOnly);
        QualitySettings::SetVSyncCount(1);
        Application::SetTargetFrameRate(60);
    }
}

// ---- currencies ---------------------------------------------------------------------------

void GameManagerImpl::AddGems(int32_t gems, bool save) {
    playerData.jams = ClampToInt32(int64_t{playerData.jams} + gems);
    // The change is announced whether or not it is saved, so handlers see the new balance even
    // when the caller saves later.
    StateChanged();
    if (save) Save();
}

void GameManagerImpl::AddCoins(int32_t coins, bool save) {
    playerData.coins = ClampToInt32(int64_t{playerData.coins} + coins);
    StateChanged();
    if (save) Save();
}

bool GameManagerImpl::SpendGems(int32_t gems, bool save) {
    // Checked before anything is changed, so a false result leaves the balance as it was and
    // causes neither a notification nor a save.
    if (playerData.jams < gems) return false;
    playerData.jams -= gems;
    StateChanged();
    if (save) Save();
    return true;
}

bool GameManagerImpl::ConvertGems(int32_t gems) {
    // The gems are taken without saving and AddCoins saves afterwards, so the file never holds the
    // state between the two steps.
    if (!SpendGems(gems, false)) return false;
    AddCoins(ServerLink::Configuration().ConvertToCoins(gems), true);
    return true;
}

bool GameManagerImpl::SpendCoins(int32_t coins, bool convert, bool save, const SpentCallback& spent) {
    // Computed in 64 bits so that a large price and a negative balance cannot overflow. Zero or
    // less means the coins are enough and no gems are needed.
    int64_t missing = int64_t{coins} - playerData.coins;
    int32_t gems = 0;
    if (missing > 0) {
        if (!convert) return false;
        RemoteConfiguration config = ServerLink::Configuration();
        // Suppose 70 coins are held, the price is 100 and the configuration turns the missing 30
        // into 1 gem worth 50 coins. Then coins becomes 100 - 50 = 50, and the player ends with 20
        // coins and one gem less. With no coins and a price of 10, coins becomes -40 and 40 are
        // credited.
        gems = config.ConvertToGems(ClampToInt32(missing));
        // May go below 0: the converted coins exceed the price and the surplus is credited.
        coins = ClampToInt32(int64_t{coins} - config.ConvertToCoins(gems));
    }
    // Nothing has been changed up to here, so a failure leaves both balances alone. The coin test
    // is still needed after a conversion, in case the gems cover less than what was missing.
    if (playerData.coins < coins || playerData.jams < gems) return false;
    playerData.coins = ClampToInt32(int64_t{playerData.coins} - coins);
    playerData.jams -= gems;
    StateChanged();
    if (save) Save();
    // Runs when the balances are already reduced. The vehicle and upgrade purchases pass save as
    // false and save later, so that one write holds both the payment and what it bought.
    if (spent) spent(gems, coins);
    return true;
}

// ---- levels -------------------------------------------------------------------------------

std::optional<Price> GameManagerImpl::GetLevelPrice(const Level* l) const {
    if (!l) return std::nullopt;
    auto it = levelsPrices.find(l->identifier);
    if (it == levelsPrices.end()) return std::nullopt;
    return it->second;
}

bool GameManagerImpl::BuyLevel(const Level* l) {
    auto price = GetLevelPrice(l);
    if (!price) return false;
    // Either gems or coins, never both, and no conversion.
    if (price->Gems > 0) {
        if (playerData.jams < price->Gems) return false;
        playerData.jams -= price->Gems;
    } else {
        if (playerData.coins < price->Coins) return false;
        playerData.coins -= price->Coins;
    }
    // Having an entry in bestScores is what marks a level as open, so the purchase is recorded by
    // adding one.
    playerData.bestScores[l->identifier] = PlayerData::Score(0.0f, false, 0, 0.0f);
    // The server sends fresh prices with its answer.
    levelsPrices.clear();
    // GetLevelPrice returned a copy, so the price is still valid after the table was cleared.
    ServerLink::SendBuyLevel(*l, *price);
    StateChanged();
    Save();
    return true;
}

Level* GameManagerImpl::nextLevel() {
    // The field is null before the first check and also when every level is completed; in the
    // second case each call checks again and returns null. The check can add a score entry for the
    // level it opens.
    if (!nextLevel_) CheckLevels();
    return nextLevel_.get();
}

bool GameManagerImpl::LevelsReordered() {
    if (!nextLevel_) CheckLevels();
    return levelsReordered_;
}

Level* GameManagerImpl::LastLevel() {
    auto levels = gameSettings().LevelList();
    return levels.empty() ? nullptr : levels.back();
}

void GameManagerImpl::CheckLevels() {
    // Walks the levels in the content's order. With A completed and B and C without entries, B
    // gets an empty entry and becomes the next level. If C had an entry as well, the levels would
    // count as reordered, since C lies beyond the next level.
    nextLevel_ = nullptr;
    levelsReordered_ = false;
    for (Level* l : gameSettings().LevelList()) {
        auto it = playerData.bestScores.find(l->identifier);
        if (!nextLevel_) {
            if (it == playerData.bestScores.end()) {
                playerData.bestScores[l->identifier] = PlayerData::Score::NONE;  // opens it
                nextLevel_ = Ref<Level>(l);
            } else if (!it->second.Completed) {
                nextLevel_ = Ref<Level>(l);
            }
        } else if (it != playerData.bestScores.end()) {
            levelsReordered_ = true;
            break;
        }
    }
}

void GameManagerImpl::SetBestScores(const StringMap<PlayerData::Score>& scores) {
    playerData.bestScores = StringMap<PlayerData::Score>(scores);
    CheckLevels();
}

std::optional<PlayerData::Score> GameManagerImpl::GetBestScore(const std::optional<std::string>& key) const {
    std::string k;
    if (key) k = *key;
    else if (const Level* l = level.get()) k = l->identifier;
    else return std::nullopt;
    auto it = playerData.bestScores.find(k);
    if (it == playerData.bestScores.end()) return std::nullopt;
    return it->second;
}

// ---- vehicles -----------------------------------------------------------------------------

void GameManagerImpl::CheckVehicles() {
    auto facts = VehicleFacts::Of(VehicleFacts::FindVehicle(gameSettings().freeVehicle.get()));
    if (!facts) return;
    auto& owned = playerData.unlockedVehicles;
    if (std::find(owned.begin(), owned.end(), facts->identifier) == owned.end()) owned.push_back(facts->identifier);
}

bool GameManagerImpl::IsVehicleUnlocked(const std::string& identifier) const {
    // On Android TV every vehicle counts as unlocked, so UnlockVehicle reports success there
    // before it gets to any payment.
    if (AndroidHelper::isAndroidTV()) return true;
    auto& owned = playerData.unlockedVehicles;
    return std::find(owned.begin(), owned.end(), identifier) != owned.end();
}

bool GameManagerImpl::UnlockVehicle(const Component* car, bool convert, std::optional<std::string> transaction,
                                    std::function<void()> before, Completion after) {
    auto facts = VehicleFacts::Of(car);
    if (!facts) return false;
    std::string id = facts->identifier;
    if (IsVehicleUnlocked(id)) {
        if (after) after(true);
        return true;
    }
    std::string tx = transaction ? *transaction : Utility::NewGuid().ToString();
    // The gem callback may run after this function has returned, so it captures copies and this
    // Ref. If the manager is gone by then, nothing is charged and after is not called.
    Ref<GameManagerImpl> self(this);
    if (facts->priceGems >= 1) {
        // Gem vehicles are paid only once the server has agreed.
        int32_t gems = facts->priceGems;
        if (playerData.jams < gems) return false;
        if (before) before();
        ServerLink::SendBuyVehicle(id, gems, 0, [self, id, gems, tx, after](bool success) {
            auto* m = self.get();
            if (!m) return;
            // Taken before CompleteVehiclePurchase, whose AddVehicle saves, so the payment and the
            // vehicle reach the file together.
            if (success) m->playerData.jams -= gems;
            m->CompleteVehiclePurchase(id, success, gems, 0, tx, after);
        });
        return true;
    }
    // SpendCoins calls the lambda before it returns, which is why capturing local variables by
    // reference works. It is told not to save because CompleteVehiclePurchase does so once the
    // vehicle is added.
    return SpendCoins(facts->price, convert, false, [&](int32_t gems, int32_t coins) {
        ServerLink::SendBuyVehicle(id, gems, coins, {});
        CompleteVehiclePurchase(id, true, gems, coins, tx, after);
    });
}

void GameManagerImpl::CompleteVehiclePurchase(const std::string& identifier, bool success, int32_t gems,
                                              int32_t coins, const std::string& transaction, const Completion& after) {
    // The common end of the gem and coin routes; the payment has been taken by now. A refusal by
    // the server changes nothing in the profile and is only passed on to after.
    if (success) {
        AddVehicle(identifier, true);
        StateChanged();
        RecordSpending(AnalyticsHelper::Context::Vehicle, gems, coins, identifier, transaction);
    }
    if (after) after(success);
}

void GameManagerImpl::RecordSpending(const char* context, int32_t gems, int32_t coins, const std::string& item,
                                     const std::string& transaction) {
    std::string levelId = level ? level->identifier : std::string();
    // One purchase can use both currencies and then gives two spending records. Negative coins are
    // the surplus of a gem conversion, so -40 is recorded as 40 coins acquired.
    if (gems > 0) AnalyticsHelper::GemsSpent(context, gems, levelId, transaction);
    if (coins > 0) AnalyticsHelper::CoinsSpent(context, coins, levelId, transaction);
    else if (coins < 0) AnalyticsHelper::CoinsAcquired(context, -coins, levelId, transaction, false);
    AnalyticsHelper::ItemAcquired(context, item, levelId, transaction, false);
}

bool GameManagerImpl::UnlockEarlyAccessVehicle(const Component* car, Completion callback) {
    auto facts = VehicleFacts::Of(car);
    if (!facts) return false;
    int32_t gems = facts->earlyAccessPrice;
    if (playerData.jams < gems) return false;
    std::string id = facts->identifier;
    Ref<GameManagerImpl> self(this);
    ServerLink::SendBuyVehicle(id, gems, 0, [self, id, gems, callback](bool success) {
        // Gems are taken only on the server's consent, and ahead of AddVehicle, which saves.
        // Unlike in UnlockVehicle, the callback still hears the answer when the manager is gone.
        if (auto* m = self.get(); m && success) {
            m->playerData.jams -= gems;
            m->AddVehicle(id, true);
            m->StateChanged();
        }
        if (callback) callback(success);
    });
    return true;
}

void GameManagerImpl::AddVehicle(const std::string& identifier, bool save) {
    playerData.unlockedVehicles.push_back(identifier);
    if (save) Save();
}

// ---- upgrades -----------------------------------------------------------------------------

bool GameManagerImpl::IsSelectedVehicle(const std::string& identifier) const {
    return vehicle && vehicleIdentifier() == identifier;
}

int32_t GameManagerImpl::GetAvailableUpgradeLevel(const std::string& v, int32_t upgrade) const {
    int32_t l = LevelOf(playerData.availableUpgradeLevels, v, upgrade);
    // The cap applies only to the selected vehicle and does not alter the stored level. With 7
    // stored and a maximum of 5, the selected vehicle reads 5 and another one reads 7.
    if (IsSelectedVehicle(v) && settings) l = std::min(l, settings->upgradeMaxLevel);
    return l;
}

int32_t GameManagerImpl::GetEquippedUpgradeLevel(const std::string& v, int32_t upgrade) const {
    int32_t l = LevelOf(playerData.equippedUpgradeLevels, v, upgrade);
    if (IsSelectedVehicle(v) && settings) l = std::min(l, settings->upgradeMaxLevel);
    return l;
}

int32_t GameManagerImpl::GetUpgradePrice(const Component* car, int32_t /*upgrade*/, int32_t lvl) {
    auto facts = VehicleFacts::Of(car);
    if (!facts) return 0;
    auto& s = gameSettings();
    // Integer division drops the remainder, and a divider of 0 gives a base of 0 instead of a
    // division by zero.
    int32_t base = s.upgradePriceBaseDivider == 0 ? 0 : facts->price / s.upgradePriceBaseDivider;
    // Level 1 is never bought, so the first factor belongs to level 2. With a vehicle price of
    // 10000, a divider of 10 and a second factor of 4, level 3 costs 1000 * 4 = 4000.
    int64_t index = int64_t{lvl} - 2;
    if (index < 0 || index >= int64_t(s.upgradePriceFactors.size())) {
        // A level the content has no factor for cannot be bought.
        Log::Error("GameManager: no upgrade price factor for level ", lvl);
        return kInt32Max;
    }
    return ClampToInt32(int64_t{base} * s.upgradePriceFactors[size_t(index)]);
}

bool GameManagerImpl::CanUpgrade(const Component* car, int32_t upgrade, int32_t /*level*/) {
    auto facts = VehicleFacts::Of(car);
    if (!facts) return false;
    int32_t next = GetAvailableUpgradeLevel(facts->identifier, upgrade) + 1;
    if (next > gameSettings().upgradeMaxLevel) return false;
    // Counts the gems at their worth in coins: 500 coins and 3 gems at 100 coins each make 800.
    // The actual payment is still decided by SpendCoins.
    int64_t wealth = int64_t{playerData.coins} + int64_t{playerData.jams} * ServerLink::Configuration().coinsPerGem;
    return GetUpgradePrice(car, upgrade, next) <= wealth;
}

bool GameManagerImpl::CanUpgradeAny(const Component* car) {
    for (int k = 0; k < UpgradeKinds; ++k)
        if (CanUpgrade(car, k, 0)) return true;
    return false;
}

bool GameManagerImpl::IsUpgradeUnlocked(const std::string& v, int32_t upgrade) const {
    // True when a level that was bought is not fitted at present, so UpgradeVehicle would put it
    // back on without payment.
    return GetEquippedUpgradeLevel(v, upgrade) < GetAvailableUpgradeLevel(v, upgrade);
}

bool GameManagerImpl::UpgradeVehicle(const Component* car, int32_t upgrade, bool convert,
                                     std::optional<std::string> transaction) {
    auto facts = VehicleFacts::Of(car);
    if (!facts || upgrade < 0 || upgrade >= UpgradeKinds) return false;
    const std::string& id = facts->identifier;
    int32_t equipped = GetEquippedUpgradeLevel(id, upgrade);
    int32_t available = GetAvailableUpgradeLevel(id, upgrade);
    int32_t next = equipped + 1;
    // This route does not save; the equipped level stays in memory until some later save writes
    // the profile.
    if (equipped < available) {
        // Bought before and taken off again: put it back on for free.
        SetUpgradeLevel(id, upgrade, next, false);
        return true;
    }
    // From here on nothing bought is left to refit, so the next level has to be paid for. At the
    // maximum there is none to sell.
    if (equipped >= gameSettings().upgradeMaxLevel) return false;
    int32_t price = GetUpgradePrice(car, upgrade, next);
    std::string tx = transaction ? *transaction : Utility::NewGuid().ToString();
    bool paid = SpendCoins(price, convert, false, [&](int32_t gems, int32_t coins) {
        ServerLink::SendBuyUpgrade(id, upgrade, next, gems, coins, {});
        std::string item = id + " upgrade" + std::to_string(upgrade) + " " + std::to_string(next);
        RecordSpending(AnalyticsHelper::Context::Upgrade, gems, coins, item, tx);
    });
    if (!paid) return false;
    // Both levels must rise: if only the equipped one did, it would pass the available level. The
    // second call saves, so one write holds the payment and both levels.
    SetAvailableUpgradeLevel(id, upgrade, next);
    SetUpgradeLevel(id, upgrade, next, true);
    return true;
}

bool GameManagerImpl::DowngradeVehicle(const std::string& v, int32_t upgrade) {
    int32_t equipped = GetEquippedUpgradeLevel(v, upgrade);
    // Level 1 is the lowest. The available level is left alone, which is what makes refitting
    // free: from 3 equipped and 3 available this goes to 2 and 3.
    if (equipped < 2) return false;
    SetUpgradeLevel(v, upgrade, equipped - 1, false);
    return true;
}

void GameManagerImpl::SetUpgradeLevel(const std::string& v, int32_t upgrade, int32_t lvl, bool save) {
    SetLevelOf(playerData.equippedUpgradeLevels, v, upgrade, lvl);
    if (save) Save();
}

void GameManagerImpl::SetAvailableUpgradeLevel(const std::string& v, int32_t upgrade, int32_t lvl) {
    SetLevelOf(playerData.availableUpgradeLevels, v, upgrade, lvl);
}

// ---- gifts and the coin doubler -----------------------------------------------------------

int64_t GameManagerImpl::freeGiftWaitTime() const {
    // With the last gift at 1000, an interval of 600 and the time now 1200, the wait is 400; at
    // 1700 it would be -100 and is returned as 0.
    int64_t wait = SaturatingSub(SaturatingAdd(playerData.lastFreeGiftTimestamp, ServerLink::Configuration().freeGiftInterval),
                                 DateTimeExtenstions::Now());
    return std::max<int64_t>(wait, 0);
}

void GameManagerImpl::ConsumeFreeGift(int32_t gems) {
    // Set before AddGems, which saves, so the gems and the start of the new wait are written
    // together.
    playerData.lastFreeGiftTimestamp = DateTimeExtenstions::Now();
    AddGems(gems, true);
}

int64_t GameManagerImpl::CoinDoublerValidTime() const {
    return std::max<int64_t>(SaturatingSub(playerData.coinDoublerValidTimestamp, DateTimeExtenstions::Now()), 0);
}

// ---- rides --------------------------------------------------------------------------------

int64_t GameManagerImpl::GetTotalDistance(const std::optional<std::string>& v) const {
    std::string id = v ? *v : vehicleIdentifier();
    // Looked up with find so that asking about a vehicle never driven gives 0 without adding an
    // entry.
    auto it = playerData.totalDistances.find(id);
    return it == playerData.totalDistances.end() ? 0 : it->second;
}

PlayerData::Score::Improvement GameManagerImpl::SaveRide(const Guid& uuid, const std::string& reason,
                                                         const PlayerData::Score& score, int32_t coins,
                                                         ServerLink::GhostBytes callback) {
    // Coins are credited even when no level is selected, and the distance below counts as well;
    // only the best score needs a level.
    playerData.coins = ClampToInt32(int64_t{playerData.coins} + coins);
    Level* l = level.get();
    std::string levelId = l ? l->identifier : std::string();
    // A copy of the old best, taken before it is replaced. Without an earlier entry GetImprovement
    // is given a null pointer.
    auto previous = l ? GetBestScore(levelId) : std::nullopt;
    auto improvement = score.GetImprovement(previous ? &*previous : nullptr);
    if (!l) {
        Log::Warning("GameManager: a ride was saved with no level selected");
        improvement = PlayerData::Score::Improvement::None;
    }
    if (improvement != PlayerData::Score::Improvement::None) {
        // Stored before CheckLevels runs, because finishing this level may open the one after it.
        playerData.bestScores[levelId] = score;
        CheckLevels();
    }
    std::string vehicleId = vehicleIdentifier();
    // The first ride with a vehicle creates its entry with 0. Since this is a reference, the sum
    // below goes straight into the profile.
    int64_t& total = playerData.totalDistances[vehicleId];
    total = SaturatingAdd(total, score.Distance);
    // The profile is written before the server is told, so ProfileSaved speaks for this ride as
    // soon as SaveRide returns.
    Save();
    std::string worldId = l && l->world ? l->world->identifier : std::string();
    ServerLink::SendRideResult(
        RideReport{uuid, worldId, levelId, vehicleId, upgradeLevels, reason, score, coins, std::move(callback)});
    return improvement;
}

void GameManagerImpl::ResetProgress(const Guid& device) {
    RemoteConfiguration config = ServerLink::Configuration();
    // Built as a separate object because the ids still have to be read from the old profile.
    // Fields not copied, such as scores, vehicles, upgrades and invite, fall back to their
    // defaults.
    PlayerData fresh;
    fresh.guid = playerData.guid;
    fresh.nick = playerData.nick;
    fresh.playerId = playerData.playerId;
    fresh.deviceUuid = device;
    fresh.jams = config.gemsInitial;
    fresh.coins = config.coinsInitial;
    playerData = std::move(fresh);
    // Both checks come before the save, so the written profile already has the free vehicle and an
    // open first level.
    CheckVehicles();
    CheckLevels();
    Save();
}

}  // namespace skarvel
