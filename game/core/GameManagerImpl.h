#pragma once
// The game manager: the one long-lived object that owns the player profile, applies the
// progression and economy rules, and remembers which level and vehicle the next ride uses.
// Reached through the GameManager facade.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/serialization/StringMap.h"
#include "game/core/GameSettings.h"
#include "game/core/Level.h"
#include "game/core/PlayerData.h"
#include "game/core/Price.h"
#include "game/core/ServerLink.h"

namespace skarvel {

// The screen the main menu opens on when a ride returns to it.
enum class MenuTarget { World = 0, NextLevel = 1, Garage = 2 };

class GameManagerImpl : public Component {
public:
    using StateChangedHandler = std::function<void()>;
    using StateChangedId = int64_t;
    // spent(gems, coins): what a purchase took; coins below 0 are a surplus credited.
    using SpentCallback = std::function<void(int32_t gems, int32_t coins)>;
    using Completion = std::function<void(bool success)>;

    static constexpr int UpgradeKinds = 4;

    Ref<GameSettings> settings;
    Ref<Level> level;
    Ref<Object> vehicleTemplate;
    Ref<Component> vehicle;  // the template's CarScript
    std::array<int32_t, UpgradeKinds> upgradeLevels{1, 1, 1, 1};
    PlayerData playerData;
    bool ready = false;
    bool playing = false;
    bool replaying = false;
    bool newProfile = false;
    MenuTarget menuTarget = MenuTarget::World;
    std::optional<std::string> highlightedFriend;
    StringMap<Price> levelsPrices;
    std::string dataFilePath;
    // Whether the latest Save() wrote the profile file; true until a save fails. A ride's
    // result reads it right after SaveRide to tell whether the ride reached the file.
    bool profileSaved = true;
    bool DoubleCoins = false;
    bool stateChanged = false;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    // Settings (an empty record when the content has none).
    GameSettings& gameSettings();
    // The selected vehicle's identifier, empty when none is selected.
    std::string vehicleIdentifier() const;

    // Profile file.
    void Load();
    // Writes the whole profile; false when the file could not be written (logged; the game
    // goes on with the profile in memory and the next save tries again). Sets profileSaved.
    bool Save();
    // Profile writes that failed since the manager was created, so that tools can tell a ride
    // that was not kept from one that was.
    int saveFailures = 0;

    // Sign-in and achievements.
    void Authenticate(bool silent);
    void RemoteAuthenticate(const std::string& authCode);
    void ReportProgress(double progress, const std::string& id);

    // App links.
    std::optional<std::string> HandleUrl();
    bool HasHighlightedFriend() const;
    std::optional<std::string> HighlightedFriend();

    // Selection and the start of a ride.
    void SelectLevel(Level* level);
    void SelectVehicle(Object* vehicleTemplate);
    std::string StartNewGame();
    std::string StartGame();
    void RestartGame();
    bool FirstLevelCompleted();

    // State notification.
    void StateChanged() { stateChanged = true; }
    StateChangedId AddStateChangedHandler(StateChangedHandler handler);
    void RemoveStateChangedHandler(StateChangedId id);

    // Performance.
    bool SaveBattery() const;
    void SetSaveBattery(bool on);
    void ApplyPerformanceSettings();

    // Currencies.
    void AddGems(int32_t gems, bool save);
    void AddCoins(int32_t coins, bool save);
    bool SpendGems(int32_t gems, bool save);
    bool ConvertGems(int32_t gems);
    bool SpendCoins(int32_t coins, bool convert, bool save, const SpentCallback& spent = {});

    // Levels.
    std::optional<Price> GetLevelPrice(const Level* level) const;
    // (ordered maps copy by construction: their elements cannot be assigned)
    void SetLevelPrices(const StringMap<Price>& prices) { levelsPrices = StringMap<Price>(prices); }
    bool BuyLevel(const Level* level);
    Level* nextLevel();
    bool LevelsReordered();
    Level* LastLevel();
    void CheckLevels();
    void SetBestScores(const StringMap<PlayerData::Score>& scores);
    // With no key, the selected level's.
    std::optional<PlayerData::Score> GetBestScore(const std::optional<std::string>& key = std::nullopt) const;

    // Vehicles (vehicle: a vehicle component, its CarScript).
    void CheckVehicles();
    bool IsVehicleUnlocked(const std::string& identifier) const;
    bool UnlockVehicle(const Component* vehicle, bool convert, std::optional<std::string> transaction = std::nullopt,
                       std::function<void()> before = {}, Completion after = {});
    bool UnlockEarlyAccessVehicle(const Component* vehicle, Completion callback = {});
    void AddVehicle(const std::string& identifier, bool save);

    // Upgrades.
    int32_t GetAvailableUpgradeLevel(const std::string& vehicle, int32_t upgrade) const;
    int32_t GetEquippedUpgradeLevel(const std::string& vehicle, int32_t upgrade) const;
    int32_t GetUpgradePrice(const Component* vehicle, int32_t upgrade, int32_t level);
    bool CanUpgrade(const Component* vehicle, int32_t upgrade, int32_t level);
    bool CanUpgradeAny(const Component* vehicle);
    bool IsUpgradeUnlocked(const std::string& vehicle, int32_t upgrade) const;
    bool UpgradeVehicle(const Component* vehicle, int32_t upgrade, bool convert,
                        std::optional<std::string> transaction = std::nullopt);
    bool DowngradeVehicle(const std::string& vehicle, int32_t upgrade);
    void SetUpgradeLevel(const std::string& vehicle, int32_t upgrade, int32_t level, bool save);
    void SetAvailableUpgradeLevel(const std::string& vehicle, int32_t upgrade, int32_t level);

    // Gifts and the coin doubler.
    int64_t freeGiftWaitTime() const;
    void ConsumeFreeGift(int32_t gems);
    int64_t CoinDoublerValidTime() const;
    void SetCoinDoublerValidTimestamp(int64_t value) { playerData.coinDoublerValidTimestamp = value; }

    // Rides and totals.
    int64_t GetTotalDistance(const std::optional<std::string>& vehicle = std::nullopt) const;
    PlayerData::Score::Improvement SaveRide(const Guid& uuid, const std::string& reason, const PlayerData::Score& score,
                                            int32_t coins, ServerLink::GhostBytes callback = {});
    void ResetProgress(const Guid& device);

private:
    void CompleteVehiclePurchase(const std::string& identifier, bool success, int32_t gems, int32_t coins,
                                 const std::string& transaction, const Completion& after);
    void RecordSpending(const char* context, int32_t gems, int32_t coins, const std::string& item,
                        const std::string& transaction);
    bool IsSelectedVehicle(const std::string& identifier) const;
    void NewProfile();

    std::unique_ptr<GameSettings> ownSettings_;  // when the content has no settings
    Ref<Level> nextLevel_;
    bool levelsReordered_ = false;
    struct Handler {
        StateChangedId id;
        StateChangedHandler fn;
    };
    std::vector<Handler> handlers_;
    StateChangedId nextHandlerId_ = 1;
};

}  // namespace skarvel
