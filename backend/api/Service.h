#pragma once
// The game server's rules behind /api/simple: identity, profiles and their state, rides and
// leaderboards, ghosts, friends, one-shot items, events and push registrations.
// Thread-safe: the HTTP front calls handle() from all of its threads. The handlers live in one
// file per domain (Accounts, Rides, Ghosts, Friends, Purchases, Events, Health).
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>

#include "backend/api/Config.h"
#include "backend/api/Http.h"
#include "backend/api/RateLimiter.h"
#include "backend/api/Router.h"
#include "backend/api/SharedBodies.h"
#include "backend/api/LoginVerifier.h"
#include "backend/ranking/Boards.h"
#include "backend/store/Database.h"

namespace skarvel::backend::api {

class Service {
public:
    using Clock = std::function<int64_t()>;  // Unix seconds
    Service(Config config, std::unique_ptr<Database> db, std::string dataDir, Clock clock = {});
    ~Service();

    Response handle(const Request& req);

    // Replaces the verifier of a login provider ("facebook", "google").
    void setVerifier(const std::string& provider, std::unique_ptr<LoginVerifier> v);

    // Loads every configured level's board on a background thread, at the lowest priority; the
    // levels not loaded yet are answered from the store meanwhile.
    void buildBoards();

    Database& db() { return *db_; }
    ranking::Boards& boards() { return boards_; }
    size_t rateBuckets() const { return limiter_.size() + profileLimiter_.size(); }
    const Config& config() const { return config_; }

    // Every route the service answers: its methods, path pattern and handler.
    static const Router& router();

private:
    friend struct Exchange;  // the handlers' view of the service
    Config config_;
    std::unique_ptr<Database> db_;
    std::string dataDir_;
    Clock clock_;
    RateLimiter limiter_;
    RateLimiter profileLimiter_;  // new profiles per client address
    SharedBodies downloads_;
    ranking::Boards boards_;
    // When each level's overdue unverified bests were last looked at (Unix seconds).
    std::mutex sweepMutex_;
    std::map<std::string, int64_t> sweptAt_;
    std::map<std::string, std::unique_ptr<LoginVerifier>> verifiers_;
    std::atomic<bool> stopping_{false};
    std::thread builder_;
};

}  // namespace skarvel::backend::api
