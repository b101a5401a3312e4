#pragma once
// The game core's calls to the game server client. The client (ServerManager) registers
// itself while it lives (Set(this) when it comes up, Set(nullptr) when it goes); with none
// registered the calls do nothing and Configuration() is a fresh record of defaults.
//
// This way round the core needs no link to the client library, which itself builds on the
// core (it restores the profile, reads the selection, ...). The ghost store downloads through
// the same link.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/serialization/Guid.h"
#include "game/core/Price.h"
#include "game/core/RideReport.h"
#include "game/server/RemoteConfiguration.h"

namespace skarvel {

class Level;

class ServerLink {
public:
    using Completion = std::function<void(bool success)>;
    using GhostBytes = RideReport::GhostBytes;
    // Hands over the path of the downloaded file, or none when the download failed.
    using FileCallback = std::function<void(std::optional<std::string> path)>;

    virtual ~ServerLink() = default;

    // The current remote configuration record.
    virtual const RemoteConfiguration& remoteConfiguration() const = 0;
    // Reports a level bought for price.
    virtual void BuyLevel(const Level& level, const Price& price) = 0;
    // Reports a vehicle bought; callback (may be empty) hears whether the server agreed.
    virtual void BuyVehicle(const std::string& vehicle, int32_t gems, int32_t coins, Completion callback) = 0;
    virtual void BuyUpgrade(const std::string& vehicle, int32_t upgrade, int32_t level, int32_t gems, int32_t coins,
                            Completion callback) = 0;
    // Reports a finished ride.
    virtual void SendRide(const RideReport& ride) = 0;
    // Links a login to the profile ({"provider": ..., "authCode": ...}).
    virtual void Auth(const nlohmann::ordered_json& auth) = 0;
    // Downloads url into a new temporary file; callback is called exactly once.
    virtual void DownloadFile(const std::string& url, FileCallback callback) = 0;

    // The registered client, or null.
    static ServerLink* current();
    static void Set(ServerLink* link);

    // Forwarders: each does nothing without a registered client.
    static RemoteConfiguration Configuration();
    static void SendBuyLevel(const Level& level, const Price& price);
    // Without a client the purchase cannot be confirmed: callback(false).
    static void SendBuyVehicle(const std::string& vehicle, int32_t gems, int32_t coins, Completion callback);
    static void SendBuyUpgrade(const std::string& vehicle, int32_t upgrade, int32_t level, int32_t gems,
                               int32_t coins, Completion callback);
    static void SendRideResult(const RideReport& ride);
    static void SendAuth(const nlohmann::ordered_json& auth);
    // Without a client nothing can be downloaded: callback(none).
    static void Download(const std::string& url, FileCallback callback);
};

}  // namespace skarvel
