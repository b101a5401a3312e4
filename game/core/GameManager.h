/*
 * Gives the rest of the game static calls for the player's profile, currencies, levels, vehicles,
 * upgrades and rides, so callers hold no pointer to the manager. Simple values are read from and
 * written straight to fields of the manager or its playerData, while anything with a rule, such as
 * spending or unlocking, goes to a method of GameManagerImpl. Profile getters return values or
 * copies, so changing a returned list changes nothing until it is passed to the matching setter. A
 * plain field write neither saves nor raises a state change; a caller that needs either must ask
 * for it.
 */
#pragma once
// The static facade over the game manager: every operation reaches the one GameManagerImpl
// (created on first use, kept across scene loads) and forwards to it.
#include "game/core/GameManagerImpl.h"
#include "game/core/ManagerWrapper.h"

namespace skarvel {

// A declaration is enough here because vehicle() is a template: its dynamic_cast needs the
// complete type only where the call is instantiated.
class CarScript;

class GameManager {
public:
    using MenuTarget = skarvel::MenuTarget;
    using StateChangedHandler = GameManagerImpl::StateChangedHandler;
    using StateChangedId = GameManagerImpl::StateChangedId;
    using Wrapper = ManagerWrapper<GameManagerImpl, GameManagerImpl>;

    static GameManagerImpl& instance() { return *Wrapper::instance(); }
    // Answers without going through instance(), which lets RemoveOnStateChanged leave early when
    // there is no manager.
    static bool HasInstance() { return Wrapper::HasInstance(); }

    // Never null: an empty record when the content has no settings.
    static GameSettings* settings() { return &instance().gameSettings(); }
    // Turns true at once when the sign-in service is not active, otherwise when a sign-in attempt
    // has been answered, whether it succeeded or not.
    static bool ready() { return instance().ready; }
    // True when this run found no readable profile and began a new one. Start uses it to choose
    // between the sign-in prompt and a silent sign-in.
    static bool newProfile() { return instance().newProfile; }
    static bool playing() { return instance().playing; }
    // Worked out by SelectLevel: true when the chosen level already had a completed best score at
    // that moment.
    static bool replaying() { return instance().replaying; }
    static void Authenticate(bool silent) { instance().Authenticate(silent); }
    static std::optional<std::string> HandleUrl() { return instance().HandleUrl(); }
    static bool HasHighlightedFriend() { return instance().HasHighlightedFriend(); }
    // Takes the code out of the manager, so a second call returns nullopt until HandleUrl finds
    // another one. HasHighlightedFriend only looks.
    static std::optional<std::string> HighlightedFriend() { return instance().HighlightedFriend(); }
    static MenuTarget menuTarget() { return instance().menuTarget; }
    static void SetMenuTarget(MenuTarget target) { instance().menuTarget = target; }

    // Identity. Writing does not save.
    static Guid playerUuid() { return instance().playerData.guid; }
    static void SetPlayerUuid(const Guid& guid) { instance().playerData.guid = guid; }
    static Guid deviceUuid() { return instance().playerData.deviceUuid; }
    // Both recovery ids come from the preferences, not from playerData, so they can still be read
    // when the profile file itself could not be.
    static Guid recoveryProfileUuid();
    static Guid recoveryDeviceUuid();
    static int64_t playerId() { return instance().playerData.playerId; }
    static void SetPlayerId(int64_t id) { instance().playerData.playerId = id; }
    static std::optional<std::string> invite() { return instance().playerData.invite; }
    static void SetInvite(std::optional<std::string> v) { instance().playerData.invite = std::move(v); }
    static std::optional<std::string> nick() { return instance().playerData.nick; }
    static void SetNick(std::optional<std::string> v) { instance().playerData.nick = std::move(v); }
    static std::optional<std::string> playerCountry() { return instance().playerData.country; }
    static void SetPlayerCountry(std::optional<std::string> v) { instance().playerData.country = std::move(v); }
    static bool isPlayerUnderage() { return instance().playerData.underage; }

