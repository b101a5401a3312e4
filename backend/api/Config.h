#pragma once
// Operator settings of skarvel-server, read from one JSON file (see backend/API.md).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backend/api/Verification.h"

namespace skarvel::backend::api {

struct LevelInfo {
    std::string id, world;
    int64_t length = 0;  // metres; a ride can reach at most this far
    std::optional<std::pair<int64_t, int64_t>> price;  // gems, coins
};

struct VehicleInfo {
    int64_t price = 0, priceGems = 0, earlyAccessPrice = 0;
};

struct GiftInfo {
    std::string id, message;
    int64_t jams = 0;
    int64_t from = 0, until = 0;  // Unix seconds; 0 means open-ended
};

struct UpdateInfo {
    std::string id;
    std::vector<std::string> changelog;
    int64_t bonus = 0;
};

struct MessageInfo {
    std::string id, title;
    std::vector<std::string> messages;
    std::optional<std::string> url;
};

struct Config {
    std::string publicUrl;          // e.g. https://game.example.com; empty: taken from the Host header
    std::string forceCountry;       // when set, every new profile gets this country
    std::string defaultCountry = "ZZ";
    std::string nickPrefix = "Driver ";
    bool devAuth = false;           // accept "test:<id>" login tokens; for development only
    std::string tlsCert, tlsKey;
    int threads = 0;                // 0: one per core
    bool trustProxy = false;        // take the client address from X-Forwarded-For
    size_t maxBodyBytes = 256 * 1024;
    size_t maxGhostBytes = 128 * 1024;
    double ratePerSecond = 20, rateBurst = 60;
    size_t rateMaxKeys = 50000;                         // buckets kept; least recently used go first
    double profilesPerMinute = 10, profileBurst = 20;  // new profiles per client address
    size_t maxConnections = 10000, maxConnectionsPerAddress = 256;
    double writeTimeout = 15;  // seconds a write may make no progress
    double maxRideTime = 3600;        // seconds
    double maxSpeed = 150;            // metres per second
    int64_t timestampWindow = 86400;  // seconds either side of the server's clock
    int64_t maxRideCoins = 10000;
    int64_t upgradeMaxLevel = 11;
    bool upgradeMaxLevelSet = false;
    int64_t coinsPerGem = 750;
    int64_t initialJams = 0, initialCoins = 0;
    int64_t maxBalanceChange = 1000000;
    size_t boardRows = 10;
    size_t friendRows = 100;
    int64_t coinDoublerUntil = 0;
    // A friend earns gems for the player once they have a ranked ride; perDay caps what one
    // player collects per UTC day (0: no cap).
    struct {
        int64_t onJoin = 5, perScore = 2, perVehicle = 1, max = 50, perDay = 100;
    } friendReward;
    int resetKeepDevices = 2;           // devices handed out by /reset that stay bound until one is used
    int64_t requestIdMaxAge = 7 * 86400;  // how long answers of KX-Request-UUID requests are kept
    int requestIdKeep = 100;            // and how many per player
    std::vector<LevelInfo> levels;
    bool levelsSet = false;             // "levels" given: the game's content is not consulted for them
    std::map<std::string, VehicleInfo> vehicles;
    bool vehiclesSet = false;
    nlohmann::ordered_json configuration = nlohmann::ordered_json::object();
    std::vector<GiftInfo> gifts;
    std::vector<UpdateInfo> updates;
    std::vector<MessageInfo> messages;
    std::vector<std::string> avatars;  // picture files under <data-dir>/avatars
    VerifySettings verify;             // how best rides are checked against their ghosts
    // Level geometry from the game's content, by level id; levels without it skip the checks
    // that need the ground.
    std::map<std::string, std::shared_ptr<const LevelGeometry>> geometry;

    const LevelInfo* level(const std::string& id) const;
};

// Throws std::runtime_error naming the bad setting.
Config ParseConfig(const nlohmann::json& j);
Config LoadConfig(const std::string& path);

}  // namespace skarvel::backend::api
