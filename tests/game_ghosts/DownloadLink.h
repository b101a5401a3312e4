/*
 * Installs itself as the current server link on construction and hands downloads to a function
 * supplied by the test. The remaining calls pass to the link that was current before, which is put
 * back on destruction. Links nest like a stack, so they should be destroyed in the reverse order
 * of their creation.
 */
#pragma once
// Stands in for the game's server link while it lives so that downloads come from the test;
// every other call goes on to the link it replaced (if any).
#include <functional>
#include <optional>
#include <string>

#include "game/core/ServerLink.h"

namespace skarvel::testing {

struct DownloadLink : ServerLink {
    std::function<void(const std::string& url, FileCallback done)> download;
    // Initialized before the constructor body runs, so it holds the earlier link and not this one;
    // otherwise forwarding would call itself forever.
    ServerLink* next = ServerLink::current();

    explicit DownloadLink(std::function<void(const std::string&, FileCallback)> d) : download(std::move(d)) {
        ServerLink::Set(this);
    }
    ~DownloadLink() override {
        // Restores only while this link is still current, so a link installed later is not
        // displaced.
        if (ServerLink::current() == this) ServerLink::Set(next);
    }
    // The link is registered by its address, and a copy's destructor would not match it.
    DownloadLink(const DownloadLink&) = delete;
    DownloadLink& operator=(const DownloadLink&) = delete;

    void DownloadFile(const std::string& url, FileCallback done) override { download(url, std::move(done)); }

    const RemoteConfiguration& remoteConfiguration() const override {
        // Static because a reference is returned and must outlive the call.
        static RemoteConfiguration defaults;
        return next ? next->remoteConfiguration() : defaults;
    }
    void BuyLevel(const Level& level, const Price& price) override {
        if (next) next->BuyLevel(level, price);
    }
    // With no next link the purchase is dropped and cb is never called, so a test must not wait
    // for it.
    void BuyVehicle(const std::string& v, int32_t gems, int32_t coins, Completion cb) override {
        if (next) next->BuyVehicle(v, gems, coins, std::move(cb));
    }
    void BuyUpgrade(const std::string& v, int32_t upgrade, int32_t level, int32_t gems, int32_t coins,
                    Completion cb) override {
        if (next) next->BuyUpgrade(v, upgrade, level, gems, coins, std::move(cb));
    }
    void SendRide(const RideReport& ride) override {
        if (next) next->SendRide(ride);
    }
    void Auth(const nlohmann::ordered_json& auth) override {
        if (next) next->Auth(auth);
    }
};

}  // namespace skarvel::testing