    // Currencies. Writing a balance does not save.
    static int32_t gems() { return instance().playerData.jams; }
    // The gem balance is the profile field jams. The value is stored as given; the range and
    // balance checks are in AddGems and SpendGems.
    static void SetGems(int32_t v) { instance().playerData.jams = v; }
    static int32_t coins() { return instance().playerData.coins; }
    static void SetCoins(int32_t v) { instance().playerData.coins = v; }
    static void AddGems(int32_t gems, bool save) { instance().AddGems(gems, save); }
    static bool SpendGems(int32_t gems, bool save) { return instance().SpendGems(gems, save); }
    static bool ConvertGems(int32_t gems) { return instance().ConvertGems(gems); }
    static void AddCoins(int32_t coins, bool save) { instance().AddCoins(coins, save); }
    // With convert false, too few coins make this return false; with convert true the missing part
    // is paid in gems if there are enough. On success spent is called before this returns, with
    // the gems and coins taken; the coins are negative when the conversion brought in more than
    // the price.
    static bool SpendCoins(int32_t coins, bool convert, bool save, const GameManagerImpl::SpentCallback& spent = {}) {
        return instance().SpendCoins(coins, convert, save, spent);
    }
    static int64_t CoinDoublerValidTime() { return instance().CoinDoublerValidTime(); }
    // Decided when a ride starts or restarts. A state change during the ride can switch it on, but
    // not off, so a doubler that runs out in mid ride still counts to its end.
    static bool DoubleCoins() { return instance().DoubleCoins; }
    static void SetCoinDoublerValidTimestamp(int64_t value) { instance().SetCoinDoublerValidTimestamp(value); }
    // Zero means a gift is due; otherwise this is the time left, in the unit of
    // DateTimeExtenstions::Now.
    static int64_t freeGiftWaitTime() { return instance().freeGiftWaitTime(); }
    static void ConsumeFreeGift(int32_t gems) { instance().ConsumeFreeGift(gems); }

    // Levels.
    static Level* level() { return instance().level.get(); }
    static Level* nextLevel() { return instance().nextLevel(); }
    static Level* LastLevel() { return instance().LastLevel(); }
    // True when a level beyond the next one already has a score entry, as when the content's level
    // order has changed since the player's rides.
    static bool LevelsReordered() { return instance().LevelsReordered(); }
    static void SelectLevel(Level* level) { instance().SelectLevel(level); }
    // Gives nullopt for a null level and for one with no price held. A purchase drops the whole
    // price table, so afterwards this holds for every level until SetLevelPrices is called again.
    static std::optional<Price> GetLevelPrice(const Level* level) { return instance().GetLevelPrice(level); }
    static void SetLevelPrices(const StringMap<Price>& prices) { instance().SetLevelPrices(prices); }
    static bool BuyLevel(const Level* level) { return instance().BuyLevel(level); }
    // A copy; writing stores a copy and finds the next level again.
    static StringMap<PlayerData::Score> bestScores() { return instance().playerData.bestScores; }
    static void SetBestScores(const StringMap<PlayerData::Score>& scores) { instance().SetBestScores(scores); }
    // Without a key the selected level is looked up. A result of nullopt means no entry at all,
    // which is not the same as an entry whose Completed is false: that level is open but
    // unfinished.
    static std::optional<PlayerData::Score> GetBestScore(const std::optional<std::string>& key = std::nullopt) {
        return instance().GetBestScore(key);
    }

    // Vehicles. A vehicle argument is the vehicle's CarScript (any vehicle component).
    static std::vector<std::string> unlockedVehicles() { return instance().playerData.unlockedVehicles; }
    static void SetUnlockedVehicles(const std::vector<std::string>& v) { instance().playerData.unlockedVehicles = v; }
    static Object* vehicleTemplate() { return instance().vehicleTemplate.get(); }
    // The selected vehicle's CarScript (include its header where this is used).
    template <class Car = CarScript> static Car* vehicle() { return dynamic_cast<Car*>(instance().vehicle.get()); }
    static std::string vehicleIdentifier() { return instance().vehicleIdentifier(); }
    static void CheckVehicles() { instance().CheckVehicles(); }
    static bool IsVehicleUnlocked(const std::string& identifier) { return instance().IsVehicleUnlocked(identifier); }
    // For a vehicle priced in gems, true means only that the request was sent, and the outcome
    // arrives through after; for one priced in coins the purchase is finished on return. The
    // before callback runs on the gem route alone, just ahead of the request.
    static bool UnlockVehicle(const Component* vehicle, bool convert, std::optional<std::string> transaction = std::nullopt,
                              std::function<void()> before = {}, GameManagerImpl::Completion after = {}) {
        return instance().UnlockVehicle(vehicle, convert, std::move(transaction), std::move(before), std::move(after));
    }
    // True means the request was sent, not that the vehicle is owned: gems are taken and the
    // vehicle added when the server agrees.
    static bool UnlockEarlyAccessVehicle(const Component* vehicle, GameManagerImpl::Completion callback = {}) {
        return instance().UnlockEarlyAccessVehicle(vehicle, std::move(callback));
    }
    static void AddVehicle(const std::string& identifier, bool save) { instance().AddVehicle(identifier, save); }
    static void SelectVehicle(Object* vehicleTemplate) { instance().SelectVehicle(vehicleTemplate); }

