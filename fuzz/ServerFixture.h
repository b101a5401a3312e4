/*
 * Builds a complete API service on a store in a scratch folder and hands it out one request at a
 * time. service() counts the calls and, on each kRenewEvery-th, has Renew throw away the service
 * with its files and build both again. State left by earlier requests is therefore seen by later
 * ones until the next renewal.
 */
#pragma once
// A game server's API over a scratch SQLite store for the server targets, remade now and then
// so the store stays small over millions of runs.
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "backend/api/Config.h"
#include "backend/api/Service.h"
#include "backend/store/Database.h"
#include "backend/store/Store.h"

namespace skarvel::fuzz {

// The rate limits are set very high so that a fast run of requests reaches the endpoints instead
// of being turned away.
inline nlohmann::json ServerConfig() {
    return nlohmann::json::parse(R"({
      "defaultCountry": "ZZ",
      "limits": {"ratePerSecond": 1000000, "rateBurst": 1000000, "profilesPerMinute": 0},
      "friendReward": {"onJoin": 5, "perScore": 1, "max": 50},
      "levels": [
        {"id": "l1", "world": "w1", "length": 1000},
        {"id": "l2", "world": "w1", "length": 2000},
        {"id": "l3", "world": "w2", "length": 1500, "price": {"jams": 5, "coins": 0}}
      ],
      "configuration": {"freeGift": 4},
      "verification": {"enabled": true, "graceSeconds": 0},
      "devAuth": true,
      "gifts": [{"id": "welcome", "message": "Hello", "jams": 10}],
      "messages": [{"id": "m1", "title": "News", "messages": ["one", "two"]}],
      "updates": [{"id": "u1", "changelog": ["fixes"], "bonus": 0}]
    })");
}

class ServerFixture {
public:
    // Requests served between two fresh stores.
    static constexpr int kRenewEvery = 5000;

    ServerFixture() {
        // The process id in the name keeps fuzzers running side by side out of each other's store.
        dir_ = std::filesystem::temp_directory_path() / ("skarvel-fuzz-server-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        Renew();
    }
    ~ServerFixture() {
        // The service owns the database, so it goes before the files under it. The error_code
        // overload keeps a failed removal from throwing out of the destructor.
        service_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // Call once per request and don't keep the reference: calls 1 to 4999 share the constructor's
    // store, and call 5000 destroys that service before returning its successor.
    backend::api::Service& service() {
        if (++served_ % kRenewEvery == 0) Renew();
        return *service_;
    }

private:
    void Renew() {
        service_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_ / "data", ec);
        std::filesystem::create_directories(dir_ / "data");
        // SQLite keeps its write-ahead log and shared memory index beside the database, so they're
        // removed with it; a stale log must not meet a new database file.
        for (const char* f : {"fuzz.db", "fuzz.db-wal", "fuzz.db-shm"}) std::filesystem::remove(dir_ / f, ec);
        auto db = backend::OpenSqlite((dir_ / "fuzz.db").string(), 1);
        backend::store::Migrate(*db);
        // The clock is a constant, so an input's outcome doesn't depend on when it is run.
        service_ = std::make_unique<backend::api::Service>(backend::api::ParseConfig(ServerConfig()), std::move(db),
                                                           (dir_ / "data").string(), [] { return int64_t(1'700'000'000); });
    }

    std::filesystem::path dir_;
    std::unique_ptr<backend::api::Service> service_;
    long served_ = 0;
};

}  // namespace skarvel::fuzz
