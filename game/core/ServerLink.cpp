/*
 * Keeps one process-wide pointer to the registered client and routes the static calls through it.
 * The pointer is read anew at each call, so a client may come or go between calls. Without one,
 * plain reports are dropped, while calls that take a callback answer it with failure.
 */
#include "game/core/ServerLink.h"

namespace skarvel {

namespace {
// The function-local static is initialised on first use, so Set also works during another file's
// static initialisation.
ServerLink*& Link() {
    static ServerLink* link = nullptr;
    return link;
}
}  // namespace

ServerLink* ServerLink::current() { return Link(); }

// Replaces the previous pointer without taking ownership; a client must be unregistered before it
// is destroyed, or later calls would reach a dead object.
void ServerLink::Set(ServerLink* link) { Link() = link; }

RemoteConfiguration ServerLink::Configuration() {
    // The record is copied out, so the result outlives the client and does not follow later
    // changes.
    if (ServerLink* l = Link()) return l->remoteConfiguration();
    return RemoteConfiguration{};
}

void ServerLink::SendBuyLevel(const Level& level, const Price& price) {
    if (ServerLink* l = Link()) l->BuyLevel(level, price);
}

void ServerLink::SendBuyVehicle(const std::string& vehicle, int32_t gems, int32_t coins, Completion callback) {
    if (ServerLink* l = Link()) l->BuyVehicle(vehicle, gems, coins, std::move(callback));
    else if (callback) callback(false);
}

void ServerLink::SendBuyUpgrade(const std::string& vehicle, int32_t upgrade, int32_t level, int32_t gems,
                                int32_t coins, Completion callback) {
    if (ServerLink* l = Link()) l->BuyUpgrade(vehicle, upgrade, level, gems, coins, std::move(callback));
    else if (callback) callback(false);
}

void ServerLink::SendRideResult(const RideReport& ride) {
    if (ServerLink* l = Link()) l->SendRide(ride);
}

void ServerLink::SendAuth(const nlohmann::ordered_json& auth) {
    if (ServerLink* l = Link()) l->Auth(auth);
}

void ServerLink::Download(const std::string& url, FileCallback callback) {
    if (ServerLink* l = Link()) l->DownloadFile(url, std::move(callback));
    else if (callback) callback(std::nullopt);
}

}  // namespace skarvel