    // Upgrades.
    static std::array<int32_t, 4> vehicleUpgradeLevels() { return instance().upgradeLevels; }
    // The available level is the highest one bought, the equipped level the one in use. Both count
    // from 1, and DowngradeVehicle lowers only the equipped one.
    static int32_t GetAvailableUpgradeLevel(const std::string& vehicle, int32_t upgrade) {
        return instance().GetAvailableUpgradeLevel(vehicle, upgrade);
    }
    static int32_t GetEquippedUpgradeLevel(const std::string& vehicle, int32_t upgrade) {
        return instance().GetEquippedUpgradeLevel(vehicle, upgrade);
    }
    static int32_t GetUpgradePrice(const Component* vehicle, int32_t upgrade, int32_t level) {
        return instance().GetUpgradePrice(vehicle, upgrade, level);
    }
    // The level argument has no influence on the answer; the level tested is the one after the
    // available level.
    static bool CanUpgrade(const Component* vehicle, int32_t upgrade, int32_t level) {
        return instance().CanUpgrade(vehicle, upgrade, level);
    }
    static bool CanUpgradeAny(const Component* vehicle) { return instance().CanUpgradeAny(vehicle); }
    static bool IsUpgradeUnlocked(const std::string& vehicle, int32_t upgrade) {
        return instance().IsUpgradeUnlocked(vehicle, upgrade);
    }
    // Moves up one level per call. A level that was bought earlier and taken off comes back
    // without payment.
    static bool UpgradeVehicle(const Component* vehicle, int32_t upgrade, bool convert,
                               std::optional<std::string> transaction = std::nullopt) {
        return instance().UpgradeVehicle(vehicle, upgrade, convert, std::move(transaction));
    }
    static bool DowngradeVehicle(const std::string& vehicle, int32_t upgrade) {
        return instance().DowngradeVehicle(vehicle, upgrade);
    }
    // An upgrade index outside the known kinds is logged and stores nothing.
    static void SetUpgradeLevel(const std::string& vehicle, int32_t upgrade, int32_t level, bool save) {
        instance().SetUpgradeLevel(vehicle, upgrade, level, save);
    }
    static void SetAvailableUpgradeLevel(const std::string& vehicle, int32_t upgrade, int32_t level) {
        instance().SetAvailableUpgradeLevel(vehicle, upgrade, level);
    }

    // Rides.
    static int64_t GetTotalDistance(const std::optional<std::string>& vehicle = std::nullopt) {
        return instance().GetTotalDistance(vehicle);
    }
    // False when the profile file could not be written.
    static bool Save() { return instance().Save(); }
    // Whether the latest save (a ride's, a purchase's, ...) reached the file.
    static bool ProfileSaved() { return instance().profileSaved; }
    static bool FirstLevelCompleted() { return instance().FirstLevelCompleted(); }
    static std::string StartNewGame() { return instance().StartNewGame(); }
    // Returns the selected level's name, or an empty string when none is selected, so SelectLevel
    // and SelectVehicle belong before it. StartNewGame makes both selections itself.
    static std::string StartGame() { return instance().StartGame(); }
    static void RestartGame() { instance().RestartGame(); }
    // The arguments in the ride controller's order: uuid, reason, coins, score, ghost bytes.
    static PlayerData::Score::Improvement SaveRide(const Guid& uuid, const std::string& reason, int32_t coins,
                                                   const PlayerData::Score& score,
                                                   ServerLink::GhostBytes callback = {}) {
        // Score and coins change places here, since the manager's method takes the score first.
        return instance().SaveRide(uuid, reason, score, coins, std::move(callback));
    }
    // Keeps the guid, nick and player id, takes the given device id, sets everything else back to
    // a new profile's values and saves.
    static void ResetProgress(const Guid& device) { instance().ResetProgress(device); }

    // State notification: a handler is called once when added, then once after the frame's
    // updates of every frame in which the state changed.
    static StateChangedId OnStateChanged(StateChangedHandler handler) {
        return instance().AddStateChangedHandler(std::move(handler));
    }
    // Never creates the manager.
    static void RemoveOnStateChanged(StateChangedId id) {
        if (HasInstance()) instance().RemoveStateChangedHandler(id);
    }
    static void StateChanged() { instance().StateChanged(); }

    static bool SaveBattery() { return instance().SaveBattery(); }
    // Kept in the preferences and not in the profile, so ResetProgress leaves the choice alone.
    static void SetSaveBattery(bool on) { instance().SetSaveBattery(on); }
};

}  // namespace skarvel
